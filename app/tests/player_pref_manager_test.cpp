/*
 * Tests PlayerPrefManager, which mirrors the player's progress in public arrays and in a
 * preferences file. A first start writes 26 arrays and then the FirstTimeUser mark; a later start
 * reads the arrays back. The save methods check their indexes, raise values but do not lower them,
 * and write the changed array to the store. Many tests therefore act, restart on the same file,
 * and compare the arrays with the stored values. The later ones damage or delete rows while the
 * app is stopped, to show when progress is kept and when the first start is done again.
 */
#include "app/player_pref_manager.h"

#include "app/tests/recording_store.h"
#include "app/tests/service_test_support.h"
#include "platform/log.h"
#include "platform/object.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using tilebook::testing::AppRun;
using tilebook::testing::RecordingStore;
using tilebook::testing::TempFolder;

// Six arrays that span a whole level come first, then one array per theme for each of the two
// levels, 26 in all. The order matters, because the write order test compares against it element
// by element.
const std::vector<std::string> kArrayKeysInOrder = {"Level1ThemeData",
                                                    "Level2ThemeData",
                                                    "Level1ThemeStateData",
                                                    "Level2ThemeStateData",
                                                    "Level1ThemePlayed",
                                                    "Level2ThemePlayed",
                                                    "L1T1",
                                                    "L1T2",
                                                    "L1T3",
                                                    "L1T4",
                                                    "L1T5",
                                                    "L1T6",
                                                    "L1T7",
                                                    "L1T8",
                                                    "L1T9",
                                                    "L1T10",
                                                    "L2T1",
                                                    "L2T2",
                                                    "L2T3",
                                                    "L2T4",
                                                    "L2T5",
                                                    "L2T6",
                                                    "L2T7",
                                                    "L2T8",
                                                    "L2T9",
                                                    "L2T10"};

class ProgressTest : public ::testing::Test {
  protected:
    ProgressTest() : m_run(m_folder.path() / "preferences.db") {}

    // The returned reference is good until the next Stop or Restart; after that the tests take a
    // fresh one.
    PlayerPrefManager& Start() {
        auto& holder = m_run.runtime().CreateObject("Progress");
        auto& progress = holder.AddComponent<PlayerPrefManager>();
        m_run.runtime().Step();
        return progress;
    }
    // Opens the same preferences file again, so what was saved before is what the new manager
    // reads.
    PlayerPrefManager& Restart() {
        m_run.Restart();
        return Start();
    }
    platform::PreferenceStore& store() { return m_run.store(); }

    TempFolder m_folder;
    AppRun m_run;
};

TEST_F(ProgressTest, FirstStartWritesEveryArrayWithItsLengthAndMarksTheUser) {
    // Capturing starts before the manager exists, because the message is logged while it starts.
    platform::LogCapture log;
    PlayerPrefManager& progress = Start();
    EXPECT_EQ(PlayerPrefManager::GetInstance(), &progress);
    EXPECT_EQ(log.Count("New user"), 1);
    EXPECT_EQ(store().GetInt("FirstTimeUser"), 1);
    EXPECT_EQ(progress.FirstTimeUser(), 1);

    // State 1 opens a theme. A new player starts with the first theme open in each level and the
    // other nine at 0.
    const std::vector<int> firstOn = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(store().GetIntArray("Level1ThemeStateData"), firstOn);
    EXPECT_EQ(store().GetIntArray("Level2ThemeStateData"), firstOn);
    EXPECT_EQ(store().GetIntArray("Level1ThemeData"), std::vector<int>(10, 0));
    EXPECT_EQ(store().GetIntArray("Level2ThemeData"), std::vector<int>(10, 0));
    EXPECT_EQ(store().GetBoolArray("Level1ThemePlayed"), std::vector<bool>(10, false));
    EXPECT_EQ(store().GetBoolArray("Level2ThemePlayed"), std::vector<bool>(10, false));
    for (int level = 0; level < 2; ++level) {
        const int* counts =
            level == 0 ? PlayerPrefManager::kLevel1ActivityCounts : PlayerPrefManager::kLevel2ActivityCounts;
        for (int theme = 0; theme < 10; ++theme) {
            std::string key = PlayerPrefManager::ActivityKey(level, theme);
            SCOPED_TRACE(key);
            // The array length is the number of activities in the theme, and only its first
            // activity starts as playable (1).
            std::vector<int> expected(counts[theme], 0);
            expected[0] = 1;
            EXPECT_EQ(store().GetIntArray(key), expected);
            EXPECT_EQ(progress.GetTotalActivities(level, theme), counts[theme]);
        }
    }
    // Fixed numbers here, because the loop above compares with the same constants the code uses
    // and would not notice a wrong constant.
    EXPECT_EQ(store().GetIntArray("L1T5")->size(), 19u);
    EXPECT_EQ(store().GetIntArray("L2T10")->size(), 12u);
    // 26 arrays plus the FirstTimeUser mark, so no stray key is written.
    EXPECT_EQ(store().Keys().size(), 27u);
}

