/*
 * Exercises the screen harness on a small scene that the fixture writes to a temporary folder and
 * hands over as a scene folder. The tests load it by name, act on widgets by path, and compare
 * label text, frame counts, pixels or the wording of failures. Two tests build harnesses of their
 * own: one to lay a piece on the virtual table beforehand, the other to watch process-wide
 * settings being changed and put back.
 */
#include "testing/screen_harness.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/preference_store.h"
#include "platform/widgets/asset_paths.h"
#include "sim/virtual_table.h"
#include "sim/virtual_table_source.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tilebook::testing {
namespace {

namespace fs = std::filesystem;

// A small screen of the harness's own: a red backdrop, a label, a button that writes the label,
// a hidden button, a button under another one, and a camera.
constexpr const char* kScene = R"({ "objects": [
  { "name": "Camera", "components": [ { "type": "CameraFrameHelper", "fields": {} } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas", "fields": { "referenceSize": [1080, 1920] } } ],
    "children": [
      { "name": "Backdrop",
        "layout": { "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5], "position": [0, 0], "size": [0, 0] },
        "components": [ { "type": "Image", "fields": { "color": "#ff0000" } } ] },
      { "name": "Label",
        "layout": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "position": [100, 100], "size": [600, 120] },
        "components": [ { "type": "Text", "fields": { "text": "ready" } } ] },
      { "name": "Go",
        "layout": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "position": [100, 400], "size": [300, 200] },
        "components": [ { "type": "Image", "fields": {} },
                        { "type": "Button", "fields": { "onClick": [
                          { "target": "Canvas/Label", "call": "Text.SetText", "argument": "pressed" } ] } } ] },
      { "name": "Hidden", "active": false,
        "layout": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "position": [100, 800], "size": [300, 200] },
        "components": [ { "type": "Button", "fields": { "onClick": [
                          { "target": "Canvas/Label", "call": "Text.SetText", "argument": "hidden" } ] } } ] },
      { "name": "Under",
        "layout": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "position": [600, 800], "size": [300, 200] },
        "components": [ { "type": "Button", "fields": { "onClick": [
                          { "target": "Canvas/Label", "call": "Text.SetText", "argument": "under" } ] } } ] },
      { "name": "Over",
        "layout": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "position": [550, 750], "size": [400, 300] },
        "components": [ { "type": "Button", "fields": {} } ] }
    ] }
] })";

// Gives each test a fresh scene folder and a harness that searches it. The member order matters:
// scenes is built first because the initializer of screen writes the scene file into it, and it is
// destroyed last, after the harness that uses it.
class ScreenHarnessTest : public ::testing::Test {
  protected:
    static fs::path WriteScenes(const fs::path& folder) {
        // The file's stem is the name that Load takes. The temporary stream closes at the end of
        // this statement, so the scene is fully on disk before the harness gets the folder.
        std::ofstream(folder / "Harness.json") << kScene;
        return folder;
    }

    TempFolder scenes{"tilebook-harness-scenes"};
    ScreenHarness screen{{.sceneFolders = {WriteScenes(scenes.path())}}};
};

// Only the onClick of Go writes "pressed", so reading it back from the label shows that the
// pointer events reached that button and its call ran.
TEST_F(ScreenHarnessTest, APressGoesThroughHitTestingAndTheLabelIsReadByPath) {
    ASSERT_TRUE(screen.Load("Harness"));
    EXPECT_EQ(screen.Text("Canvas/Label"), "ready");
    const int before = screen.FramesRun();
    ASSERT_TRUE(screen.Press("Canvas/Go"));
    EXPECT_EQ(screen.FramesRun(), before + 2) << "a press and a release, one frame each";
    EXPECT_EQ(screen.Text("Canvas/Label"), "pressed");
}

TEST_F(ScreenHarnessTest, APressThatWouldNotLandFailsWithoutPressing) {
    ASSERT_TRUE(screen.Load("Harness"));
    struct Case {
        std::string path;
        std::string reason;
    };
    // One case for each way a press can be refused. Over spans 550 to 950 by 750 to 1050 and so
    // covers all of Under, at 600 to 900 by 800 to 1000; Hidden is inactive; Label has a Text but
    // no Button; Missing is not in the scene.
    const std::vector<Case> cases{
        {"Canvas/Under", "would land on 'Canvas/Over'"},
        {"Canvas/Hidden", "is hidden"},
        {"Canvas/Label", "takes no presses"},
        {"Canvas/Missing", "no object 'Canvas/Missing'"},
    };
    for (const Case& c : cases) {
        const ::testing::AssertionResult pressed = screen.Press(c.path);
        EXPECT_FALSE(pressed) << c.path;
        EXPECT_NE(std::string(pressed.message()).find(c.reason), std::string::npos)
            << c.path << ": " << pressed.message();
        EXPECT_NE(std::string(pressed.message()).find("screen 'Harness'"), std::string::npos)
            << c.path << ": " << pressed.message();
    }
    // Under and Hidden would each write a text of their own, so a press that slipped through would
    // show here.
    EXPECT_EQ(screen.Text("Canvas/Label"), "ready") << "none of them was pressed";
}

