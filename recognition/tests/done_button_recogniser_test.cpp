/*
 * Checks that a done tile, the one of value 1, changes the screen when it is the leftmost tile and
 * not when it lies elsewhere. The DoneScreen fixture builds a small runtime with a scripted camera
 * and a next screen on disk; Feed passes one frame through it and reports whether the screen
 * changed. The sweep leaves the runtime out and puts AnalyseFrame's tile list straight into
 * IsDone. Both use the tile settings from ConfigureDone and tiles rendered by the virtual table.
 */
#include "recognizer_scenes.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/texture.h"
#include "platform/widgets/raw_image.h"
#include "recognition/done_button_recogniser.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::DoneButtonRecogniser;
using Orvo::OpenCV::Template;
using Orvo::OpenCV::TemplateList;

// The done tile is the template of value 1; the others are number tiles of other values.
void ConfigureDone(DoneButtonRecogniser& recognizer) {
    const auto settings = NumberTileSettings();
    recognizer.templateSize = settings.templateSize;
    recognizer.minColorRange = settings.minColorRange;
    recognizer.maxColorRange = settings.maxColorRange;
    recognizer.threshold = settings.threshold;
    recognizer.minAreaPerc = settings.minAreaPerc;
    recognizer.maxAreaPerc = settings.maxAreaPerc;
    recognizer.templates = NumberTemplates();
    // Has to match the name of the file NextScreen.json that SetUp writes, and the name Feed looks
    // for.
    recognizer.sceneName = "NextScreen";
}

sim::Piece Tile(int value, cv::Point2f centre, float turn) {
    sim::Piece tile;
    tile.value = value;
    // The recognizer sees the picture, while `value` is the simulator's label for the tile, so the
    // two have to be set together.
    tile.picture = PrintedTile(value);
    tile.centre = centre;
    tile.rotation = turn;
    return tile;
}

TEST(DoneButtonTests, OnlyALeftmostTileOfValueOneIsDone) {
    // The lists passed to IsDone hold pointers into this vector, which therefore has to stay in
    // place during the checks. The cases are: no tiles, value 1 first, value 1 second, and the
    // special entry for a view that is not clear.
    std::vector<Template> templates = NumberTemplates();
    EXPECT_FALSE(DoneButtonRecogniser::IsDone({}));
    EXPECT_TRUE(DoneButtonRecogniser::IsDone({&templates[1], &templates[4]}));
    EXPECT_FALSE(DoneButtonRecogniser::IsDone({&templates[4], &templates[1]}));
    EXPECT_FALSE(DoneButtonRecogniser::IsDone({&Template::ViewNotClearTemplate()}));
}

// The done-tile screen with a scripted camera: the next screen is a scene file in a temporary folder.
class DoneScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random seed and the test's name go into the folder name, so the tests of one run do
        // not share or delete each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("done_button_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "NextScreen.json") << R"({"objects": []})";
        runtime.screens().SetSceneFolders({folder});
        auto& cameraObject = runtime.CreateObject("Camera");
        // The camera alone is kept across screens, so `camera` and `frames` stay usable after a
        // change. The recognizer's object is not kept, and its pointer must not be used once the
        // next screen is active.
        runtime.KeepAcrossScreens(cameraObject);
        camera = &cameraObject.AddComponent<platform::CameraFrameHelper>();
        auto source = std::make_unique<platform::ScriptedFrameSource>();
        frames = source.get();
        camera->SetFrameSource(std::move(source));
        auto& object = runtime.CreateObject("Done");
        recognizer = &object.AddComponent<DoneButtonRecogniser>();
        still = &object.AddComponent<platform::RawImage>();
        ConfigureDone(*recognizer);
        // The recognizer's links are set before the first Step, since the camera's initialised
        // event starts it through the listener below.
        recognizer->cameraHelper = camera;
        recognizer->capturedImage = still;
        camera->onInitialized.AddListener([this] {
            if (recognizer)
                recognizer->OnCameraHelperInitialised();
        });
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    sim::TableFrame Frame(std::vector<sim::Piece> tiles) {
        sim::TableScene scene;
        NominalView({640, 480}, scene);
        scene.pieces = std::move(tiles);
        return table.Render(scene);
    }
    // Feeds one frame and waits for its analysis; false once the screen has changed.
    bool Feed(const cv::Mat& frame) {
        frames->Push(frame);
        runtime.Step();
        // This check must come before the wait: after a screen change the recognizer pointer can
        // no longer be relied on.
        if (runtime.screens().ActiveScreenName() == "NextScreen")
            return false;
        recognizer->WaitUntilIdle();
        return true;
    }

    std::filesystem::path folder;
    platform::Runtime runtime;
    platform::CameraFrameHelper* camera = nullptr;
    platform::ScriptedFrameSource* frames = nullptr;
    DoneButtonRecogniser* recognizer = nullptr;
    platform::RawImage* still = nullptr;
    sim::VirtualTable table;
};

