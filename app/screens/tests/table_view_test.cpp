#include "app/assembly/app_components.h"
#include "app/screens/tile_readout.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/button.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/text.h"
#include "recognition/template_recognizer.h"
#include "sim/virtual_table_pointer.h"
#include "sim/virtual_table_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace tilebook {
namespace {

namespace fs = std::filesystem;
using platform::PointerEvent;

const fs::path kBuiltContent = fs::path(TILEBOOK_BINARY_DIR) / "content";
const fs::path kAuthoredContent = fs::path(TILEBOOK_SOURCE_DIR) / "content";
constexpr platform::widgets::Rect kWindow{0, 0, 540, 960};

// The table view as the app opens it without a camera: the generated scene, the virtual table as
// the camera, an offscreen window of the desktop app's size, one frame of 1/60 s per step. Each
// step waits for the recognizer's worker, so every run analyses the same frames.
class TableViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kBuiltContent / "scenes" / "TableView.json"))
            << "build the content first (target tilebook_content)";
        platform::SetAssetRoots({kBuiltContent, kAuthoredContent});
        sim::RegisterVirtualTableCamera();
        platform::CameraFrameHelper::SetDefaultSource("virtual");
        runtime = std::make_unique<platform::Runtime>(platform::RuntimeOptions{
            .sceneFolders = {kBuiltContent / "scenes", kAuthoredContent / "scenes"}});
        RegisterAppComponents(runtime->registry());
        auto opened = platform::render::Window::Open({.width = static_cast<int>(kWindow.width),
                                                      .height = static_cast<int>(kWindow.height),
                                                      .offscreen = true});
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        window = std::move(opened).value();
        window->Attach(*runtime);
        const platform::Status loaded = runtime->screens().Load("TableView");
        ASSERT_TRUE(loaded.ok()) << loaded.message();
        runtime->Step();
        recognizer = runtime->FindComponent<Orvo::OpenCV::TemplateRecognizer>();
        readout = runtime->FindComponent<TileReadout>();
        pointer = runtime->FindComponent<sim::VirtualTablePointer>();
        ASSERT_NE(recognizer, nullptr);
        ASSERT_NE(readout, nullptr);
        ASSERT_NE(pointer, nullptr);
    }
    void TearDown() override {
        window.reset();
        runtime.reset();
        platform::CameraFrameHelper::SetDefaultSource("");
        platform::SetAssetRoots({});
    }

    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) {
            runtime->Step();
            recognizer->WaitUntilIdle();
        }
    }
    sim::VirtualTableSource& Table() {
        sim::VirtualTableSource* table = pointer->Table();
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
            for (const auto& known : recognizer->templates)
                if (known.value == tile->value)
                    expected.push_back(&known);
        }
        return readout->Describe(expected);
    }
    // The window pixel over a frame pixel of the preview.
    platform::Vec2 WindowPixel(cv::Point2f framePixel) {
        const platform::Object* preview = runtime->Find("Canvas/Preview");
        const auto placement = platform::widgets::PlacementOf(*preview, kWindow);
        const cv::Size frame = Table().Scene().camera.imageSize;
        return placement.toWindow.Apply(
            {placement.local.x + framePixel.x / frame.width * placement.local.width,
             placement.local.y + framePixel.y / frame.height * placement.local.height});
    }
    void Pointer(PointerEvent::Kind kind, platform::Vec2 at) {
        window->QueuePointer({kind, at.x, at.y});
        Steps(1);
    }

    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<platform::render::Window> window;
    Orvo::OpenCV::TemplateRecognizer* recognizer = nullptr;
    TileReadout* readout = nullptr;
    sim::VirtualTablePointer* pointer = nullptr;
};

TEST_F(TableViewTest, TheReadoutNamesTheTilesLaidOnTheVirtualBoard) {
    Steps(90);
    const auto tiles = TruthTiles();
    ASSERT_EQ(tiles.size(), 3u) << "the screen lays three number tiles";
    for (const sim::PieceTruth* tile : tiles) EXPECT_TRUE(tile->inView) << "tile " << tile->value;
    EXPECT_EQ(readout->Shown(), ExpectedLine()) << "frame " << Table().FramesRendered();
    EXPECT_EQ(readout->Shown(), "I see 3, 5 and 7");
    const auto* text = runtime->Find("Canvas/Readout/Text")->GetComponent<platform::widgets::Text>();
    EXPECT_EQ(text->text, readout->Shown());
    ASSERT_NE(recognizer->PreviewTexture(), nullptr) << "the preview shows the analysed frames";
    EXPECT_EQ(recognizer->PreviewTexture()->Width(), 640);
}

