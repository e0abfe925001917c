#pragma once

#include "app/theme_manager_asset.h"
#include "platform/component.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
}

// Which level, theme and activity of the portrait line the child is in, for the screens that
// follow one another (menu, book activity, colouring book); and the configured theme records of
// both levels. Each activity opened is reported to the progress store as the furthest opened.
// Nothing of its own is stored: every run starts at level 0, theme 0, activity 0.
//
// The first bookkeeping object created registers itself and its holder is kept across screens; a
// later one destroys itself (only itself; its holder stays). Main thread only.
class LevelManager : public platform::Component {
  public:
    // The registered object; null before one exists.
    static LevelManager* GetInstance() { return instance; }

    int Level() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    int Theme() const { return m_theme; }
    void SetTheme(int theme) { m_theme = theme; }
    int Activity() const { return m_activity; }
    void SetActivity(int activity) { m_activity = activity; }

    // Sets all three, logs "Activity: " and the activity, and records the furthest activity opened.
    void ChangeLastActivityPlayed(int level, int theme, int activity);
    // Sets the activity only and records the furthest activity opened, without a log line.
    void ChangeLastActivityPlayed(int activity);

    // The theme records of a level (0 or 1), indexed by theme; null for another level.
    const std::vector<ThemeManagerAsset>* ThemesOfLevel(int level) const;

    static void Register(platform::ComponentRegistry& registry);

    int m_level = 0;
    int m_theme = 0;
    int m_activity = 0;
    // Configured: either inline lists or, through the field "themeTable", a theme table file
    // (content/themes.json) named relative to the content folder.
    std::vector<ThemeManagerAsset> m_level1Themes;
    std::vector<ThemeManagerAsset> m_level2Themes;

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

  private:
    static LevelManager* instance;
    void RecordFurthestActivity();
};