TEST_F(DoneScreen, TheDoneTileRightOfAnotherTileDoesNothingAndLeftmostChangesTheScreenOnce) {
    const sim::TableFrame rightOf = Frame({Tile(4, {-60, 0}, 10), Tile(1, {60, 0}, 200)});
    const sim::TableFrame leftmost = Frame({Tile(1, {-60, 0}, 95), Tile(4, {60, 0}, 10)});
    frames->Push(rightOf.rgba);
    runtime.Step();
    recognizer->WaitUntilIdle();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Feed(rightOf.rgba)) << "not leftmost, tick " << i;
    // No screen was loaded by name in SetUp, so the active name is still empty.
    EXPECT_EQ(runtime.screens().ActiveScreenName(), "")
        << "no screen change while the done tile is not leftmost";
    int loads = 0;
    // Up to six frames are allowed because the analysis of one frame may take effect in a later
    // step. The loop ends at the first change, after which Feed must not be called again.
    for (int i = 0; i < 6 && loads == 0; ++i) {
        if (!Feed(leftmost.rgba))
            ++loads;
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(runtime.screens().ActiveScreenName(), "NextScreen");
}

TEST_F(DoneScreen, AStillIsTheUnprocessedFrameAndStopsTheAnalysis) {
    const sim::TableFrame other = Frame({Tile(4, {0, 0}, 10)});
    const sim::TableFrame done = Frame({Tile(1, {0, 0}, 10)});
    frames->Push(other.rgba);
    runtime.Step();
    recognizer->WaitUntilIdle();
    ASSERT_TRUE(Feed(other.rgba));
    // The click only asks for a still. The next frame is kept and the one after it is shown, hence
    // the two feeds before the checks.
    recognizer->PressedClick();
    ASSERT_TRUE(Feed(other.rgba));  // this frame is kept as the still
    ASSERT_TRUE(Feed(other.rgba));  // and shown here
    ASSERT_TRUE(recognizer->imageCaptured);
    ASSERT_NE(still->GetTexture(), nullptr);
    // A largest difference of 0 would not survive the blur of the analysis, so this picture must
    // have been copied before it.
    EXPECT_EQ(cv::norm(still->GetTexture()->Pixels(), other.rgba, cv::NORM_INF), 0.0)
        << "the still is unblurred";
    EXPECT_FALSE(recognizer->buttonFound.load());
    // Nothing is analysed any more: the done tile does not change the screen.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Feed(done.rgba)) << "tick " << i;
    ASSERT_EQ(recognizer->RecognizedData().size(), 1u);
    EXPECT_EQ(recognizer->RecognizedData()[0]->value, 4) << "the last result stays";
}

