// Progress written by a process that is killed at a random moment: what the process was told had
// been stored is there when the app starts again, and every row is whole.

#include "app/game_state_manager.h"
#include "app/player_pref_manager.h"
#include "app/tests/recording_store.h"
#include "app/tests/service_test_support.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using tilebook::testing::RecordingStore;
using tilebook::testing::TempFolder;

// The seed of this run: TILEBOOK_TEST_SEED when set (to replay a failure), else GoogleTest's
// --gtest_random_seed when given, else a new one. Printed, so a failure can be replayed.
unsigned RunSeed() {
    if (const char* fixed = std::getenv("TILEBOOK_TEST_SEED"))
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    if (const int given = ::testing::GTEST_FLAG(random_seed); given != 0)
        return static_cast<unsigned>(given);
    return std::random_device{}();
}

// One line on the pipe from the child: a store write that returned, or an operation that did.
struct Report {
    enum Kind : int { Write, Completed, Furthest, Opened, Stars } kind;
    int level = 0;
    int theme = 0;
    int value = 0;  // the activity, or the star total
};

void Tell(int pipeOut, const Report& report) {
    if (write(pipeOut, &report, sizeof report) != sizeof report)
        _exit(3);
}

// The child starts the progress store and then plays at random: completions, furthest
// activities, opened themes and stars, reporting each call once it returned. While the store
// starts (a first start on a fresh file writes every row), it reports each write and waits for
// the parent's go-ahead on `goIn` before the next, so that the parent can kill it between any two.
[[noreturn]] void PlayingChild(const std::filesystem::path& file, int pipeOut, int goIn, unsigned seed) {
    platform::Runtime runtime;
    auto opened = platform::PreferenceStore::Open(file);
    if (!opened.ok())
        _exit(2);
    auto store = std::make_unique<RecordingStore>(std::move(opened).value());
    RecordingStore& recording = *store;
    recording.afterWrite = [pipeOut, goIn](const std::string&) {
        Tell(pipeOut, {Report::Write});
        char go = 0;
        if (read(goIn, &go, 1) != 1)
            _exit(4);
    };
    runtime.SetPreferences(std::move(store));
    auto& progress = runtime.CreateObject("Progress").AddComponent<PlayerPrefManager>();
    recording.afterWrite = nullptr;
    std::mt19937 random(seed);
    int stars = Orvo::GameStateManager::CollectedStars();
    for (;;) {
        const int level = static_cast<int>(random() % 2);
        const int theme = static_cast<int>(random() % 10);
        const int activity = static_cast<int>(random() % 12);
        switch (random() % 4) {
            case 0:
                progress.SaveActivityState(level, theme, activity, 2);
                Tell(pipeOut, {Report::Completed, level, theme, activity});
                break;
            case 1:
                level == 0 ? progress.SaveLevel1ThemeData(theme, activity)
                           : progress.SaveLevel2ThemeData(theme, activity);
                Tell(pipeOut, {Report::Furthest, level, theme, activity});
                break;
            case 2:
                progress.SaveLevelThemeData(level, theme);
                Tell(pipeOut, {Report::Opened, level, theme, 0});
                break;
            default:
                Orvo::GameStateManager::IncreaseCollectedStars(1);
                Tell(pipeOut, {Report::Stars, 0, 0, ++stars});
                break;
        }
    }
}

// What the child was told had been stored.
struct Confirmed {
    std::set<std::tuple<int, int, int>> completed;
    std::map<std::pair<int, int>, int> furthest;
    std::set<std::pair<int, int>> opened;
    int stars = 0;
    int operations = 0;

    void Add(const Report& report) {
        switch (report.kind) {
            case Report::Write:
                return;
            case Report::Completed:
                completed.insert({report.level, report.theme, report.value});
                break;
            case Report::Furthest: {
                int& best = furthest[{report.level, report.theme}];
                best = std::max(best, report.value);
                break;
            }
            case Report::Opened:
                opened.insert({report.level, report.theme});
                break;
            case Report::Stars:
                stars = std::max(stars, report.value);
                break;
        }
        ++operations;
    }
};