TEST_F(ScreenHarnessTest, LookupsThatFailNameThePathAndTheScreen) {
    ASSERT_TRUE(screen.Load("Harness"));
    // The macro catches the failure and passes only if there is exactly one, non-fatal and
    // containing the text, so the expected failures do not fail this test. The bracket is left
    // open because more may follow the screen's name.
    EXPECT_NONFATAL_FAILURE(screen.Find("Canvas/Nothing"), "no object 'Canvas/Nothing' (screen 'Harness'");
    EXPECT_NONFATAL_FAILURE(screen.Text("Canvas/Go"), "'Canvas/Go' has no Text or TextEntry");
    EXPECT_NONFATAL_FAILURE(screen.Get<platform::CameraFrameHelper>("Canvas/Label"),
                            "'Canvas/Label' has no component of the type asked for");
}

TEST_F(ScreenHarnessTest, StepUntilStopsAsSoonAsThePredicateHoldsAndSaysWhatItWaitedFor) {
    ASSERT_TRUE(screen.Load("Harness"));
    const int start = screen.FramesRun();
    // The limit of 20 is well above the 7 frames needed, so the exact count below shows that the
    // predicate ended the run and not the limit.
    EXPECT_TRUE(screen.StepUntil([&] { return screen.FramesRun() >= start + 7; }, 20, "seven frames on"));
    EXPECT_EQ(screen.FramesRun(), start + 7);
    EXPECT_TRUE(screen.StepUntil([] { return true; }, 20, "already there"));
    EXPECT_EQ(screen.FramesRun(), start + 7) << "nothing runs when the predicate holds";

    const ::testing::AssertionResult never = screen.StepUntil([] { return false; }, 5, "the sky falling");
    EXPECT_FALSE(never);
    // The 7 frames from the first wait plus the 5 allowed here; the wait in between ran none.
    EXPECT_EQ(screen.FramesRun(), start + 12) << "the frame limit is kept";
    EXPECT_NE(std::string(never.message()).find("still not the sky falling after 5 frames"),
              std::string::npos)
        << never.message();
    EXPECT_NE(std::string(never.message()).find("screen 'Harness'"), std::string::npos) << never.message();
}

TEST_F(ScreenHarnessTest, AScreenThatIsNotThereFailsToLoadAndNamesIt) {
    const ::testing::AssertionResult loaded = screen.Load("NoSuchScreen");
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::string(loaded.message()).find("NoSuchScreen"), std::string::npos) << loaded.message();
}