TEST(ProgressWriteOrder, FirstStartWritesTheArraysInOrderAndTheUserMarkLast) {
    TempFolder folder;
    platform::Runtime runtime;
    auto opened = platform::PreferenceStore::Open(folder.path() / "preferences.db");
    ASSERT_TRUE(opened.ok());
    // Wraps a real store and notes each write, so the test sees the order and not just the final
    // content.
    auto recording = std::make_unique<RecordingStore>(std::move(opened).value());
    // Taken before the move below, after which the runtime owns the store.
    RecordingStore* store = recording.get();
    runtime.SetPreferences(std::move(recording));
    // No step follows, so the writes must already happen while the component is being added.
    runtime.CreateObject("Progress").AddComponent<PlayerPrefManager>();
    std::vector<std::string> expected = kArrayKeysInOrder;
    // Written last, the mark tells a finished first start from one that was cut off in the middle.
    expected.push_back("FirstTimeUser");
    EXPECT_EQ(store->writes, expected);
}

TEST_F(ProgressTest, LaterStartReadsEveryArrayBack) {
    PlayerPrefManager& first = Start();
    // Level 0, theme 2, activity 5 lands in L1T3[5], since the names in the keys count from 1 and
    // the indexes from 0.
    first.SaveActivityState(0, 2, 5, 2);
    first.SaveLevel2ThemeData(4, 7);
    // Marks theme 3 of the second level as played, which is the flag checked in
    // Level2ThemePlayed[3] below.
    first.SaveLevelThemeData(1, 3);

    platform::LogCapture log;
    PlayerPrefManager& progress = Restart();
    EXPECT_EQ(log.Count("Old user"), 1);
    EXPECT_EQ(log.Count("New user"), 0);
    // The getter returns an optional, and an empty one does not equal a vector, so a missing row
    // fails here as well.
    EXPECT_EQ(progress.Level1ThemeData, store().GetIntArray("Level1ThemeData"));
    EXPECT_EQ(progress.Level2ThemeData, store().GetIntArray("Level2ThemeData"));
    EXPECT_EQ(progress.Level1ThemeStateData, store().GetIntArray("Level1ThemeStateData"));
    EXPECT_EQ(progress.Level2ThemeStateData, store().GetIntArray("Level2ThemeStateData"));
    EXPECT_EQ(progress.Level1ThemePlayed, store().GetBoolArray("Level1ThemePlayed"));
    EXPECT_EQ(progress.Level2ThemePlayed, store().GetBoolArray("Level2ThemePlayed"));
    EXPECT_EQ(progress.L1T3, store().GetIntArray("L1T3"));
    EXPECT_EQ(progress.L1T3[5], 2);
    EXPECT_EQ(progress.Level2ThemeData[4], 7);
    EXPECT_TRUE(progress.Level2ThemePlayed[3]);
    EXPECT_EQ(progress.L2T10, store().GetIntArray("L2T10"));
}

TEST_F(ProgressTest, ActivityStatesOnlyRise) {
    PlayerPrefManager& progress = Start();
    progress.SaveActivityState(0, 2, 5, 2);
    // State 1 is lower than the 2 already saved, so both the stored array and the one in memory
    // keep 2.
    progress.SaveActivityState(0, 2, 5, 1);
    EXPECT_EQ((*store().GetIntArray("L1T3"))[5], 2);
    EXPECT_EQ(progress.L1T3[5], 2);
    // Only state 2 counts as completed; the first activity has state 1 and is left out.
    EXPECT_EQ(progress.GetTotalActivitiesCompleted(0, 2), 1);
    EXPECT_EQ(progress.GetActivitiesData(0, 2), progress.L1T3);
}

