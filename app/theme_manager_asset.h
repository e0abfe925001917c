#pragma once

#include "platform/registry.h"
#include "platform/status.h"

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// One activity of a theme: one page of the theme's printed activity book. `IsLockded` is carried
// with the content; nothing reads it.
struct Activity {
    bool IsLockded = false;
};

// The configured record of one theme: how many activity buttons the menu shows (the length of
// `m_activities`) and whether the theme has a colouring book. `LastActivityPlayed` is carried with
// the content; nothing reads or writes it.
struct ThemeManagerAsset {
    std::vector<Activity> m_activities;
    bool haveColoringSheets = false;
    int LastActivityPlayed = 0;
};

// The theme table of content/themes.json: per level (index 0 and 1) the ten theme records, indexed
// by theme, and the theme names.
//
// The file is { "themes": [ row, ... ] } with one row object per theme:
//   { "name": "Animals", "level": 1, "theme": 1, "activityCount": 16, "hasColouring": true }
// `level` (1 or 2) and `theme` (1 to 10) are numbered as in the screen names ("L1T1"). Members that
// a row has beyond these (other columns of the content table) are ignored here, as are members of
// the top-level object other than "themes".
struct ThemeTable {
    static constexpr int kLevels = 2;
    static constexpr int kThemesPerLevel = 10;

    std::array<std::vector<ThemeManagerAsset>, kLevels> themes;
    std::array<std::vector<std::string>, kLevels> names;

    // Checks the whole table: every level has each theme 1..10 exactly once, every row has the
    // five members with the right types, counts lie in 1..100. The error names the file and row.
    static platform::StatusOr<ThemeTable> Parse(const nlohmann::json& json, const std::string& source);
    static platform::StatusOr<ThemeTable> Read(const std::filesystem::path& file);
};

namespace platform {

// A theme record in a screen file, for screens that configure their themes inline:
//   { "activityCount": 16, "haveColoringSheets": true }  or
//   { "m_activities": [ { "IsLockded": false }, ... ], "haveColoringSheets": true, "LastActivityPlayed": 0 }
template <>
struct FieldCodec<ThemeManagerAsset> {
    static bool Read(const nlohmann::json& value, ThemeManagerAsset& out, LoadContext& ctx);
};

}  // namespace platform