TEST_F(TableViewTest, ADragMovesATileAndTheReadoutFollows) {
    Steps(60);
    const sim::PieceTruth* three = TruthTile(3);
    ASSERT_NE(three, nullptr);
    const cv::Point2f from = three->centre;
    const cv::Point2f fiveBefore = TruthTile(5)->centre;
    // Past the 7, a little lower.
    const cv::Point2f to = TruthTile(7)->centre + cv::Point2f(70.0f, 40.0f);

    Pointer(PointerEvent::Kind::Down, WindowPixel(from));
    for (int i = 1; i <= 10; ++i)
        Pointer(PointerEvent::Kind::Move, WindowPixel(from + (to - from) * (i / 10.0f)));
    Pointer(PointerEvent::Kind::Up, WindowPixel(to));
    Steps(45);

    const sim::PieceTruth* moved = TruthTile(3);
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->centre.x, to.x, 2.0f) << "frame " << Table().FramesRendered();
    EXPECT_NEAR(moved->centre.y, to.y, 2.0f) << "frame " << Table().FramesRendered();
    EXPECT_NEAR(TruthTile(5)->centre.x, fiveBefore.x, 0.5f) << "the other tiles stay";
    EXPECT_EQ(readout->Shown(), ExpectedLine());
    EXPECT_EQ(readout->Shown(), "I see 5, 7 and 3");
}

TEST_F(TableViewTest, ATapOrTheTurnButtonTurnsATile) {
    Steps(30);
    const cv::Point2f five = TruthTile(5)->centre;
    Pointer(PointerEvent::Kind::Down, WindowPixel(five));
    Pointer(PointerEvent::Kind::Up, WindowPixel(five));
    const sim::Piece& lifted = Table().Scene().pieces.back();
    EXPECT_EQ(lifted.value, 5) << "the handled tile lies on top";
    EXPECT_FLOAT_EQ(lifted.rotation, 45.0f);
    EXPECT_FLOAT_EQ(lifted.centre.x, 0.0f) << "a tap does not move the tile";

    runtime->Find("Canvas/Turn")->GetComponent<platform::widgets::Button>()->Click();
    EXPECT_FLOAT_EQ(Table().Scene().pieces.back().rotation, 90.0f);
    Steps(30);
    EXPECT_EQ(readout->Shown(), "I see 3, 5 and 7") << "a turned tile is still recognised";
}

TEST_F(TableViewTest, ThePressOutsideATileMovesNothing) {
    Steps(10);
    const auto before = Table().Scene().pieces;
    const platform::Vec2 corner = WindowPixel({20.0f, 20.0f});
    Pointer(PointerEvent::Kind::Down, corner);
    Pointer(PointerEvent::Kind::Move, {corner.x + 60.0f, corner.y + 60.0f});
    Pointer(PointerEvent::Kind::Up, {corner.x + 60.0f, corner.y + 60.0f});
    const auto& after = Table().Scene().pieces;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].centre, before[i].centre) << "piece " << i;
        EXPECT_EQ(after[i].rotation, before[i].rotation) << "piece " << i;
    }
}

// The scene loads as the app loads it, with nothing unknown or missing on the way.
TEST(TableViewScene, LoadsWithoutUnknownNamesOrMissingPictures) {
    platform::LogCapture log;
    platform::SetAssetRoots({kBuiltContent, kAuthoredContent});
    sim::RegisterVirtualTableCamera();
    platform::CameraFrameHelper::SetDefaultSource("virtual");
    {
        platform::Runtime runtime({.sceneFolders = {kBuiltContent / "scenes", kAuthoredContent / "scenes"}});
        RegisterAppComponents(runtime.registry());
        ASSERT_TRUE(runtime.screens().LoadIndex(0).ok()) << "screens.json opens the table view first";
        runtime.Steps(20);
        EXPECT_EQ(runtime.screens().ActiveScreenName(), "TableView");
        EXPECT_EQ(runtime.FindComponent<sim::VirtualTablePointer>()->Table()->Scene().pieces.size(), 3u);
    }
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
        EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
    }
    platform::CameraFrameHelper::SetDefaultSource("");
    platform::SetAssetRoots({});
}

}  // namespace
}  // namespace tilebook