TEST(ProgressDurability, WhatWasStoredSurvivesAKilledProcess) {
    const unsigned seed = RunSeed();
    std::cout << "progress durability seed " << seed << " (TILEBOOK_TEST_SEED=" << seed << " replays it)\n";
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    TempFolder folder;
    const auto file = folder.path() / "preferences.db";
    Confirmed confirmed;
    int killedInFirstStart = 0;
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Every fourth trial starts on a fresh file and is killed inside the first start, after one
        // of the 27 writes it makes (or before the first); the others are killed while playing.
        const bool inFirstStart = trial % 4 == 0;
        if (inFirstStart) {
            std::filesystem::remove(file);
            confirmed = Confirmed{};
        }
        const int firstStartWrites = inFirstStart ? static_cast<int>(random() % 27) : -1;
        const int operations = inFirstStart ? 0 : static_cast<int>(random() % 60);

        int fds[2];
        int go[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(pipe(go), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            close(go[1]);
            PlayingChild(file, fds[1], go[0], seed + static_cast<unsigned>(trial));
        }
        close(fds[1]);
        close(go[0]);
        Report report{};
        int writes = 0;
        int played = 0;
        // In a first start the child waits after each write: it is killed with exactly
        // `firstStartWrites` rows written. While playing it runs on, so the kill may land inside
        // an operation.
        while ((inFirstStart ? writes < firstStartWrites : played < operations) &&
               read(fds[0], &report, sizeof report) == sizeof report) {
            if (report.kind == Report::Write) {
                if (++writes < firstStartWrites || !inFirstStart)
                    (void)write(go[1], "g", 1);
            } else {
                ++played;
            }
            confirmed.Add(report);
        }
        kill(child, SIGKILL);
        close(go[1]);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(fds[0], &report, sizeof report) == sizeof report) confirmed.Add(report);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        platform::Runtime runtime;
        auto store = platform::PreferenceStore::Open(file);
        ASSERT_TRUE(store.ok()) << store.status().message();
        if (!store.value()->HasKey("FirstTimeUser"))
            ++killedInFirstStart;
        runtime.SetPreferences(std::move(store).value());
        auto& progress = runtime.CreateObject("Progress").AddComponent<PlayerPrefManager>();
        platform::PreferenceStore& reopened = *runtime.preferences();
        // A start after any kill leaves every row whole, a first start's included.
        ASSERT_EQ(reopened.GetInt("FirstTimeUser"), 1);
        for (int level = 0; level < 2; ++level) {
            const int* counts = level == 0 ? PlayerPrefManager::kLevel1ActivityCounts
                                           : PlayerPrefManager::kLevel2ActivityCounts;
            for (int theme = 0; theme < 10; ++theme) {
                auto values = reopened.GetIntArray(PlayerPrefManager::ActivityKey(level, theme));
                ASSERT_TRUE(values.has_value());
                ASSERT_EQ(values->size(), static_cast<std::size_t>(counts[theme]));
                EXPECT_NE((*values)[0], 0) << "the first activity of a theme is always open";
                for (int value : *values) EXPECT_TRUE(value >= 0 && value <= 2);
            }
            const std::string prefix = level == 0 ? "Level1" : "Level2";
            for (const char* suffix : {"ThemeStateData", "ThemeData"}) {
                auto values = reopened.GetIntArray(prefix + suffix);
                ASSERT_TRUE(values.has_value()) << prefix + suffix;
                EXPECT_EQ(values->size(), 10u) << prefix + suffix;
            }
            auto played = reopened.GetBoolArray(prefix + "ThemePlayed");
            ASSERT_TRUE(played.has_value());
            EXPECT_EQ(played->size(), 10u);
        }
        for (const auto& [level, theme, activity] : confirmed.completed) {
            EXPECT_EQ(progress.GetActivitiesData(level, theme)[activity], 2)
                << "completion L" << level + 1 << "T" << theme + 1 << " activity " << activity << " was lost";
        }
        for (const auto& [where, activity] : confirmed.furthest) {
            EXPECT_GE(progress.GetlastPlayedActivity(where.first, where.second), activity)
                << "furthest activity of L" << where.first + 1 << "T" << where.second + 1 << " was lost";
        }
        for (const auto& [level, theme] : confirmed.opened) {
            EXPECT_TRUE((*progress.GetIsThemePlayedData(level))[theme])
                << "L" << level + 1 << "T" << theme + 1 << " opened was lost";
        }
        EXPECT_GE(Orvo::GameStateManager::CollectedStars(), confirmed.stars) << "stars were lost";
    }
    EXPECT_EQ(killedInFirstStart, 4) << "each first-start trial is killed before its last write";
    EXPECT_GT(confirmed.operations, 20);
}

}  // namespace