TEST_F(ProgressTest, ThemeStateFollowsCompletion) {
    PlayerPrefManager& progress = Start();
    // Saving only "playable" in a theme of state 0 leaves it at 0.
    progress.SaveActivityState(0, 4, 1, 1);
    EXPECT_EQ(progress.Level1ThemeStateData[4], 0);
    EXPECT_EQ((*store().GetIntArray("Level1ThemeStateData"))[4], 0);
    // The first completion starts it.
    progress.SaveActivityState(0, 4, 1, 2);
    EXPECT_EQ(progress.Level1ThemeStateData[4], 1);
    EXPECT_EQ((*store().GetIntArray("Level1ThemeStateData"))[4], 1);

    platform::LogCapture log;
    // Theme 0 has 16 activities. The theme state stays at 1 until the last of them is completed,
    // then becomes 2.
    for (int activity = 0; activity < 16; ++activity) progress.SaveActivityState(0, 0, activity, 2);
    EXPECT_EQ(progress.Level1ThemeStateData[0], 2);
    EXPECT_EQ((*store().GetIntArray("Level1ThemeStateData"))[0], 2);
    // The message joins the total and the completed count, both 16, and appears once, when the
    // theme becomes complete.
    EXPECT_EQ(log.Count("Completed theme16completed16"), 1);
    // A later "playable" does not undo a completed theme.
    progress.SaveActivityState(0, 0, 3, 1);
    EXPECT_EQ(progress.Level1ThemeStateData[0], 2);
}

TEST_F(ProgressTest, SecondLevelAndNonZeroLevels) {
    PlayerPrefManager& progress = Start();
    progress.SaveActivityState(1, 9, 11, 2);
    EXPECT_EQ((*store().GetIntArray("L2T10"))[11], 2);
    EXPECT_EQ(progress.Level2ThemeStateData[9], 1);
    // Every level other than 0 is the second level for this operation.
    progress.SaveActivityState(7, 9, 10, 2);
    EXPECT_EQ((*store().GetIntArray("L2T10"))[10], 2);
    // Activities 11 and 10, one saved with level 1 and one with level 7, are both counted in
    // L2T10.
    EXPECT_EQ(progress.GetTotalActivitiesCompleted(1, 9), 2);
}

TEST_F(ProgressTest, OutOfRangeCallsStoreNothing) {
    PlayerPrefManager& progress = Start();
    auto before = store().GetIntArray("Level1ThemeStateData");
    platform::LogCapture log;
    // Valid themes are 0 to 9 and valid activities of L1T1 are 0 to 15, so these four calls try
    // one step past each end.
    progress.SaveActivityState(0, 10, 0, 2);
    progress.SaveActivityState(0, -1, 0, 2);
    progress.SaveActivityState(0, 0, 16, 2);
    progress.SaveActivityState(0, 0, -1, 2);
    EXPECT_EQ(store().GetIntArray("Level1ThemeStateData"), before);
    EXPECT_EQ(progress.GetTotalActivitiesCompleted(0, 0), 0);
    // Theme 10 would have produced this key if the index were not checked before the key is built
    // into a write.
    EXPECT_FALSE(store().HasKey("L1T11"));

    EXPECT_EQ(progress.GetTotalActivities(0, 10), 0);
    EXPECT_EQ(progress.GetTotalActivitiesCompleted(0, 10), 0);
    // Reading is stricter than SaveActivityState: level 3 has no data here, while saving treats
    // any level but 0 as the second.
    EXPECT_TRUE(progress.GetActivitiesData(3, 0).empty());

    // Starts the count afresh, so the three checks below see 1, 2 and 3 from their own calls.
    log.Clear();
    // Returns null for a level that does not exist, so callers must check the pointer before using
    // it.
    EXPECT_EQ(progress.GetIsThemePlayedData(2), nullptr);
    EXPECT_EQ(log.Count("Level is null"), 1);
    EXPECT_EQ(progress.GetlastPlayedActivity(2, 0), 0);
    EXPECT_EQ(log.Count("Level is null"), 2);
    progress.SaveLevelThemeData(-1, 0);
    EXPECT_EQ(log.Count("Level is null"), 3);
    progress.SaveLevel1ThemeData(12, 3);
    progress.SaveLevelThemeData(0, 10);
    EXPECT_EQ(store().GetBoolArray("Level1ThemePlayed"), std::vector<bool>(10, false));
}

