/*
 * Exercises LevelManager, which remembers the current level, theme and activity, together with
 * PlayerPrefManager, which stores the furthest activity opened in each theme. The current position
 * lives in memory and starts at zero on each run, while the furthest activity goes to the
 * preferences file and survives a restart. Levels, themes and activities count from 0, so level 0
 * is stored under keys starting with "Level1". The last test loads both components from screen
 * files and compares the theme table with the activity counts in the code.
 */
#include "app/level_manager.h"

#include "app/player_pref_manager.h"
#include "app/service_components.h"
#include "app/tests/service_test_support.h"
#include "platform/log.h"
#include "platform/object.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using tilebook::testing::AppRun;
using tilebook::testing::TempFolder;

class LevelTest : public ::testing::Test {
  protected:
    // m_folder is declared before m_run, so the folder exists when the store is opened in it and
    // is destroyed only after the run has gone.
    LevelTest() : m_run(m_folder.path() / "preferences.db") { Start(); }

    // Called again after a restart, because the components from the previous run are gone and both
    // pointers have to be set anew.
    void Start() {
        auto& services = m_run.runtime().CreateObject("Services");
        m_progress = &services.AddComponent<PlayerPrefManager>();
        m_levels = &services.AddComponent<LevelManager>();
        m_run.runtime().Step();
    }

    TempFolder m_folder;
    AppRun m_run;
    PlayerPrefManager* m_progress = nullptr;
    LevelManager* m_levels = nullptr;
};

TEST_F(LevelTest, ChangingTheActivityRecordsTheFurthestOpened) {
    ASSERT_EQ(LevelManager::GetInstance(), m_levels);
    // Captures only what is logged from here on, so messages from the start do not count.
    platform::LogCapture log;
    m_levels->ChangeLastActivityPlayed(0, 3, 5);
    EXPECT_EQ(m_levels->Level(), 0);
    EXPECT_EQ(m_levels->Theme(), 3);
    EXPECT_EQ(m_levels->Activity(), 5);
    EXPECT_EQ(log.Count("Activity: 5"), 1);
    EXPECT_EQ(m_progress->Level1ThemeData[3], 5);
    EXPECT_EQ((*m_run.store().GetIntArray("Level1ThemeData"))[3], 5);

    // Going back to activity 2 moves the current position, but the recorded furthest stays at 5.
    m_levels->ChangeLastActivityPlayed(0, 3, 2);
    EXPECT_EQ(m_levels->Activity(), 2);
    EXPECT_EQ(m_progress->Level1ThemeData[3], 5);
}

TEST_F(LevelTest, ShortFormChangesOnlyTheActivityAndLogsNothing) {
    m_levels->SetLevel(1);
    m_levels->SetTheme(9);
    platform::LogCapture log;
    m_levels->ChangeLastActivityPlayed(6);
    EXPECT_EQ(m_levels->Activity(), 6);
    EXPECT_EQ(m_levels->Level(), 1);
    EXPECT_EQ(m_levels->Theme(), 9);
    // Level 1 is the second level, so the record goes to Level2ThemeData, at the theme set
    // earlier.
    EXPECT_GE(m_progress->Level2ThemeData[9], 6);
    EXPECT_EQ(log.Count("Activity:"), 0);
}

TEST_F(LevelTest, AnotherLevelStoresNothing) {
    // Only levels 0 and 1 have stored arrays. Comparing both arrays whole shows that level 2 does
    // not spill into either of them.
    auto before1 = m_run.store().GetIntArray("Level1ThemeData");
    auto before2 = m_run.store().GetIntArray("Level2ThemeData");
    m_levels->SetLevel(2);
    m_levels->ChangeLastActivityPlayed(4);
    m_levels->ChangeLastActivityPlayed(2, 1, 8);
    EXPECT_EQ(m_levels->Level(), 2);
    EXPECT_EQ(m_levels->Theme(), 1);
    EXPECT_EQ(m_levels->Activity(), 8);
    EXPECT_EQ(m_run.store().GetIntArray("Level1ThemeData"), before1);
    EXPECT_EQ(m_run.store().GetIntArray("Level2ThemeData"), before2);
}