TEST_F(ScreenHarnessTest, TheScreenshotShowsTheDrawnScreenAndIsWrittenAsPng) {
    ASSERT_TRUE(screen.Load("Harness"));
    // Hidden is not drawn and no other button or label overlaps its place, so the pixel at its
    // centre shows the bare backdrop.
    const platform::Vec2 backdrop = screen.WindowCentre("Canvas/Hidden");
    EXPECT_EQ(screen.Pixel(backdrop), cv::Vec4b(255, 0, 0, 255)) << "the red backdrop, RGBA";
    const cv::Mat shot = screen.Screenshot();
    // The fixture leaves the window size at the default of 540 by 960; columns are the width and
    // rows the height.
    ASSERT_EQ(shot.cols, 540);
    ASSERT_EQ(shot.rows, 960);

    const fs::path file = screen.DataFolder() / "shot.png";
    ASSERT_TRUE(screen.SaveScreenshot(file));
    cv::Mat read = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(read.empty()) << file;
    ASSERT_EQ(read.size(), shot.size());
    // The PNG is opaque whatever alpha the drawing left; its colours are the drawn frame's.
    cv::Mat readRgb, shotRgb;
    // imread delivers blue first and the screenshot has red first, so both are brought to RGB
    // before they are compared.
    cv::cvtColor(read, readRgb, read.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
    cv::cvtColor(shot, shotRgb, cv::COLOR_RGBA2RGB);
    // The infinity norm is the largest difference in any channel of any pixel, so zero means that
    // the colours are identical.
    EXPECT_EQ(cv::norm(readRgb, shotRgb, cv::NORM_INF), 0.0) << "the PNG holds the drawn frame";
    // The parent folders do not exist, and saving has to report that as a failure.
    EXPECT_FALSE(screen.SaveScreenshot(screen.DataFolder() / "no" / "such" / "folder" / "shot.png"));
}

TEST_F(ScreenHarnessTest, TheCameraIsTheVirtualTableWithTheScenesPiecesWhichATestMoves) {
    sim::Piece tile;
    tile.kind = sim::PieceKind::Tile;
    tile.value = 4;
    tile.size = {40.0f, 40.0f};
    tile.picture = cv::Mat(64, 64, CV_8UC4, cv::Scalar(20, 20, 20, 255));
    // The table has to be set before the harness is built, so the fixture's own screen cannot
    // serve here. The scene file is already in the folder, written while the fixture was set up.
    ScreenHarnessOptions options{.sceneFolders = {scenes.path()}};
    // The checks below reach this tile as index 0, both in the scene and among the tiles of the
    // truth.
    options.table.pieces.push_back(tile);
    ScreenHarness own(options);
    ASSERT_TRUE(own.Load("Harness"));
    // A recognizer opens its camera when it starts; this screen has none, so the test does.
    auto* camera = own.Get<platform::CameraFrameHelper>("Camera");
    ASSERT_NE(camera, nullptr);
    camera->Initialize();
    // Table() is null until the camera has opened, so the predicate tests it before asking for the
    // frame count.
    ASSERT_TRUE(own.StepUntil([&] { return own.Table() && own.Table()->FramesRendered() > 0; }, 30,
                              "a frame from the virtual table"));
    const sim::PieceTruth* seen = own.Table()->LastTruth().All(sim::PieceKind::Tile).at(0);
    EXPECT_EQ(seen->value, 4);
    EXPECT_NEAR(seen->centre.x, 320.0f, 1.0f) << "the board's centre is the frame's";

    own.Table()->Scene().pieces.at(0).centre = {50.0f, 0.0f};
    // Read after the piece is moved, so waiting for a higher count makes sure that LastTruth
    // describes a frame rendered with the new position.
    const std::int64_t rendered = own.Table()->FramesRendered();
    ASSERT_TRUE(own.StepUntil([&] { return own.Table()->FramesRendered() > rendered; }, 30, "another frame"));
    // The tile started within a pixel of 320, so passing 360 takes a shift of about 40 pixels, far
    // more than the tolerance above.
    EXPECT_GT(own.Table()->LastTruth().All(sim::PieceKind::Tile).at(0)->centre.x, 360.0f) << "moved right";
}

// Each harness starts with a store of its own and leaves the process as it found it.
TEST(ScreenHarness, StartsAfreshAndPutsBackWhatItChanged) {
    // Recognisable values are set before any harness exists, so that the checks at the end can
    // tell restored settings from defaults.
    platform::CameraFrameHelper::SetDefaultSource("3");
    platform::SetAssetRoots({"/somewhere"});
    // Declared outside the block because the folder's path is needed after its harness is gone.
    fs::path firstFolder;
    {
        ScreenHarness first;
        firstFolder = first.DataFolder();
        ASSERT_NE(first.Preferences(), nullptr);
        // Leaves a mark in the first store; the second harness must not find it.
        ASSERT_TRUE(first.Preferences()->SetInt("Touched", 1).ok());
        EXPECT_EQ(platform::CameraFrameHelper::DefaultSource(), "virtual");
        EXPECT_EQ(platform::AssetRoots().back(), fs::path(TILEBOOK_SOURCE_DIR) / "content")
            << "the hand-written content is searched last";
    }
    // The block has ended, so the harness has been destroyed and its temporary folder removed with
    // it.
    EXPECT_FALSE(fs::exists(firstFolder)) << "the data folder goes with the harness";
    {
        ScreenHarness second;
        EXPECT_NE(second.DataFolder(), firstFolder);
        ASSERT_NE(second.Preferences(), nullptr);
        EXPECT_FALSE(second.Preferences()->HasKey("Touched"));
    }
    EXPECT_EQ(platform::CameraFrameHelper::DefaultSource(), "3");
    EXPECT_EQ(platform::AssetRoots(), std::vector<fs::path>{"/somewhere"});
    // These settings belong to the process, so without this reset the values chosen above would
    // carry over into later tests.
    platform::CameraFrameHelper::SetDefaultSource("");
    platform::SetAssetRoots({});
}

}  // namespace
}  // namespace tilebook::testing