TEST_F(ProgressTest, FurthestActivityOnlyRises) {
    PlayerPrefManager& progress = Start();
    progress.SaveLevel1ThemeData(3, 4);
    // Opening an earlier activity again must not lower the record from 4 to 2.
    progress.SaveLevel1ThemeData(3, 2);
    EXPECT_EQ(progress.Level1ThemeData[3], 4);
    EXPECT_EQ((*store().GetIntArray("Level1ThemeData"))[3], 4);
    EXPECT_EQ(progress.GetlastPlayedActivity(0, 3), 4);
    progress.SaveLevel2ThemeData(0, 9);
    // Level 1 reads from the second level's array, which the call above raised.
    EXPECT_EQ(progress.GetlastPlayedActivity(1, 0), 9);
}

TEST_F(ProgressTest, ThemePlayedIsTheLiveArray) {
    PlayerPrefManager& progress = Start();
    progress.SaveLevelThemeData(0, 6);
    std::vector<bool>* played = progress.GetIsThemePlayedData(0);
    // Compares addresses: the caller gets the manager's own array, not a copy, and so sees later
    // saves through the same pointer.
    ASSERT_EQ(played, &progress.Level1ThemePlayed);
    EXPECT_TRUE((*played)[6]);
    EXPECT_TRUE((*store().GetBoolArray("Level1ThemePlayed"))[6]);
}

TEST_F(ProgressTest, StoredLengthsFromAnOlderRunAreKept) {
    Start();
    // An older run wrote a shorter and a longer activity array.
    ASSERT_TRUE(store().SetIntArray("L1T1", {2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}).ok());
    // On a later start the stored length wins over the count in the code, in both directions.
    ASSERT_TRUE(store().SetIntArray("L2T3", std::vector<int>(22, 0)).ok());
    PlayerPrefManager& progress = Restart();
    EXPECT_EQ(progress.L1T1.size(), 12u);
    EXPECT_EQ(progress.GetTotalActivities(0, 0), 12);
    EXPECT_EQ(progress.GetTotalActivities(1, 2), 22);
    // Index 21 is the last of the 22 stored entries, so it is accepted, and the array must be
    // written back at its full length.
    progress.SaveActivityState(1, 2, 21, 2);
    EXPECT_EQ(store().GetIntArray("L2T3")->size(), 22u);
    // Activities 0 and 1 were already completed in the stored array. Completing 2 to 11 makes it
    // 12 of 12, so the theme counts as complete by its stored length.
    for (int activity = 2; activity < 12; ++activity) progress.SaveActivityState(0, 0, activity, 2);
    EXPECT_EQ(store().GetIntArray("L1T1")->size(), 12u);
    EXPECT_EQ(progress.Level1ThemeStateData[0], 2);
}

TEST_F(ProgressTest, LostKeysReadAsEmpty) {
    Start();
    // The user mark is still there, so the next start reads the arrays and does not write the
    // missing one again.
    ASSERT_TRUE(store().DeleteKey("L1T4").ok());
    PlayerPrefManager& progress = Restart();
    EXPECT_TRUE(progress.L1T4.empty());
    EXPECT_EQ(progress.GetTotalActivities(0, 3), 0);
    EXPECT_EQ(progress.GetTotalActivitiesCompleted(0, 3), 0);
    // With an empty array even activity 0 is out of range, so nothing is written and the key stays
    // absent.
    progress.SaveActivityState(0, 3, 0, 2);
    EXPECT_FALSE(store().HasKey("L1T4"));
}

