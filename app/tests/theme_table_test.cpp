/*
 * Exercises the theme table reader with the real content file, with tables built in memory and
 * with screen files written to a temporary folder. The in-memory cases start from one valid 20-row
 * table and alter a few members before parsing, so a result can be traced to the alteration. The
 * last test takes the other route, in which a screen file gives theme records directly to a
 * LevelManager field and the ThemeTable is not involved.
 */
#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "app/service_components.h"
#include "app/tests/service_test_support.h"
#include "app/theme_manager_asset.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using tilebook::testing::TempFolder;

// Built from the source directory set at compile time, so the tests do not depend on the working
// directory.
const std::filesystem::path kThemesFile =
    std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content" / "themes.json";

nlohmann::json Row(int level, int theme, int count) {
    return {
        {"name", "T"}, {"level", level}, {"theme", theme}, {"activityCount", count}, {"hasColouring", false}};
}

// Rows are ordered by level, then theme, so the row of a theme sits at index (level - 1) * 10 +
// (theme - 1). The cases below rely on this: index 4 is L1T5 and index 13 is L2T4.
nlohmann::json FullTable() {
    nlohmann::json rows = nlohmann::json::array();
    for (int level = 1; level <= 2; ++level) {
        for (int theme = 1; theme <= 10; ++theme) rows.push_back(Row(level, theme, 16));
    }
    return {{"themes", rows}};
}

// Guards two copies of the same numbers: the activity counts in the content file and the constants
// in PlayerPrefManager. A change to one without the other fails here, with the zero-based theme
// index in the trace.
TEST(ThemeTable, ContentTableMatchesTheStoredActivityCounts) {
    auto table = ThemeTable::Read(kThemesFile);
    ASSERT_TRUE(table.ok()) << table.status().message();
    for (int theme = 0; theme < 10; ++theme) {
        SCOPED_TRACE(theme);
        EXPECT_EQ(static_cast<int>(table.value().themes[0][theme].m_activities.size()),
                  PlayerPrefManager::kLevel1ActivityCounts[theme]);
        EXPECT_EQ(static_cast<int>(table.value().themes[1][theme].m_activities.size()),
                  PlayerPrefManager::kLevel2ActivityCounts[theme]);
        EXPECT_FALSE(table.value().names[0][theme].empty());
        EXPECT_FALSE(table.value().names[1][theme].empty());
    }
}

TEST(ThemeTable, UnknownColumnsAreIgnored) {
    nlohmann::json json = FullTable();
    json["version"] = 3;
    // Row 4 is L1T5, read back as themes[0][4]. Its two known members also change, to show that
    // they are still read beside the unknown ones, while its neighbour at index 3 keeps the
    // default.
    json["themes"][4]["pages"] = nlohmann::json::array({"a", "b"});
    json["themes"][4]["colour"] = "#ff0000";
    json["themes"][4]["hasColouring"] = true;
    json["themes"][4]["activityCount"] = 19;
    auto table = ThemeTable::Parse(json, "test");
    ASSERT_TRUE(table.ok()) << table.status().message();
    EXPECT_TRUE(table.value().themes[0][4].haveColoringSheets);
    EXPECT_EQ(table.value().themes[0][4].m_activities.size(), 19u);
    EXPECT_FALSE(table.value().themes[0][3].haveColoringSheets);
}

// Each case pairs a broken table with a fragment of the expected message, so the test fixes the
// reason for the refusal and not just the refusal.
TEST(ThemeTable, BadTablesSayWhatIsWrong) {
    struct Case {
        const char* name;
        nlohmann::json json;
        const char* message;
    };
    // Starts from a fresh valid table on each call, so one case's change cannot leak into the
    // next.
    auto with = [](auto change) {
        nlohmann::json json = FullTable();
        change(json);
        return json;
    };
    // Two cases depend on positions. Erasing index 13 removes level 2, theme 4. Setting theme 1 in
    // row 1 repeats L1T1 and also leaves L1T2 without a row, but the duplicate is reported because
    // it is found while the rows are still being read.
    const Case cases[] = {
        {"not an object", nlohmann::json::array(), "\"themes\" list"},
        {"missing row", with([](nlohmann::json& j) { j["themes"].erase(j["themes"].begin() + 13); }),
         "no row for L2T4"},
        {"twice", with([](nlohmann::json& j) { j["themes"][1]["theme"] = 1; }), "L1T1 is listed twice"},
        {"level 3", with([](nlohmann::json& j) { j["themes"][0]["level"] = 3; }), "1 or 2"},
        {"theme 11", with([](nlohmann::json& j) { j["themes"][0]["theme"] = 11; }), "1 to 10"},
        {"zero count", with([](nlohmann::json& j) { j["themes"][0]["activityCount"] = 0; }), "1 to 100"},
        {"count as text", with([](nlohmann::json& j) { j["themes"][0]["activityCount"] = "16"; }),
         "must be integers"},
        {"no flag", with([](nlohmann::json& j) { j["themes"][2].erase("hasColouring"); }), "row 2"},
        {"no name", with([](nlohmann::json& j) { j["themes"][2].erase("name"); }), "\"name\""},
    };
    for (const Case& c : cases) {
        auto table = ThemeTable::Parse(c.json, "themes.json");
        ASSERT_FALSE(table.ok()) << c.name;
        EXPECT_NE(table.status().message().find(c.message), std::string::npos)
            << c.name << ": " << table.status().message();
    }
    EXPECT_FALSE(ThemeTable::Read("/nonexistent/themes.json").ok());
}

TEST(ThemeTable, ScreensMayConfigureThemeRecordsInline) {
    TempFolder scenes;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the screen is loaded.
    std::ofstream(scenes.path() / "Inline.json")
        << R"({"objects":[{"name":"Services","components":[{"type":"LevelManager",
        "fields":{"m_level1Themes":[{"activityCount":12,"haveColoringSheets":true},
                                    {"m_activities":[{"IsLockded":true},{}],"LastActivityPlayed":3}]}}]}]})";
    std::ofstream(scenes.path() / "Bad.json")
        << R"({"objects":[{"name":"Services","components":[{"type":"LevelManager",
        "fields":{"m_level1Themes":[{"activityCount":-2}]}}]}]})";
    platform::Runtime runtime;
    RegisterServiceComponents(runtime.registry());
    runtime.screens().SetSceneFolders({scenes.path()});
    // The bad screen goes first: a count of -2 lies outside 0 to 100 and fails the load, and the
    // same runtime must still load the good screen afterwards.
    EXPECT_FALSE(runtime.screens().Load("Bad").ok());
    ASSERT_TRUE(runtime.screens().Load("Inline").ok());
    runtime.Step();
    LevelManager* levels = LevelManager::GetInstance();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->m_level1Themes.size(), 2u);
    EXPECT_EQ(levels->m_level1Themes[0].m_activities.size(), 12u);
    EXPECT_TRUE(levels->m_level1Themes[0].haveColoringSheets);
    // The second record lists its activities, so its size is the length of the list; the empty
    // object counts as one activity with default values.
    ASSERT_EQ(levels->m_level1Themes[1].m_activities.size(), 2u);
    EXPECT_TRUE(levels->m_level1Themes[1].m_activities[0].IsLockded);
    EXPECT_EQ(levels->m_level1Themes[1].LastActivityPlayed, 3);
}

}  // namespace
