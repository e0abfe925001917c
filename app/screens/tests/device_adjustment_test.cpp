/*
 * Drives the device-adjustment screen with a virtual table as its camera, so that a test can put
 * the board in view or take it away while the screen runs. The harness options set whether the
 * board is there at the start, ShowBoard changes it later, and the tests then step frames until
 * the recognizer's result shows in the panels. They check the switch between instructions and
 * ready panel, the sound at each finding, and the ways out of the screen: next, two kinds of skip
 * and the back key.
 */
#include "app/screens/device_adjustment_controller.h"
#include "platform/object.h"
#include "platform/render/window.h"
#include "platform/widgets/raw_image.h"
#include "recognition/template_recognizer.h"
#include "sim/virtual_table_source.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tilebook {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScreen = "DeviceAdjustmentLandscape";
// Frames enough for the camera to open and the recognizer to analyse a few frames.
constexpr int kSettleFrames = 120;

// The board's presence is part of the options because the harness is built from them before the
// screen is loaded.
testing::ScreenHarnessOptions Landscape(bool boardInView) {
    testing::ScreenHarnessOptions options;
    options.width = 960;
    options.height = 540;
    options.table.showBoard = boardInView;
    return options;
}

class DeviceAdjustmentTest : public ::testing::Test {
  protected:
    explicit DeviceAdjustmentTest(bool boardInView = true) : m_screen(Landscape(boardInView)) {}
    void SetUp() override {
        // A missing scene file stops the test here with a hint about the build target, rather than
        // as a failed load.
        ASSERT_TRUE(fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" /
                               (std::string(kScreen) + ".json")))
            << "build the content first (target tilebook_content)";
        ASSERT_TRUE(m_screen.Load(kScreen));
    }

    bool Shown(const char* path) {
        platform::Object* object = m_screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    // Counts over the whole history, which these tests don't clear, so the number only grows
    // during a test.
    int AdjustmentSounds() {
        const auto clips = m_screen.Audio().PlayedClips();
        return static_cast<int>(std::count(clips.begin(), clips.end(), "success.wav"));
    }
    // This and BoardMissing each need one panel shown and the other hidden. With both or neither
    // on the screen the two are false, so a half-done switch counts as no result.
    bool BoardFound() { return Shown("Canvas/Ready") && !Shown("Canvas/Instructions"); }
    bool BoardMissing() { return Shown("Canvas/Instructions") && !Shown("Canvas/Ready"); }
    // Changes the scene only; the panels follow once the recognizer has analysed later frames, so
    // callers step afterwards.
    void ShowBoard(bool shown) {
        ASSERT_NE(m_screen.Table(), nullptr) << "the screen's camera is the virtual table";
        m_screen.Table()->Scene().showBoard = shown;
    }

    testing::ScreenHarness m_screen;
};

// TEST_F builds its fixture without arguments, so starting with no board takes a class of its own.
class DeviceAdjustmentWithoutBoardTest : public DeviceAdjustmentTest {
  protected:
    DeviceAdjustmentWithoutBoardTest() : DeviceAdjustmentTest(false) {}
};

TEST_F(DeviceAdjustmentTest, TheSoundPlaysEachTimeTheBoardIsFoundAnew) {
    EXPECT_TRUE(BoardMissing()) << "the instructions show until this screen's camera finds the board";
    ASSERT_TRUE(m_screen.StepUntil([&] { return BoardFound(); }, kSettleFrames, "the board found"));
    EXPECT_EQ(AdjustmentSounds(), 1);
    EXPECT_TRUE(m_screen.Table()->LastTruth().boardInView);
    // Thirty more frames with the board in view must not add a sound; only losing it and finding
    // it again does, as the second half of the test shows.
    m_screen.Step(30);
    EXPECT_EQ(AdjustmentSounds(), 1) << "once while the board stays in view";

    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / "DeviceAdjustmentLandscape-board-found.png"));

    ShowBoard(false);
    ASSERT_TRUE(m_screen.StepUntil([&] { return BoardMissing(); }, kSettleFrames, "the board lost"));
    // The recognizer's shared flag has to fall together with the panels.
    EXPECT_FALSE(Orvo::OpenCV::TemplateRecognizer::isDeviceAdjustedProperly);
    EXPECT_EQ(AdjustmentSounds(), 1);

    ShowBoard(true);
    ASSERT_TRUE(m_screen.StepUntil([&] { return BoardFound(); }, kSettleFrames, "the board found again"));
    EXPECT_EQ(AdjustmentSounds(), 2);
}

TEST_F(DeviceAdjustmentTest, NextOpensTheLandscapeMenu) {
    ASSERT_TRUE(m_screen.StepUntil([&] { return BoardFound(); }, kSettleFrames, "the board found"));
    ASSERT_TRUE(m_screen.Press("Canvas/Ready/Next"));
    m_screen.Step();
    EXPECT_EQ(m_screen.ScreenName(), "MainMenuLandscape");
}

TEST_F(DeviceAdjustmentWithoutBoardTest, SkipTakesThreePresses) {
    // A fixed number of frames, since nothing is expected to change: the board had as long to be
    // found as in the other tests.
    m_screen.Step(kSettleFrames);
    ASSERT_TRUE(BoardMissing());
    EXPECT_EQ(AdjustmentSounds(), 0);
    auto* cameraView = m_screen.Get<platform::RawImage>("Canvas/CameraFrame/CameraView");
    ASSERT_NE(cameraView, nullptr);
    ASSERT_NE(cameraView->GetTexture(), nullptr) << "the camera's picture shows while no board is found";
    EXPECT_EQ(cameraView->GetTexture()->Width(), 640);
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / "DeviceAdjustmentLandscape-no-board.png"));
    // Presses one and two must leave the screen open, and the third, after the loop, leaves it. A
    // step follows each press so that a screen change would have taken place before the name is
    // read.
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(m_screen.Press("Canvas/Instructions/Skip"));
        m_screen.Step();
        EXPECT_EQ(m_screen.ScreenName(), kScreen) << "after press " << press;
    }
    ASSERT_TRUE(m_screen.Press("Canvas/Instructions/Skip"));
    m_screen.Step();
    EXPECT_EQ(m_screen.ScreenName(), "MainMenuLandscape");
}

TEST_F(DeviceAdjustmentWithoutBoardTest, TheOtherSkipAndTheBackKeyLeaveAtOnce) {
    struct Case {
        const char* what;
        bool backKey;
        const char* expected;
    };
    for (const Case c : {Case{"the one-press skip", false, "MainMenuLandscape"},
                         Case{"the back key", true, "MainMenuPortrait"}}) {
        // Loaded again because the first case ends on another screen.
        ASSERT_TRUE(m_screen.Load(kScreen));
        m_screen.Step(10);
        // The key is only queued here and needs a frame to be read, so this way gets two steps
        // where the press gets one.
        if (c.backKey) {
            ASSERT_NE(m_screen.window(), nullptr);
            m_screen.window()->QueueBack();
            m_screen.Step();
        } else {
            ASSERT_TRUE(m_screen.Press("Canvas/Later"));
        }
        m_screen.Step();
        EXPECT_EQ(m_screen.ScreenName(), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tilebook
