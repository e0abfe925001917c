/*
 * Checks the prototype games menu, the debug settings and the back key of both and of the sign-up
 * screen. The games are replaced by small scene files in a temporary folder, each holding a probe
 * that copies Constants::gameIndex when it is created. The probe's value therefore shows what a
 * game would find on loading, while gameIndex read afterwards shows only where it ended up. The
 * probe type has to be registered before such a scene is loaded, and the static values are put
 * back because they outlive a test.
 */
#include "app/constants.h"
#include "app/game_state_manager.h"
#include "app/screens/menu_controller.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/toggle.h"
#include "testing/screen_harness.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tilebook {
namespace {

namespace fs = std::filesystem;

// Notes the game mode that a game screen finds when its components are created.
class GameIndexProbe : public platform::Component {
  public:
    // Static because the scene loader creates the probe, and the test reads the value without
    // having to find the object. A value of -1 means that no probe has run since the last reset.
    static inline int seen = -1;

  protected:
    void OnCreate() override { seen = Constants::gameIndex; }
};

// Stand-ins for the game screens the prototype menu opens, each with the probe.
class GameScreens {
  public:
    GameScreens() {
        for (const char* name : {"ArithmeticGamePortrait", "FillInTheBlanksPortrait", "DebugNumbers"}) {
            // The stream is a temporary, so the file is written out and closed at the end of this
            // statement, before any test loads it.
            std::ofstream(m_folder.path() / (std::string(name) + ".json"))
                << R"({"objects": [{"name": "Probe", "components": [{"type": "GameIndexProbe"}]}]})";
        }
    }
    const fs::path& Path() const { return m_folder.path(); }

  private:
    testing::TempFolder m_folder{"tilebook-games-menu"};
};

testing::ScreenHarnessOptions WithGameScreens(const GameScreens& games) {
    testing::ScreenHarnessOptions options;
    options.sceneFolders = {games.Path()};
    return options;
}

class GamesMenuTest : public ::testing::Test {
  protected:
    GamesMenuTest() : m_screen(WithGameScreens(m_games)) {
        m_screen.runtime().registry().Register<GameIndexProbe>("GameIndexProbe");
    }
    // The mode is a static shared by all tests in the process.
    void TearDown() override { Constants::gameIndex = 0; }

    // Declared before the harness on purpose: members are built in this order, so the files exist
    // when the harness takes the folder's path, and they are removed only after the harness is
    // gone.
    GameScreens m_games;
    testing::ScreenHarness m_screen;
};

TEST_F(GamesMenuTest, EachGameButtonSetsTheModeBeforeItsScreenLoads) {
    struct Case {
        const char* button;
        int mode;
        const char* expected;
    };
    // The order matters for the last row: the debug button sets no mode, so it is expected to find
    // the 2 left by the Game8 row just before it.
    const Case cases[] = {
        {"Canvas/Game1", 1, "ArithmeticGamePortrait"},  {"Canvas/Game4", 4, "ArithmeticGamePortrait"},
        {"Canvas/Game5", 1, "FillInTheBlanksPortrait"}, {"Canvas/Game6", 3, "FillInTheBlanksPortrait"},
        {"Canvas/Game8", 2, "FillInTheBlanksPortrait"}, {"Canvas/Debug", 2, "DebugNumbers"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_screen.Load("PrototypeGamesMenu"));
        // Without this reset the debug row could pass on the 2 seen in the row before, even if its
        // screen never created a probe.
        GameIndexProbe::seen = -1;
        ASSERT_TRUE(m_screen.Press(c.button)) << c.button;
        m_screen.Step();
        EXPECT_EQ(m_screen.ScreenName(), c.expected) << c.button;
        EXPECT_EQ(Constants::gameIndex, c.mode) << c.button << " (the debug button keeps the mode)";
        EXPECT_EQ(GameIndexProbe::seen, c.mode) << c.button;
    }
}

TEST_F(GamesMenuTest, StartGameEnglishSetsTheModeBeforeLoading) {
    ASSERT_TRUE(m_screen.Load("PrototypeGamesMenu"));
    auto* menu = m_screen.Get<Vantor::MenuController>("Menu");
    ASSERT_NE(menu, nullptr);
    GameIndexProbe::seen = -1;
    // Called directly with a mode of 3, without a button between.
    menu->StartGameEnglish(3);
    m_screen.Step();
    EXPECT_EQ(Constants::gameIndex, 3);
    EXPECT_EQ(GameIndexProbe::seen, 3);
    EXPECT_EQ(m_screen.ScreenName(), "FillInTheBlanksPortrait");
}

TEST_F(GamesMenuTest, TheDebugSwitchShowsAndSetsThePreviewFlag) {
    // Both starting values are tried, so a toggle that ignored the flag and always opened in one
    // position would fail one of the rounds.
    for (const bool debug : {false, true}) {
        Orvo::GameStateManager::isDebuging = debug;
        ASSERT_TRUE(m_screen.Load("DebugSettingsPortrait"));
        auto* toggle = m_screen.Get<platform::widgets::Toggle>("Canvas/Switch/Toggle");
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->isOn, debug);
        ASSERT_TRUE(m_screen.Press("Canvas/Switch/Toggle"));
        EXPECT_EQ(Orvo::GameStateManager::isDebuging, !debug);
    }
    // The last round starts from true and ends on false, so the flag is set again for the tests
    // that follow.
    Orvo::GameStateManager::isDebuging = true;
}

TEST_F(GamesMenuTest, TheBackKeyLeadsToTheClassicMenu) {
    for (const char* name : {"PrototypeGamesMenu", "DebugSettingsPortrait", "SignUpScreenPortrait"}) {
        ASSERT_TRUE(m_screen.Load(name));
        ASSERT_NE(m_screen.window(), nullptr);
        m_screen.window()->QueueBack();
        m_screen.Step(2);
        EXPECT_EQ(m_screen.ScreenName(), "MainMenuPortrait") << name;
        // Back leads to another screen here, while on the classic menu itself the same key quits
        // the app.
        EXPECT_FALSE(m_screen.runtime().QuitRequested()) << name;
    }
}

TEST_F(GamesMenuTest, LooksReady) {
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    for (const char* name : {"PrototypeGamesMenu", "DebugSettingsPortrait"}) {
        ASSERT_TRUE(m_screen.Load(name));
        m_screen.Step();
        EXPECT_TRUE(m_screen.SaveScreenshot(folder / (std::string(name) + ".png")));
    }
}

}  // namespace
}  // namespace tilebook
