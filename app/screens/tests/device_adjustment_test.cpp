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

testing::ScreenHarnessOptions Landscape(bool boardInView) {
    testing::ScreenHarnessOptions options;
    options.width = 960;
    options.height = 540;
    options.table.showBoard = boardInView;
    return options;
}

class DeviceAdjustmentTest : public ::testing::Test {
  protected:
    explicit DeviceAdjustmentTest(bool boardInView = true) : screen(Landscape(boardInView)) {}
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" /
                               (std::string(kScreen) + ".json")))
            << "build the content first (target tilebook_content)";
        ASSERT_TRUE(screen.Load(kScreen));
    }

    bool Shown(const char* path) {
        platform::Object* object = screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    int AdjustmentSounds() {
        const auto clips = screen.Audio().PlayedClips();
        return static_cast<int>(std::count(clips.begin(), clips.end(), "success.wav"));
    }
    bool BoardFound() { return Shown("Canvas/Ready") && !Shown("Canvas/Instructions"); }
    bool BoardMissing() { return Shown("Canvas/Instructions") && !Shown("Canvas/Ready"); }
    void ShowBoard(bool shown) {
        ASSERT_NE(screen.Table(), nullptr) << "the screen's camera is the virtual table";
        screen.Table()->Scene().showBoard = shown;
    }

    testing::ScreenHarness screen;
};

class DeviceAdjustmentWithoutBoardTest : public DeviceAdjustmentTest {
  protected:
    DeviceAdjustmentWithoutBoardTest() : DeviceAdjustmentTest(false) {}
};

TEST_F(DeviceAdjustmentTest, TheSoundPlaysEachTimeTheBoardIsFoundAnew) {
    EXPECT_TRUE(BoardMissing()) << "the instructions show until this screen's camera finds the board";
    ASSERT_TRUE(screen.StepUntil([&] { return BoardFound(); }, kSettleFrames, "the board found"));
    EXPECT_EQ(AdjustmentSounds(), 1);
    EXPECT_TRUE(screen.Table()->LastTruth().boardInView);
    screen.Step(30);
    EXPECT_EQ(AdjustmentSounds(), 1) << "once while the board stays in view";

    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(screen.SaveScreenshot(folder / "DeviceAdjustmentLandscape-board-found.png"));

    ShowBoard(false);
    ASSERT_TRUE(screen.StepUntil([&] { return BoardMissing(); }, kSettleFrames, "the board lost"));
    EXPECT_FALSE(Orvo::OpenCV::TemplateRecognizer::isDeviceAdjustedProperly);
    EXPECT_EQ(AdjustmentSounds(), 1);

    ShowBoard(true);
    ASSERT_TRUE(screen.StepUntil([&] { return BoardFound(); }, kSettleFrames, "the board found again"));
    EXPECT_EQ(AdjustmentSounds(), 2);
}

TEST_F(DeviceAdjustmentTest, NextOpensTheLandscapeMenu) {
    ASSERT_TRUE(screen.StepUntil([&] { return BoardFound(); }, kSettleFrames, "the board found"));
    ASSERT_TRUE(screen.Press("Canvas/Ready/Next"));
    screen.Step();
    EXPECT_EQ(screen.ScreenName(), "MainMenuLandscape");
}

TEST_F(DeviceAdjustmentWithoutBoardTest, SkipTakesThreePresses) {
    screen.Step(kSettleFrames);
    ASSERT_TRUE(BoardMissing());
    EXPECT_EQ(AdjustmentSounds(), 0);
    auto* cameraView = screen.Get<platform::RawImage>("Canvas/CameraFrame/CameraView");
    ASSERT_NE(cameraView, nullptr);
    ASSERT_NE(cameraView->GetTexture(), nullptr) << "the camera's picture shows while no board is found";
    EXPECT_EQ(cameraView->GetTexture()->Width(), 640);
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(screen.SaveScreenshot(folder / "DeviceAdjustmentLandscape-no-board.png"));
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(screen.Press("Canvas/Instructions/Skip"));
        screen.Step();
        EXPECT_EQ(screen.ScreenName(), kScreen) << "after press " << press;
    }
    ASSERT_TRUE(screen.Press("Canvas/Instructions/Skip"));
    screen.Step();
    EXPECT_EQ(screen.ScreenName(), "MainMenuLandscape");
}

TEST_F(DeviceAdjustmentWithoutBoardTest, TheOtherSkipAndTheBackKeyLeaveAtOnce) {
    struct Case {
        const char* what;
        bool backKey;
        const char* expected;
    };
    for (const Case c : {Case{"the one-press skip", false, "MainMenuLandscape"},
                         Case{"the back key", true, "MainMenuPortrait"}}) {
        ASSERT_TRUE(screen.Load(kScreen));
        screen.Step(10);
        if (c.backKey) {
            ASSERT_NE(screen.window(), nullptr);
            screen.window()->QueueBack();
            screen.Step();
        } else {
            ASSERT_TRUE(screen.Press("Canvas/Later"));
        }
        screen.Step();
        EXPECT_EQ(screen.ScreenName(), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tilebook