TEST_F(ProgressTest, UndecodableArrayReadsAsNeverWrittenAndStaysUntilWritten) {
    Start();
    // The app is stopped first, so that the file is changed while no store has it open.
    m_run.Stop();
    // Damage one array row behind the store's back: a format version this build does not know.
    sqlite3* db = nullptr;
    // Opens the file through SQLite directly, because the store's own setters could not write a
    // value it cannot read.
    ASSERT_EQ(sqlite3_open((m_folder.path() / "preferences.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE preferences SET value = X'09' WHERE key = 'L1T2'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Placed before the restart, because the decoding message is logged while the manager reads
    // its arrays.
    platform::LogCapture log;
    m_run.Restart();
    PlayerPrefManager& progress = Start();
    EXPECT_EQ(log.Count("Old user"), 1);
    EXPECT_TRUE(progress.L1T2.empty());
    EXPECT_EQ(progress.GetTotalActivities(0, 1), 0);
    EXPECT_EQ(progress.GetTotalActivitiesCompleted(0, 1), 0);
    EXPECT_EQ(log.Count("'L1T2' cannot be decoded"), 1);
    // The array is empty in memory, so this save is out of range and does not overwrite the
    // damaged row.
    progress.SaveActivityState(0, 1, 0, 2);
    EXPECT_TRUE(store().HasKey("L1T2")) << "the damaged value stays until the app writes the key";
    // The key exists, yet reading it gives nothing: HasKey alone does not show that a value is
    // usable.
    EXPECT_EQ(store().GetIntArray("L1T2"), std::nullopt);
}

// Every stored row, as text, for comparing whole stores.
std::map<std::string, std::string> StoredRows(const platform::PreferenceStore& store) {
    // Stored values have different types, so each is turned into text to make two snapshots easy
    // to compare.
    std::map<std::string, std::string> rows;
    for (const std::string& key : store.Keys()) {
        std::string text;
        // Each getter gives nothing for a row of another type, so the chain ends at the one that
        // fits. The array {1, 0} becomes "1,0," and the flags {false, true} become "FT".
        if (auto value = store.GetInt(key)) {
            text = "int " + std::to_string(*value);
        } else if (auto ints = store.GetIntArray(key)) {
            for (int v : *ints) text += std::to_string(v) + ",";
        } else if (auto bools = store.GetBoolArray(key)) {
            for (bool v : *bools) text += v ? "T" : "F";
        } else {
            // A damaged row gets its own text, so a snapshot shows it and does not drop the key.
            text = "undecodable";
        }
        rows[key] = text;
    }
    return rows;
}

TEST_F(ProgressTest, OneBadRowNeverStartsANewUserOverStoredProgress) {
    struct Case {
        const char* name;
        const char* damage;  // SQL run on the store file while the app is stopped
        const char* key;     // the row it changes
    };
    // The first two cases hit the user mark itself, the other two an array. In all four the next
    // start must treat the player as an existing one.
    const Case cases[] = {
        {"FirstTimeUser undecodable", "UPDATE preferences SET value = X'09' WHERE key = 'FirstTimeUser'",
         "FirstTimeUser"},
        {"FirstTimeUser gone", "DELETE FROM preferences WHERE key = 'FirstTimeUser'", "FirstTimeUser"},
        {"an integer array undecodable", "UPDATE preferences SET value = X'09' WHERE key = 'L1T3'", "L1T3"},
        {"a boolean array undecodable",
         "UPDATE preferences SET value = X'09' WHERE key = 'Level2ThemePlayed'", "Level2ThemePlayed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        m_run.Stop();
        // Each case begins with a new file, so damage from the case before cannot carry over. The
        // app must be stopped before the file is removed.
        std::filesystem::remove(m_folder.path() / "preferences.db", ignored);
        m_run.Restart();
        {
            PlayerPrefManager& progress = Start();
            // Completes part of theme 2 in the first level; the lines below add progress in the
            // second level and in the furthest and played arrays, so several rows differ from
            // those of a first start.
            for (int activity = 0; activity < 5; ++activity) progress.SaveActivityState(0, 2, activity, 2);
            progress.SaveActivityState(1, 9, 3, 2);
            progress.SaveLevel1ThemeData(2, 5);
            progress.SaveLevelThemeData(0, 2);
            progress.SaveLevelThemeData(1, 9);
        }
        // Taken while the store is still open and before the damage, as the reference for the
        // comparison after the restart.
        const auto before = StoredRows(store());
        m_run.Stop();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((m_folder.path() / "preferences.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.damage, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        if (std::string(c.key) != "FirstTimeUser") {
            // With the user's mark gone too, only the damaged row tells that progress is there.
            ASSERT_EQ(sqlite3_open((m_folder.path() / "preferences.db").c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, "DELETE FROM preferences WHERE key = 'FirstTimeUser'", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }

        platform::LogCapture log;
        m_run.Restart();
        PlayerPrefManager& progress = Start();
        EXPECT_EQ(log.Count("New user"), 0);
        // The mark is unusable in each case, so this verdict has to come from the other stored
        // rows.
        EXPECT_EQ(log.Count("Old user"), 1);
        EXPECT_EQ(log.Count("the stored progress is kept"), 1);
        const auto after = StoredRows(store());
        for (const auto& [key, value] : before) {
            // These are the rows the case changed on purpose; all other rows must come through
            // unchanged.
            if (key == c.key || key == "FirstTimeUser")
                continue;
            // A row that vanished is reported as "missing" with its key, where at() alone would
            // throw.
            EXPECT_EQ(after.count(key) ? after.at(key) : "missing", value) << key;
        }
        // Neither value comes from a damaged row, so both must be readable in memory after the
        // restart too.
        EXPECT_EQ(progress.GetTotalActivitiesCompleted(1, 9), 1);
        EXPECT_EQ(progress.Level1ThemeData[2], 5);
    }
}

TEST_F(ProgressTest, AFirstStartStoppedHalfwayStillStartsOver) {
    // Rows as a first start writes them, without the user's mark written last.
    Start();
    // No activity was completed and nothing was opened, so the rows hold only starting values.
    // Without the mark, that counts as an unfinished first start and not as progress to keep.
    ASSERT_TRUE(store().DeleteKey("FirstTimeUser").ok());
    ASSERT_TRUE(store().DeleteKey("L2T4").ok());
    platform::LogCapture log;
    Restart();
    EXPECT_EQ(log.Count("New user"), 1);
    EXPECT_EQ(store().GetInt("FirstTimeUser"), 1);
    // The deleted array is back at its full length, which shows that the arrays were written again
    // and not just the mark.
    EXPECT_EQ(store().GetIntArray("L2T4")->size(), 19u);
}

TEST_F(ProgressTest, ASecondHolderGoesAndTheFirstStays) {
    PlayerPrefManager& first = Start();
    // Gives the store a value that a first start would not write, so a reset by the second manager
    // would show.
    first.SaveActivityState(0, 0, 1, 2);
    auto& secondHolder = m_run.runtime().CreateObject("Progress2");
    secondHolder.AddComponent<PlayerPrefManager>();
    // The duplicate's holder is looked for only after a step has passed.
    m_run.runtime().Step();
    EXPECT_EQ(PlayerPrefManager::GetInstance(), &first);
    EXPECT_EQ(m_run.runtime().Find("Progress2"), nullptr) << "the duplicate's holder is destroyed";
    // The second manager did not write starting values over the first one's progress.
    EXPECT_EQ((*store().GetIntArray("L1T1"))[1], 2);
    EXPECT_NE(m_run.runtime().Find("Progress"), nullptr);
}

TEST_F(ProgressTest, HolderSurvivesScreenLoads) {
    TempFolder scenes;
    // The new screen has no PlayerPrefManager, so the one found afterwards can only be the one
    // that was there before the load.
    std::ofstream(scenes.path() / "Other.json") << R"({"objects":[{"name":"Empty"}]})";
    m_run.runtime().screens().SetSceneFolders({scenes.path()});
    // The holder is created in code and not marked persistent here, so surviving the load has to
    // come from the manager itself.
    PlayerPrefManager& progress = Start();
    ASSERT_TRUE(m_run.runtime().screens().Load("Other").ok());
    m_run.runtime().Steps(2);
    EXPECT_EQ(m_run.runtime().screens().ActiveScreenName(), "Other");
    EXPECT_EQ(PlayerPrefManager::GetInstance(), &progress);
    // Finding the same address shows that the component is still part of the runtime, and not just
    // still held by the singleton pointer.
    EXPECT_EQ(m_run.runtime().FindComponent<PlayerPrefManager>(), &progress);
}

}  // namespace
