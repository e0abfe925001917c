/*
 * Runs the classic menu through a screen harness, once as the portrait screen and once as the
 * landscape one; the test parameter is the screen's name. SetUp loads that screen, and the tests
 * press objects by path, step frames and read back opacities, the screen's name, stored
 * preferences and played sounds. A pop-up's fade takes 0.5 s, so tests that need it finished step
 * 40 frames. Where a button leads to another screen, the expected result depends on whether that
 * screen's file is among the scene folders.
 */
#include "app/game_state_manager.h"
#include "app/screens/main_menu.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "platform/widgets/opacity_group.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tilebook {
namespace {

namespace fs = std::filesystem;

// The length of one frame in seconds, used to turn counted steps into time.
constexpr float kStep = 1.0f / 60.0f;

// Only the landscape menu asks for a size of its own; another name keeps the harness's default
// window.
testing::ScreenHarnessOptions Window(const std::string& screen) {
    testing::ScreenHarnessOptions options;
    if (screen == "MainMenuLandscape") {
        options.width = 960;
        options.height = 540;
    }
    return options;
}

class ClassicMenuTest : public ::testing::TestWithParam<std::string> {
  protected:
    ClassicMenuTest() : m_screen(Window(GetParam())) {}
    void SetUp() override { ASSERT_TRUE(m_screen.Load(GetParam())); }