TEST_F(LevelTest, ARestartBeginsAtZeroWhateverWasPlayed) {
    m_levels->ChangeLastActivityPlayed(1, 7, 11);
    m_run.Restart();
    Start();
    EXPECT_EQ(m_levels->Level(), 0);
    EXPECT_EQ(m_levels->Theme(), 0);
    EXPECT_EQ(m_levels->Activity(), 0);
    // Uses the pointer set by the new start, so the 11 was read back from the file.
    EXPECT_EQ(m_progress->Level2ThemeData[7], 11) << "the furthest activity itself is stored";
}

TEST_F(LevelTest, ASecondBookkeeperDiscardsOnlyItself) {
    auto& other = m_run.runtime().CreateObject("Other");
    auto& second = other.AddComponent<LevelManager>();
    EXPECT_TRUE(second.IsDestroyed());
    m_run.runtime().Step();
    EXPECT_EQ(LevelManager::GetInstance(), m_levels);
    // Unlike a duplicate PlayerPrefManager, which takes its holder with it, a duplicate
    // LevelManager removes just the component.
    EXPECT_EQ(other.GetComponent<LevelManager>(), nullptr);
    EXPECT_NE(m_run.runtime().Find("Other"), nullptr) << "its holder stays";
}

TEST_F(LevelTest, WithoutAProgressStoreNothingCrashes) {
    // Restarting without Start leaves the new run with no PlayerPrefManager.
    m_run.Restart();
    auto& holder = m_run.runtime().CreateObject("Levels");
    auto& levels = holder.AddComponent<LevelManager>();
    platform::LogCapture log;
    levels.ChangeLastActivityPlayed(0, 1, 2);
    // The position still changes; only the recording is skipped, with a log message.
    EXPECT_EQ(levels.Activity(), 2);
    EXPECT_TRUE(log.Contains("no progress store"));
}

TEST_F(LevelTest, ThemesComeFromTheThemeTableNamedInTheScreen) {
    m_run.Restart();
    TempFolder content;
    std::filesystem::create_directories(content.path() / "scenes");
    std::filesystem::copy_file(std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content" / "themes.json",
                               content.path() / "themes.json");
    // The table lies beside the scenes folder, not inside it, and the screen names it by file name
    // alone.
    std::ofstream(content.path() / "scenes" / "Menu.json")
        << R"({"objects":[{"name":"Services","persistent":true,
        "components":[{"type":"PlayerPrefManager"},{"type":"LevelManager","fields":{"themeTable":"themes.json"}}]}]})";
    std::ofstream(content.path() / "scenes" / "Missing.json") << R"({"objects":[{"name":"Services",
        "components":[{"type":"LevelManager","fields":{"themeTable":"nowhere.json"}}]}]})";
    auto& runtime = m_run.runtime();
    // The component types must be registered with the new run's runtime before a screen that names
    // them can load.
    RegisterServiceComponents(runtime.registry());
    runtime.screens().SetSceneFolders({content.path() / "scenes"});

    platform::LogCapture log;
    // A missing table fails the whole load, and the log names the file.
    EXPECT_FALSE(runtime.screens().Load("Missing").ok());
    EXPECT_TRUE(log.Contains("nowhere.json"));

    ASSERT_TRUE(runtime.screens().Load("Menu").ok());
    runtime.Step();
    LevelManager* levels = LevelManager::GetInstance();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->m_level1Themes.size(), 10u);
    ASSERT_EQ(levels->m_level2Themes.size(), 10u);
    // The table and the counts in PlayerPrefManager must agree theme by theme. Adding an activity
    // to one without the other fails here.
    for (int theme = 0; theme < 10; ++theme) {
        EXPECT_EQ(static_cast<int>(levels->m_level1Themes[theme].m_activities.size()),
                  PlayerPrefManager::kLevel1ActivityCounts[theme]);
        EXPECT_EQ(static_cast<int>(levels->m_level2Themes[theme].m_activities.size()),
                  PlayerPrefManager::kLevel2ActivityCounts[theme]);
        EXPECT_EQ(static_cast<int>(levels->ThemesOfLevel(0)->at(theme).m_activities.size()),
                  PlayerPrefManager::GetInstance()->GetTotalActivities(0, theme));
    }
    // Levels without themes give a null pointer, so callers must check before using the result.
    EXPECT_EQ(levels->ThemesOfLevel(2), nullptr);
}

}  // namespace
