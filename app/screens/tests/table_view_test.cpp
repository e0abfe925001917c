/*
 * Runs the table screen without a physical camera and checks the line of text against the tiles
 * lying on the virtual table. The fixture steps the harness, the table renders frames, the
 * recognizer reads them and the readout words the result. Expected values come from the truth the
 * table keeps for its last frame, so a test steps before it asks for tiles. Pointer tests turn
 * tile centres from frame pixels into window pixels first. The last test builds its own harness
 * and scans the log.
 */
#include "app/screens/tile_readout.h"
#include "platform/log.h"
#include "recognition/template_recognizer.h"
#include "sim/virtual_table_source.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tilebook {
namespace {

namespace fs = std::filesystem;
using platform::PointerEvent;

// The table view as the app opens it without a camera: the generated scene, the virtual table as
// the camera, an offscreen window of the desktop app's size, one frame of 1/60 s per step, every
// recognizer result waited for.
class TableViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Checked before loading, so a missing build step is reported with its remedy. A failed
        // ASSERT in SetUp also keeps the test body from running with null pointers.
        ASSERT_TRUE(fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" / "TableView.json"))
            << "build the content first (target tilebook_content)";
        ASSERT_TRUE(screen.Load("TableView"));
        recognizer = screen.runtime().FindComponent<Orvo::OpenCV::TemplateRecognizer>();
        readout = screen.Get<TileReadout>("Canvas/Readout");
        ASSERT_NE(recognizer, nullptr);
        ASSERT_NE(readout, nullptr);
    }

    sim::VirtualTableSource& Table() {
        sim::VirtualTableSource* table = screen.Table();
        EXPECT_NE(table, nullptr) << "the screen's camera is the virtual table";
        return *table;
    }
    // The tiles of the last rendered frame, from left to right.
    std::vector<const sim::PieceTruth*> TruthTiles() {
        auto tiles = Table().LastTruth().All(sim::PieceKind::Tile);
        std::sort(tiles.begin(), tiles.end(), [](auto* a, auto* b) { return a->centre.x < b->centre.x; });
        return tiles;
    }
    const sim::PieceTruth* TruthTile(int value) {
        for (const sim::PieceTruth* tile : TruthTiles())
            if (tile->value == value)
                return tile;
        return nullptr;
    }
    // What the readout must say about the tiles of the last frame.
    std::string ExpectedLine() {
        Orvo::OpenCV::TemplateList expected;
        for (const sim::PieceTruth* tile : TruthTiles()) {
            // Matches by value; a tile whose value has no template adds nothing. The readout's own
            // Describe then words the list, so this checks which tiles were found, while the
            // literal strings in the tests pin the wording.
            for (const auto& known : recognizer->templates)
                if (known.value == tile->value)
                    expected.push_back(&known);
        }
        return readout->Describe(expected);
    }
    // The window pixel over a frame pixel of the preview.
    platform::Vec2 WindowPixel(cv::Point2f framePixel) {
        // The frame pixel becomes a fraction of the image size, so a pixel halfway across the
        // image lands halfway across the preview at whatever size it is drawn. toWindow then
        // carries that local point into the window.
        const auto placement = screen.Placement("Canvas/Preview");
        const cv::Size frame = Table().Scene().camera.imageSize;
        return placement.toWindow.Apply(
            {placement.local.x + framePixel.x / frame.width * placement.local.width,
             placement.local.y + framePixel.y / frame.height * placement.local.height});
    }

    testing::ScreenHarness screen;
    Orvo::OpenCV::TemplateRecognizer* recognizer = nullptr;
    TileReadout* readout = nullptr;
};

TEST_F(TableViewTest, TheReadoutNamesTheTilesLaidOnTheVirtualBoard) {
    screen.Step(90);
    const auto tiles = TruthTiles();
    ASSERT_EQ(tiles.size(), 3u) << "the screen lays three number tiles";
    for (const sim::PieceTruth* tile : tiles) EXPECT_TRUE(tile->inView) << "tile " << tile->value;
    EXPECT_EQ(readout->Shown(), ExpectedLine()) << "frame " << Table().FramesRendered();
    EXPECT_EQ(readout->Shown(), "I see 3, 5 and 7");
    EXPECT_EQ(screen.Text("Canvas/Readout/Text"), readout->Shown());
    ASSERT_NE(recognizer->PreviewTexture(), nullptr) << "the preview shows the analysed frames";
    EXPECT_EQ(recognizer->PreviewTexture()->Width(), 640);
}

