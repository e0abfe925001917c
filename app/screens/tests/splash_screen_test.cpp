/*
 * Runs the app from its first screen and checks the services the splash sets up, the digits it
 * counts through and its hand-over to the portrait menu. The tests advance the harness frame by
 * frame and read the screen's own widgets, animator and log between steps. The order matters in
 * the counting test: the digits are recorded until the clip changes, and only then is the fade
 * followed to the menu. Other tests look for problem words in the start-up log and start with a
 * sign-up that is only partly filled in.
 */
#include "app/analytics.h"
#include "app/game_state_manager.h"
#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "app/screens/activity_counter.h"
#include "app/sound_manager.h"
#include "platform/animation/animator.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/runtime.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tilebook {
namespace {

constexpr const char* kCounter = "Canvas/Splash";

// How many live components of type T the running screen and the kept objects hold.
template <typename T>
int CountLive(platform::Runtime& runtime) {
    int count = 0;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(const platform::Object&)> walk = [&](const platform::Object& object) {
        // An object about to be destroyed is left out together with everything below it, so a
        // duplicate already being discarded does not count.
        if (object.IsPendingDestroy())
            return;
        for (const auto& component : object.Components())
            if (dynamic_cast<T*>(component.get()) && !component->IsDestroyed())
                ++count;
        for (const auto& child : object.Children()) walk(*child);
    };
    // Both trees are added up, so a service kept from an earlier load and a second copy in the
    // running screen would give 2.
    walk(runtime.screens().ScreenRoot());
    walk(runtime.screens().PersistentRoot());
    return count;
}

class SplashScreenTest : public ::testing::Test {
  protected:
    std::string Counter() {
        std::string shown;
        // Read from Count4 down to Count1, which puts the thousands first: 600 reads as "0600".
        for (const char* digit : {"Count4", "Count3", "Count2", "Count1"})
            shown += m_screen.Text(std::string(kCounter) + "/Counter/Digits/" + digit + "/Digit");
        return shown;
    }
    void SaveScreenshot(const std::string& what) {
        const auto folder = std::filesystem::path(TILEBOOK_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(m_screen.SaveScreenshot(folder / ("SplashScreen-" + what + ".png")));
    }

    testing::ScreenHarness m_screen;
};

TEST_F(SplashScreenTest, IsTheFirstScreenAndHoldsEachServiceOnceHoweverOftenItLoads) {
    // The second pass loads the splash while the first pass's services may still be alive, which
    // is when a duplicate would appear.
    for (int load = 1; load <= 2; ++load) {
        ASSERT_TRUE(m_screen.LoadFirst());
        m_screen.Step();
        EXPECT_EQ(m_screen.ScreenName(), "SplashScreen");
        EXPECT_EQ(CountLive<PlayerPrefManager>(m_screen.runtime()), 1) << "load " << load;
        EXPECT_EQ(CountLive<LevelManager>(m_screen.runtime()), 1) << "load " << load;
        EXPECT_EQ(CountLive<SoundManager>(m_screen.runtime()), 1) << "load " << load;
        EXPECT_EQ(CountLive<Orvo::Analytics>(m_screen.runtime()), 1) << "load " << load;
        // These two are fatal because both instances are dereferenced further down.
        ASSERT_NE(PlayerPrefManager::GetInstance(), nullptr);
        ASSERT_NE(LevelManager::GetInstance(), nullptr);
        EXPECT_NE(SoundManager::m_instance, nullptr);
        EXPECT_NE(Orvo::Analytics::GetInstance(), nullptr);
        for (int level = 0; level < 2; ++level) {
            const auto* themes = LevelManager::GetInstance()->ThemesOfLevel(level);
            ASSERT_NE(themes, nullptr);
            ASSERT_EQ(themes->size(), 10u) << "level " << level;
            // The stored lengths come from a separate table for each level, so a theme that gains
            // or loses an activity must be changed in both places.
            const int* counts = level == 0 ? PlayerPrefManager::kLevel1ActivityCounts
                                           : PlayerPrefManager::kLevel2ActivityCounts;
            for (int theme = 0; theme < 10; ++theme)
                EXPECT_EQ(static_cast<int>((*themes)[theme].m_activities.size()), counts[theme])
                    << "level " << level << " theme " << theme
                    << ": the theme table and the stored lengths agree";
        }
    }
    // Loading the splash twice does not by itself end the first-time state.
    EXPECT_EQ(PlayerPrefManager::GetInstance()->FirstTimeUser(), 1);
}

TEST_F(SplashScreenTest, CountsToTwelveHundredOneStepAFrameThenFadesToThePortraitMenu) {
    ASSERT_TRUE(m_screen.LoadFirst());
    auto* counter = m_screen.Get<ActivityCounter>(kCounter);
    auto* animator = m_screen.Get<platform::animation::Animator>(kCounter);
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(animator, nullptr);

    // Every frame's digits until the count hands over to the "LoadTheme" clip.
    std::vector<std::string> seen;
    // The limit of 400 frames leaves ample room for the 151 counted values and ends the loop if
    // the clip never changes.
    for (int frame = 0; frame < 400 && animator->CurrentClip() != "LoadTheme"; ++frame) {
        m_screen.Step();
        // Checked again after the step, so the frame on which the clip changes does not add a
        // second "1200" to the list.
        if (animator->CurrentClip() == "LoadTheme")
            break;
        // A negative value means the count is not showing a number yet; such frames are not
        // recorded.
        if (counter->Shown() >= 0)
            seen.push_back(Counter());
        // The digits must differ from those of the frame before, so the picture is taken when 0592
        // turns into 0600 and not again if 600 were held.
        if (counter->Shown() == 600 && seen.size() > 1 && seen[seen.size() - 2] != seen.back())
            SaveScreenshot("counting");
    }
    ASSERT_EQ(animator->CurrentClip(), "LoadTheme") << "the trigger fired after the count";
    std::vector<std::string> expected;
    char digits[8];
    // Steps of 8 from 0 to 1200 give 1200 / 8 + 1 = 151 values, padded to four digits as the
    // counter shows them.
    for (int n = 0; n <= 1200; n += 8) {
        std::snprintf(digits, sizeof digits, "%04d", n);
        expected.emplace_back(digits);
    }
    // Comparing the whole lists catches a skipped value as well as a repeated one: 0008 held for
    // two frames would make 152 entries.
    ASSERT_EQ(seen, expected) << "0000, 0008, ... 1200: each value for exactly one frame, 151 in all";

    // The clip ends by handing over to the splash's fade; the digits stay at 1200 meanwhile, and
    // the clip plays once.
    float clipTime = animator->ClipTime();
    bool shotTaken = false;
    ASSERT_TRUE(m_screen.StepUntil(
        [&] {
            // This comes first because the digits and the animator belong to the splash and must
            // not be read once the menu has replaced it.
            if (m_screen.ScreenName() != "SplashScreen")
                return true;
            EXPECT_EQ(Counter(), "1200");
            EXPECT_EQ(animator->CurrentClip(), "LoadTheme");
            EXPECT_GE(animator->ClipTime(), clipTime) << "the clip started again";
            clipTime = animator->ClipTime();
            // The clip has stopped but the splash is still the running screen, so this is the
            // first frame seen of the fade; the flag keeps it to one picture.
            if (!shotTaken && !animator->IsPlaying()) {
                SaveScreenshot("fading");
                shotTaken = true;
            }
            return false;
        },
        120, "the portrait menu after the fade"));
    EXPECT_EQ(m_screen.ScreenName(), "MainMenuPortrait2.0");
    m_screen.Step();  // the menu's first frame
    const platform::Object* nameEntry = m_screen.Find("Canvas/NamePanel");
    ASSERT_NE(nameEntry, nullptr);
    EXPECT_TRUE(nameEntry->IsActiveInHierarchy()) << "a new user is asked for the child's name";
}

// The start-up screens load as the app loads them, with nothing unknown or missing on the way: the
// splash and the menu it leads to, and the set-up page, each drawn for a while.
TEST(PortraitStartUpScenes, LoadWithoutUnknownNamesOrMissingPictures) {
    // Declared outside the inner block so that it outlives the harness: the lines are read after
    // the harness is gone, and messages from its teardown are checked too.
    platform::LogCapture log;
    {
        testing::ScreenHarness screen;
        ASSERT_TRUE(screen.LoadFirst());
        ASSERT_TRUE(screen.StepUntil([&] { return screen.ScreenName() == "MainMenuPortrait2.0"; }, 400,
                                     "the portrait menu"));
        screen.Step(60);
        ASSERT_TRUE(screen.Load("InstructionScreenPortrait"));
        screen.Step(60);
    }
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
        EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
        EXPECT_EQ(line.find("missing"), std::string::npos) << line;
    }
}

TEST_F(SplashScreenTest, TheMenuFollowsWithoutCompleteSignUpDetails) {
    // Stored before the first screen loads, so the whole start-up runs with a name but no other
    // details added.
    ASSERT_TRUE(m_screen.Preferences()->SetString("Name", "Ann").ok());
    // Confirms the starting point: a name alone does not count as signed up, so reaching the menu
    // below shows that sign-up is not required for it.
    ASSERT_FALSE(Orvo::GameStateManager::userHasSignedUp());
    ASSERT_TRUE(m_screen.LoadFirst());
    EXPECT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == "MainMenuPortrait2.0"; }, 400,
                                   "the portrait menu"));
}

}  // namespace
}  // namespace tilebook
