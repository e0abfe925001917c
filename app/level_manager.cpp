#include "app/level_manager.h"

#include "app/player_pref_manager.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

LevelManager* LevelManager::instance = nullptr;

namespace {

// A theme table named in a screen file: an absolute path, or a path relative to a content folder,
// which is the parent of each scene folder, tried in the runtime's order.
bool ReadThemeTableField(LevelManager& manager, const nlohmann::json& value, platform::LoadContext& ctx) {
    if (!value.is_string() || value.get<std::string>().empty())
        return ctx.Fail("\"themeTable\" must be a file name");
    std::filesystem::path name = value.get<std::string>();
    std::vector<std::filesystem::path> candidates;
    if (name.is_absolute()) {
        candidates.push_back(name);
    } else if (platform::Runtime* runtime = platform::Runtime::Current()) {
        for (const auto& folder : runtime->screens().SceneFolders())
            candidates.push_back(folder.parent_path() / name);
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error))
            continue;
        auto table = ThemeTable::Read(candidate);
        if (!table.ok())
            return ctx.Fail(table.status().message());
        manager.m_level1Themes = table.value().themes[0];
        manager.m_level2Themes = table.value().themes[1];
        return true;
    }
    return ctx.Fail("theme table '" + name.string() + "' not found beside any scene folder");
}

}  // namespace

void LevelManager::OnCreate() {
    if (instance && instance != this) {
        runtime().Destroy(*this);
        return;
    }
    instance = this;
}

void LevelManager::OnDestroy() {
    if (instance == this)
        instance = nullptr;
}

void LevelManager::OnStart() {
    // Not in OnCreate: creation calls run while a screen being made live walks its top-level
    // objects, and taking one out of that list then would make the walk skip its neighbour.
    if (instance == this)
        runtime().KeepAcrossScreens(object());
}

void LevelManager::ChangeLastActivityPlayed(int level, int theme, int activity) {
    m_level = level;
    m_theme = theme;
    m_activity = activity;
    spdlog::info("Activity: {}", activity);
    RecordFurthestActivity();
}

void LevelManager::ChangeLastActivityPlayed(int activity) {
    m_activity = activity;
    RecordFurthestActivity();
}

void LevelManager::RecordFurthestActivity() {
    if (m_level != 0 && m_level != 1)
        return;
    PlayerPrefManager* progress = PlayerPrefManager::GetInstance();
    if (!progress) {
        spdlog::error("Furthest activity not stored: no progress store is running");
        return;
    }
    if (m_level == 1) {
        progress->SaveLevel2ThemeData(m_theme, m_activity);
    } else {
        progress->SaveLevel1ThemeData(m_theme, m_activity);
    }
}

const std::vector<ThemeManagerAsset>* LevelManager::ThemesOfLevel(int level) const {
    if (level == 0)
        return &m_level1Themes;
    if (level == 1)
        return &m_level2Themes;
    return nullptr;
}

void LevelManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<LevelManager>("LevelManager")
        .Field("m_level1Themes", &LevelManager::m_level1Themes)
        .Field("m_level2Themes", &LevelManager::m_level2Themes)
        .CustomField("themeTable", &ReadThemeTableField)
        .Operation("ChangeLastActivityPlayed",
                   static_cast<void (LevelManager::*)(int)>(&LevelManager::ChangeLastActivityPlayed));
}