// The seeded sweep: frames with the done tile leftmost must change the screen, frames with it
// elsewhere never. Each frame is judged by the recognizer's own result, as the screen would.
TEST(DoneButtonSweep, Sweep500FramesLeftmostDoneTileOnly) {
    const auto started = std::chrono::steady_clock::now();
    sim::VirtualTable table;
    std::mt19937 random(77);
    DoneButtonRecogniser recognizer;
    ConfigureDone(recognizer);
    int leftmostFrames = 0, leftmostSeen = 0, otherFrames = 0, otherChanges = 0;
    for (int frameIndex = 0; frameIndex < 500; ++frameIndex) {
        sim::TableScene scene;
        std::vector<std::pair<float, int>> byX;
        // Gives 1, 2, 3, 4 tiles in turn.
        const int count = 1 + frameIndex % 4;
        // "Leftmost" must be clear: the next tile's centre at least 20 pixels further right.
        for (int attempt = 0; attempt < 50; ++attempt) {
            scene = sim::TableScene{};
            RandomView(random, Sweep{}, {640, 480}, scene);
            LayTiles(random, count, scene);
            // This first rendering is for measuring: which tile is leftmost depends on the random
            // camera view, so the order is taken from the picture and not from the table.
            const sim::TableFrame first = table.Render(scene);
            byX.clear();
            for (const auto* truth : first.truth.All(sim::PieceKind::Tile)) {
                // The index leads back to the tile's entry in scene.pieces, so the tile can be
                // changed after sorting by x.
                byX.emplace_back(truth->centre.x, truth->index);
            }
            std::sort(byX.begin(), byX.end());
            // If no layout is clear after 50 attempts, the last one is used.
            if (byX.size() < 2 || byX[1].first - byX[0].first >= 20.0f)
                break;
        }
        // Random layouts may already contain ones. They become twos, so the tile chosen below is
        // the only done tile on the table.
        for (auto& piece : scene.pieces) {
            if (piece.value == 1) {
                piece.value = 2;
                piece.picture = PrintedTile(2);
            }
        }
        // Even frames hold 1 or 3 tiles and odd ones 2 or 4, so the 500 frames split into 250 of
        // each kind. A single tile must be the leftmost case, because the choice below would
        // otherwise divide by zero.
        const bool wantLeftmost = frameIndex % 2 == 0 || count == 1;
        // With 4 tiles, 1 + random() % 3 picks position 1, 2 or 3 in the order from the left,
        // never position 0.
        const int chosen = wantLeftmost ? byX.front().second : byX[1 + random() % (byX.size() - 1)].second;
        scene.pieces[chosen].value = 1;
        scene.pieces[chosen].picture = PrintedTile(1);
        // Same view and places as the measured picture, with the chosen tile's print changed, so
        // the order by x still holds.
        sim::TableFrame frame = table.Render(scene);
        const TemplateList& result = recognizer.AnalyseFrame(frame.rgba);
        const bool done = DoneButtonRecogniser::IsDone(result);
        if (wantLeftmost) {
            ++leftmostFrames;
            leftmostSeen += done;
        } else if (done) {
            ++otherChanges;
            // The recognizer only sees the done tile leftmost when a tile left of it went unseen.
            EXPECT_LT(result.size(), frame.truth.All(sim::PieceKind::Tile).size())
                << "frame " << frameIndex << ": the done tile was reported leftmost with every tile seen, "
                << Describe(scene);
        }
        if (!wantLeftmost)
            ++otherFrames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "done-tile sweep: %d frames with the done tile leftmost, %d seen done; %d with it elsewhere, %d "
        "changes; %.1f s\n",
        leftmostFrames, leftmostSeen, otherFrames, otherChanges, seconds);
    // Whole-number division: of 250 frames, 250 / 100 = 2 changes are tolerated.
    EXPECT_LE(otherChanges, otherFrames / 100) << "changes only from missed tiles, at the tiles' miss rate";
    // 250 * 99 / 100 is 247 after rounding down, so up to 3 leftmost tiles may go unseen.
    EXPECT_GE(leftmostSeen, leftmostFrames * 99 / 100);
}

}  // namespace
