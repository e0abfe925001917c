/*
 * Turns JSON into theme records by two routes. ThemeTable::Read loads a file and hands it to
 * Parse, which accepts a table only when its 20 level and theme pairs are present once each. The
 * FieldCodec reads a single record out of a screen file and is more lenient: members may be absent
 * and an activity count of 0 is allowed. Both routes report the first problem they meet and hand
 * over no partly filled result.
 */
#include "app/theme_manager_asset.h"

#include <fstream>
#include <sstream>

namespace {

// Upper limit for both routes; the messages below spell out 100 as text and must change with it.
constexpr int kMaxActivities = 100;

// The row number is the zero-based position in the list, so the third row is reported as "theme
// row 2".
platform::Status RowError(const std::string& source, std::size_t row, const std::string& what) {
    return platform::Status::Error(source + ": theme row " + std::to_string(row) + ": " + what);
}

// Tests for the member before indexing, since indexing a const JSON object with an absent key is
// undefined behaviour. A value written as 16.0 is a floating-point number and does not pass.
bool IsInt(const nlohmann::json& row, const char* name) {
    return row.contains(name) && row[name].is_number_integer();
}

}  // namespace

platform::StatusOr<ThemeTable> ThemeTable::Parse(const nlohmann::json& json, const std::string& source) {
    if (!json.is_object() || !json.contains("themes") || !json["themes"].is_array()) {
        return platform::Status::Error(source + ": expected an object with a \"themes\" list");
    }
    ThemeTable table;
    // Records which pairs have had a row, which serves both the duplicate check and the search for
    // gaps at the end.
    std::array<std::array<bool, kThemesPerLevel>, kLevels> seen{};
    // Sized up front because rows may come in any order and are stored by index, not appended.
    for (auto& level : table.themes) level.resize(kThemesPerLevel);
    for (auto& level : table.names) level.resize(kThemesPerLevel);

    const nlohmann::json& rows = json["themes"];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const nlohmann::json& row = rows[i];
        if (!row.is_object())
            return RowError(source, i, "expected an object");
        if (!row.contains("name") || !row["name"].is_string())
            return RowError(source, i, "\"name\" must be a string");
        // Types are settled before the get calls below, which throw on a value of the wrong type.
        if (!IsInt(row, "level") || !IsInt(row, "theme") || !IsInt(row, "activityCount")) {
            return RowError(source, i, "\"level\", \"theme\" and \"activityCount\" must be integers");
        }
        if (!row.contains("hasColouring") || !row["hasColouring"].is_boolean()) {
            return RowError(source, i, "\"hasColouring\" must be true or false");
        }
        int level = row["level"].get<int>();
        int theme = row["theme"].get<int>();
        int count = row["activityCount"].get<int>();
        // The ranges must be checked before level - 1 and theme - 1 are used as indexes, which are
        // not bounds-checked. Level 3, for example, would index past the two entries of `seen`.
        if (level < 1 || level > kLevels)
            return RowError(source, i, "\"level\" must be 1 or 2");
        if (theme < 1 || theme > kThemesPerLevel)
            return RowError(source, i, "\"theme\" must be 1 to 10");
        if (count < 1 || count > kMaxActivities)
            return RowError(source, i, "\"activityCount\" must be 1 to 100");
        if (seen[level - 1][theme - 1]) {
            return RowError(source, i,
                            "L" + std::to_string(level) + "T" + std::to_string(theme) + " is listed twice");
        }
        seen[level - 1][theme - 1] = true;
        ThemeManagerAsset& asset = table.themes[level - 1][theme - 1];
        // Only the number of activities comes from the table; the entries themselves are default
        // ones.
        asset.m_activities.assign(static_cast<std::size_t>(count), Activity{});
        asset.haveColoringSheets = row["hasColouring"].get<bool>();
        table.names[level - 1][theme - 1] = row["name"].get<std::string>();
    }
    // Reports the first gap in level, then theme order, so an empty "themes" list gives "no row
    // for L1T1".
    for (int level = 0; level < kLevels; ++level) {
        for (int theme = 0; theme < kThemesPerLevel; ++theme) {
            if (!seen[level][theme]) {
                return platform::Status::Error(source + ": no row for L" + std::to_string(level + 1) + "T" +
                                               std::to_string(theme + 1));
            }
        }
    }
    return table;
}

platform::StatusOr<ThemeTable> ThemeTable::Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return platform::Status::Error(file.string() + ": cannot be read");
    std::stringstream content;
    content << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value, which is turned into an error
    // status below.
    nlohmann::json json = nlohmann::json::parse(content.str(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return platform::Status::Error(file.string() + ": not valid JSON");
    return Parse(json, file.string());
}

namespace platform {

bool FieldCodec<ThemeManagerAsset>::Read(const nlohmann::json& value, ThemeManagerAsset& out,
                                         LoadContext& ctx) {
    if (!value.is_object())
        return ctx.Fail("a theme record must be an object");
    // Filled in a local and moved to `out` only at the end, so a failed read leaves the caller's
    // record as it was.
    ThemeManagerAsset asset;
    // If a record has both "activityCount" and "m_activities", the count wins and the list is not
    // looked at. With neither, the theme has no activities.
    if (value.contains("activityCount")) {
        const auto& count = value["activityCount"];
        // The integer test comes first because get<int> throws on text. Negative values must be
        // refused before the conversion to size_t below, which would turn -2 into a huge length.
        if (!count.is_number_integer() || count.get<int>() < 0 || count.get<int>() > kMaxActivities) {
            return ctx.Fail("\"activityCount\" must be an integer from 0 to 100");
        }
        asset.m_activities.assign(count.get<std::size_t>(), Activity{});
    } else if (value.contains("m_activities")) {
        const auto& activities = value["m_activities"];
        if (!activities.is_array())
            return ctx.Fail("\"m_activities\" must be a list");
        for (const auto& activity : activities) {
            Activity entry;
            // An object without "IsLockded" is accepted and keeps the default of false; an entry
            // that is not an object fails the whole record.
            if (activity.is_object() && activity.contains("IsLockded")) {
                if (!FieldCodec<bool>::Read(activity["IsLockded"], entry.IsLockded, ctx))
                    return false;
            } else if (!activity.is_object()) {
                return ctx.Fail("an activity must be an object");
            }
            asset.m_activities.push_back(entry);
        }
    }
    if (value.contains("haveColoringSheets") &&
        !FieldCodec<bool>::Read(value["haveColoringSheets"], asset.haveColoringSheets, ctx)) {
        return false;
    }
    if (value.contains("LastActivityPlayed") &&
        !FieldCodec<int>::Read(value["LastActivityPlayed"], asset.LastActivityPlayed, ctx)) {
        return false;
    }
    out = std::move(asset);
    return true;
}

}  // namespace platform