TEST_F(TableViewTest, ADragMovesATileAndTheReadoutFollows) {
    screen.Step(60);
    const sim::PieceTruth* three = TruthTile(3);
    ASSERT_NE(three, nullptr);
    // The centres are copied because they are compared after more frames have replaced the truth.
    const cv::Point2f from = three->centre;
    const cv::Point2f fiveBefore = TruthTile(5)->centre;
    // Past the 7, a little lower.
    const cv::Point2f to = TruthTile(7)->centre + cv::Point2f(70.0f, 40.0f);

    screen.Pointer(PointerEvent::Kind::Down, WindowPixel(from));
    // Ten moves, a tenth of the way apart: i = 5 is halfway and i = 10 lands on the target. The
    // divisor is a float; an integer one would give 0 until the last move.
    for (int i = 1; i <= 10; ++i)
        screen.Pointer(PointerEvent::Kind::Move, WindowPixel(from + (to - from) * (i / 10.0f)));
    screen.Pointer(PointerEvent::Kind::Up, WindowPixel(to));
    screen.Step(45);

    const sim::PieceTruth* moved = TruthTile(3);
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->centre.x, to.x, 2.0f) << "frame " << Table().FramesRendered();
    EXPECT_NEAR(moved->centre.y, to.y, 2.0f) << "frame " << Table().FramesRendered();
    EXPECT_NEAR(TruthTile(5)->centre.x, fiveBefore.x, 0.5f) << "the other tiles stay";
    EXPECT_EQ(readout->Shown(), ExpectedLine());
    EXPECT_EQ(readout->Shown(), "I see 5, 7 and 3");
}

TEST_F(TableViewTest, ATapOrTheTurnButtonTurnsATile) {
    screen.Step(30);
    screen.Tap(WindowPixel(TruthTile(5)->centre));
    // Handling a tile moves it to the end of the pieces list, so back() is the tapped 5. The tap
    // leaves it at 45 degrees and the button below turns the same tile on to 90.
    const sim::Piece& lifted = Table().Scene().pieces.back();
    EXPECT_EQ(lifted.value, 5) << "the handled tile lies on top";
    EXPECT_FLOAT_EQ(lifted.rotation, 45.0f);
    EXPECT_FLOAT_EQ(lifted.centre.x, 0.0f) << "a tap does not move the tile";

    ASSERT_TRUE(screen.Press("Canvas/Turn"));
    EXPECT_FLOAT_EQ(Table().Scene().pieces.back().rotation, 90.0f);
    screen.Step(30);
    EXPECT_EQ(readout->Shown(), "I see 3, 5 and 7") << "a turned tile is still recognised";
}

TEST_F(TableViewTest, ThePressOutsideATileMovesNothing) {
    screen.Step(10);
    // A copy, so that it keeps the state from before the drag; a reference would follow the live
    // scene and compare it with itself.
    const auto before = Table().Scene().pieces;
    const platform::Vec2 corner = WindowPixel({20.0f, 20.0f});
    screen.Pointer(PointerEvent::Kind::Down, corner);
    screen.Pointer(PointerEvent::Kind::Move, {corner.x + 60.0f, corner.y + 60.0f});
    screen.Pointer(PointerEvent::Kind::Up, {corner.x + 60.0f, corner.y + 60.0f});
    const auto& after = Table().Scene().pieces;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Comparing by index also notices a changed order, since a handled tile would have moved
        // to the end.
        EXPECT_EQ(after[i].centre, before[i].centre) << "piece " << i;
        EXPECT_EQ(after[i].rotation, before[i].rotation) << "piece " << i;
    }
}

// The scene loads as the app loads it, with nothing unknown or missing on the way.
TEST(TableViewScene, LoadsWithoutUnknownNamesOrMissingPictures) {
    // Created before the harness and read after the inner block has destroyed it, so lines logged
    // while loading, stepping and closing are included.
    platform::LogCapture log;
    {
        testing::ScreenHarness screen;
        ASSERT_TRUE(screen.Load("TableView"));
        screen.Step(20);
        EXPECT_EQ(screen.ScreenName(), "TableView");
        ASSERT_NE(screen.Table(), nullptr);
        EXPECT_EQ(screen.Table()->Scene().pieces.size(), 3u);
    }
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
        EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tilebook