    // False both for a hidden object and for a path that finds nothing.
    bool Shown(const std::string& path) {
        platform::Object* object = m_screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    // A result of -1 means that no opacity group was found, as opposed to 0 for a fully
    // transparent one.
    float Alpha(const std::string& path) {
        auto* group = m_screen.Get<platform::OpacityGroup>(path);
        return group ? group->alpha : -1.0f;
    }

    testing::ScreenHarness m_screen;
};

TEST_P(ClassicMenuTest, APopUpAndTheGlassFadeInAndOutTogether) {
    EXPECT_FALSE(Shown("Canvas/Glass"));
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(Shown("Canvas/PopUp" + std::to_string(i))) << i;

    // The third card opens the third pop-up (index 2).
    ASSERT_TRUE(m_screen.Press("Canvas/Shapes"));
    EXPECT_TRUE(Shown("Canvas/Glass"));
    EXPECT_TRUE(Shown("Canvas/PopUp3"));
    EXPECT_FALSE(Shown("Canvas/PopUp2"));
    std::vector<float> seen{Alpha("Canvas/PopUp3")};
    // The cap of 60 entries ends the loop when the fade never reaches 1; the length check below
    // then fails instead of the test hanging.
    while (Alpha("Canvas/PopUp3") < 1.0f && seen.size() < 60) {
        m_screen.Step();
        EXPECT_FLOAT_EQ(Alpha("Canvas/Glass"), Alpha("Canvas/PopUp3")) << "frame " << seen.size();
        seen.push_back(Alpha("Canvas/PopUp3"));
    }
    EXPECT_LT(seen.front(), 0.05f);
    for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_GT(seen[k], seen[k - 1]) << "frame " << k;
    // 0.5 s at 1/60 s a frame: thirty steps of 1/30 up to t = 0.5, then 1.
    EXPECT_NEAR(static_cast<float>(seen.size() - 1) * kStep, 0.5f, 2.5f * kStep);
    // Entry 0 is read straight after the press, so entry 15 is fifteen steps of 1/30 later: 15/30
    // = 0.5.
    EXPECT_NEAR(seen[15], 0.5f, 0.05f);

    ASSERT_TRUE(m_screen.Press("Canvas/PopUp3/Close"));
    EXPECT_LT(Alpha("Canvas/PopUp3"), 1.0f);
    int frames = 0;
    while (Shown("Canvas/PopUp3") && frames < 60) {
        EXPECT_FLOAT_EQ(Alpha("Canvas/Glass"), Alpha("Canvas/PopUp3")) << "frame " << frames;
        // The press itself already takes up part of the fade, about two frames of it, so the
        // halfway point comes at 13 counted frames: (13 + 2) / 30 = 0.5.
        if (frames == 13) {
            EXPECT_NEAR(Alpha("Canvas/PopUp3"), 0.5f, 0.05f);
        }
        m_screen.Step();
        ++frames;
    }
    // The same two frames are added here: 28 counted steps plus 2 make the 30 frames of 0.5 s, and
    // three frames either way are accepted.
    EXPECT_NEAR((frames + 2) * kStep, 0.5f, 3.0f * kStep) << "both hidden at the end of the fade";
    EXPECT_FALSE(Shown("Canvas/Glass"));
    EXPECT_FALSE(Shown("Canvas/PopUp3"));
}

// Each game button of each pop-up goes to its game through the game state. A game that is not
// built yet leaves the menu running with its pop-up open.
TEST_P(ClassicMenuTest, ThePopUpButtonsOpenTheirGamesOrLeaveTheMenuRunning) {
    // The card's name and the number of the pop-up it opens, the button's number inside that
    // pop-up (from 1), and the screen it leads to.
    struct Case {
        const char* card;
        int popUp;
        int button;
        const char* expected;
    };
    const Case cases[] = {
        {"Numbers", 1, 1, "NumbersGamePortrait"},
        {"Numbers", 1, 2, "AdditionGamePortrait"},
        {"Letters", 2, 1, "LetterRecognisationGamePortrait"},
        {"Letters", 2, 2, "SpellingGamePortrait"},
        {"Shapes", 3, 1, "ShapeRecognisationGamePortrait"},
        {"Shapes", 3, 2, "ShapeIdentificationGamePortrait"},
        {"Colours", 4, 1, "ColorRecognisationGamePortrait"},
        {"Colours", 4, 2, "PrototypeGamesMenu"},
        {"GrownUps", 5, 1, "SignUpScreenPortrait"},
        {"GrownUps", 5, 2, "DeviceAdjustmentLandscape"},
        {"GrownUps", 5, 3, "InstructionScreenPortrait"},
        {"GrownUps", 5, 4, "DebugSettingsPortrait"},
    };
    for (const Case& c : cases) {
        const std::string popUp = "Canvas/PopUp" + std::to_string(c.popUp);
        // Loaded afresh for each case, because the case before may have left the menu or left its
        // pop-up open.
        ASSERT_TRUE(m_screen.Load(GetParam()));
        ASSERT_TRUE(m_screen.Press(std::string("Canvas/") + c.card)) << c.expected;
        m_screen.Step(40);
        ASSERT_TRUE(m_screen.Press(popUp + "/Game" + std::to_string(c.button))) << c.expected;
        m_screen.Step();
        // The folders are searched at run time, so a case changes from "the menu stays" to "the
        // game opens" as soon as the game's scene file is there.
        bool exists = false;
        for (const fs::path& folder : m_screen.runtime().screens().SceneFolders())
            exists = exists || fs::exists(folder / (std::string(c.expected) + ".json"));
        if (exists) {
            EXPECT_EQ(m_screen.ScreenName(), c.expected);
        } else {
            EXPECT_EQ(m_screen.ScreenName(), GetParam()) << c.expected << " is not built: the menu stays";
            EXPECT_TRUE(Shown(popUp)) << c.expected;
        }
    }
}

TEST_P(ClassicMenuTest, AScreenThatCannotBeLoadedLeavesTheMenuRunning) {
    platform::LogCapture log;
    Orvo::GameStateManager* gameState = Orvo::GameStateManager::GetInstance();
    ASSERT_NE(gameState, nullptr);
    // Goes to the game state directly, with a name that no button uses. The log capture above has
    // to exist before this call to catch the message.
    gameState->LoadScene("NoSuchGamePortrait");
    m_screen.Step();
    EXPECT_EQ(m_screen.ScreenName(), GetParam());
    EXPECT_TRUE(log.Contains("NoSuchGamePortrait"));
    ASSERT_TRUE(m_screen.Press("Canvas/Numbers"));
    EXPECT_TRUE(Shown("Canvas/PopUp1")) << "the menu still answers";
}

TEST_P(ClassicMenuTest, BackToTheBooksStoresTheReturnAndPlaysTheButtonSound) {
    // Emptied first, so that the list compared below holds only what the press played.
    m_screen.Audio().ClearHistory();
    ASSERT_TRUE(m_screen.Press("Canvas/Back"));
    m_screen.Step();
    // The portrait menu reads this marker to skip its name entry.
    EXPECT_EQ(m_screen.Preferences()->GetInt("Zorbi1Back", 0), 1);
    EXPECT_EQ(m_screen.Audio().PlayedClips(), std::vector<std::string>{"click.wav"});
    bool exists = false;
    for (const fs::path& folder : m_screen.runtime().screens().SceneFolders())
        exists = exists || fs::exists(folder / "MainMenuPortrait2.0.json");
    EXPECT_EQ(m_screen.ScreenName(), exists ? "MainMenuPortrait2.0" : GetParam());
}

TEST_P(ClassicMenuTest, TheBackKeyQuitsTheAppWithTheReturnMarkerCleared) {
    // Stored as 1 beforehand, so the 0 found at the end must have been written on the way out.
    ASSERT_TRUE(m_screen.Preferences()->SetInt("BackClicked", 1).ok());
    ASSERT_NE(m_screen.window(), nullptr);
    m_screen.window()->QueueBack();
    m_screen.Step();
    EXPECT_TRUE(m_screen.runtime().QuitRequested());
    // What a next start finds on disk.
    auto reopened = platform::PreferenceStore::Open(m_screen.DataFolder() / platform::kPreferenceFileName);
    ASSERT_TRUE(reopened.ok()) << reopened.status().message();
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(reopened.value()->GetInt("BackClicked", -1), 0);
}

// Saves three pictures for each orientation: the cards, the first pop-up and the grown-ups'
// pop-up. Only the saving is checked, not what the pictures show. The screen's name begins the
// file name, so the two orientations don't overwrite each other.
TEST_P(ClassicMenuTest, LooksReadyWithAPopUpOpen) {
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / (GetParam() + "-cards.png")));
    ASSERT_TRUE(m_screen.Press("Canvas/Numbers"));
    m_screen.Step(40);
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / (GetParam() + "-popup.png")));
    ASSERT_TRUE(m_screen.Press("Canvas/PopUp1/Close"));
    m_screen.Step(40);
    ASSERT_TRUE(m_screen.Press("Canvas/GrownUps"));
    m_screen.Step(40);
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / (GetParam() + "-grown-ups.png")));
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, ClassicMenuTest,
                         ::testing::Values("MainMenuPortrait", "MainMenuLandscape"));

}  // namespace
}  // namespace tilebook
