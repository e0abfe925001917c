#pragma once

#include "app/screens/main_menu2.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "testing/screen_harness.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tilebook {

// The portrait menu as the app runs it: the splash's services first, then the menu, on the
// desktop window. The screens the menu opens that other parts of the app provide (a theme's
// activity book, the classic menu) are stand-ins of the test's own, so that a test checks which
// screen the menu asked for, whatever those screens do.
class PortraitMenuTest : public ::testing::Test {
  protected:
    static constexpr const char* kMenu = "MainMenuPortrait2.0";
    static constexpr const char* kLevelPanel = "Canvas/LevelPanel";
    static constexpr const char* kThemePanel = "Canvas/ThemePanel";
    static constexpr const char* kTypePanel = "Canvas/ActivityTypePanel";
    static constexpr const char* kActivityPanel = "Canvas/ActivityPanel";
    static constexpr const char* kNamePanel = "Canvas/NamePanel";
    static constexpr const char* kButtons = "Canvas/ActivityPanel/List/Content/Buttons";
    // A panel change: the old panel fades out while the new one waits 0.5 s and fades in over
    // 0.5 s; a few frames more for the last opacity step.
    static constexpr int kPanelChangeFrames = 64;

    static std::filesystem::path WriteStandIns(const std::filesystem::path& folder) {
        for (const char* name : {"L1T3", "L1T1C", "MainMenuPortrait"})
            std::ofstream(folder / (std::string(name) + ".json"))
                << R"({ "objects": [ { "name": "StandIn" } ] })";
        return folder;
    }

    // The splash's services, then the menu at once (the splash's own run is tested on its own).
    void OpenMenu() {
        ASSERT_TRUE(m_screen.Load("SplashScreen"));
        ASSERT_TRUE(m_screen.Load(kMenu));
        // The opening cover fades away.
        m_screen.Step(kPanelChangeFrames);
    }
    // Ends the run as the app's shutdown does (every screen and service torn down) and starts the
    // next one on the same preference store, from the first screen to the running menu.
    void Restart() {
        m_screen.runtime().screens().Clear();
        ASSERT_TRUE(m_screen.LoadFirst());
        ASSERT_TRUE(
            m_screen.StepUntil([&] { return m_screen.ScreenName() == kMenu; }, 600, "the portrait menu"));
        m_screen.Step(kPanelChangeFrames);
    }

    MainMenu2& Menu() {
        MainMenu2* menu = m_screen.Get<MainMenu2>("Menu");
        EXPECT_NE(menu, nullptr);
        return *menu;
    }
    bool Shown(const std::string& path) {
        platform::Object* object = m_screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    // Presses the widget and lets the panel change run to its end.
    ::testing::AssertionResult PressAndSettle(const std::string& path) {
        ::testing::AssertionResult pressed = m_screen.Press(path);
        m_screen.Step(kPanelChangeFrames);
        return pressed;
    }
    void PressBackKey() {
        m_screen.window()->QueueBack();
        m_screen.Step();
    }
    // The activity button at `index` (its object is named by the number it shows, index + 1).
    std::string ActivityButton(int index) {
        return std::string(kButtons) + "/Activity" + std::to_string(index + 1);
    }
    int StoredInt(const char* key) { return m_screen.Preferences()->GetInt(key, -1); }
    void SaveScreenshot(const std::string& what) {
        const auto folder = std::filesystem::path(TILEBOOK_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(m_screen.SaveScreenshot(folder / ("MainMenuPortrait2.0-" + what + ".png")));
    }

    testing::TempFolder m_standIns{"tilebook-menu-stand-ins"};
    testing::ScreenHarness m_screen{{.sceneFolders = {WriteStandIns(m_standIns.path())}}};
};

}  // namespace tilebook
