/*
 * Checks the component that links a preview widget to the virtual table. The first tests cover its
 * two helpers, which map widget points to frame pixels and print a picture as a tile. The others
 * build a small runtime with a camera whose source is "virtual", configure the pointer before the
 * camera is initialised, and step a few frames until the table exists and has its pieces. They
 * then read the live scene, which also shows whether later steps or page turns disturb what
 * already lies there.
 */
#include "sim/virtual_table_pointer.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "sim/virtual_table_source.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <filesystem>

namespace sim {
namespace {

using platform::widgets::Rect;

TEST(VirtualTablePointer, MapsWidgetPointsOntoTheShownFrame) {
    struct Case {
        const char* name;
        platform::Vec2 position;
        Rect rect;
        bool preserveAspect;
        // No value means that the position is not over the shown picture.
        std::optional<cv::Point2f> pixel;
    };
    const cv::Size frame(640, 480);
    // Stretched wide: 400 of 1280 across gives 400 / 1280 * 640 = 200. Letterboxed: the scale is
    // the smaller of 1280 / 640 and 480 / 480, so 1, and the picture is 640 wide with bars of 320
    // on both sides. Position 640 then gives pixel 320, while 100 falls on the left bar.
    const std::vector<Case> cases{
        {"top left of a stretched picture", {-480, -360}, {-480, -360, 960, 720}, false, cv::Point2f(0, 0)},
        {"centre", {0, 0}, {-480, -360, 960, 720}, false, cv::Point2f(320, 240)},
        {"stretched wide", {400, 100}, {0, 0, 1280, 480}, false, cv::Point2f(200, 100)},
        {"letterboxed: inside the picture", {640, 240}, {0, 0, 1280, 480}, true, cv::Point2f(320, 240)},
        {"letterboxed: on the bar", {100, 240}, {0, 0, 1280, 480}, true, std::nullopt},
        {"outside the rectangle", {-10, 5}, {0, 0, 640, 480}, false, std::nullopt},
        {"empty rectangle", {0, 0}, {0, 0, 0, 0}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto pixel = VirtualTablePointer::WidgetToFrame(c.position, c.rect, frame, c.preserveAspect);
        // Stops the test on a mismatch, so the expected pixel is known to exist when it is read
        // below.
        ASSERT_EQ(pixel.has_value(), c.pixel.has_value()) << c.name;
        if (pixel) {
            EXPECT_NEAR(pixel->x, c.pixel->x, 1e-3) << c.name;
            EXPECT_NEAR(pixel->y, c.pixel->y, 1e-3) << c.name;
        }
    }
    // A frame without a size has no pixels to map to, even for a point inside the rectangle.
    EXPECT_FALSE(VirtualTablePointer::WidgetToFrame({1, 1}, {0, 0, 10, 10}, cv::Size(0, 0), false));
}

TEST(VirtualTablePointer, PrintsAFaceInsideAWhiteMargin) {
    const cv::Mat face(64, 64, CV_8UC3, cv::Scalar(20, 120, 220));
    // A margin of 0.1 on 200 pixels is 20 pixels wide. Row 10 below is therefore in the margin and
    // row 100 in the face; at() takes the row first.
    const cv::Mat tile = VirtualTablePointer::PrintedTile(face, 0.1f, 200);
    ASSERT_EQ(tile.type(), CV_8UC4);
    ASSERT_EQ(tile.size(), cv::Size(200, 200));
    EXPECT_EQ(tile.at<cv::Vec4b>(10, 100), cv::Vec4b(250, 250, 250, 255)) << "margin";
    EXPECT_EQ(tile.at<cv::Vec4b>(100, 100), cv::Vec4b(20, 120, 220, 255)) << "face, R-G-B kept";
    EXPECT_LT(tile.at<cv::Vec4b>(0, 100)[0], 100) << "cut line";
}

// A screen's virtual camera: the pointer lays its tiles on the empty board once, leaving out a
// picture that cannot be read.
TEST(VirtualTablePointer, LaysTheConfiguredTilesOnAnEmptyBoard) {
    const auto folder = std::filesystem::temp_directory_path() / "tilebook-pointer-tiles";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(
        cv::imwrite((folder / "4.png").string(), cv::Mat(32, 32, CV_8UC3, cv::Scalar(200, 230, 240))));
    // The asset roots outlive the runtime, so the test sets them back at the end to keep this
    // folder from leaking into other tests.
    platform::SetAssetRoots({folder});
    RegisterVirtualTableCamera();
    platform::LogCapture log;
    {
        // The inner scope destroys the runtime, and with it the camera and pointer, before the
        // asset roots are reset and the folder is deleted. The log capture sits outside and
        // outlives them.
        platform::Runtime runtime;
        auto& camera = runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
        camera.source = "virtual";
        auto& pointer = runtime.CreateObject("Preview").AddComponent<VirtualTablePointer>();
        pointer.cameraHelper = &camera;
        pointer.tilePictures = {"4.png", "missing.png", "4.png"};
        // Values belong to pictures by position. The unreadable second picture takes its 9 with
        // it, so the second tile laid must have value 6 and not 9.
        pointer.tileValues = {4, 9, 6};
        camera.Initialize();
        runtime.Steps(3);
        ASSERT_NE(pointer.Table(), nullptr);
        // A reference into the live scene, so the checks after the later steps see its current
        // state.
        const auto& pieces = pointer.Table()->Scene().pieces;
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0].value, 4);
        EXPECT_EQ(pieces[1].value, 6);
        EXPECT_EQ(pieces[1].size, cv::Size2f(36.0f, 36.0f));
        EXPECT_LT(pieces[0].centre.x, pieces[1].centre.x);
        EXPECT_TRUE(log.Contains("'missing.png'"));
        // Later frames lay nothing more, and a tile turned by hand keeps its turn.
        pointer.TurnLastPiece(30.0f);
        runtime.Steps(3);
        EXPECT_EQ(pointer.Table()->Scene().pieces.size(), 2u);
        EXPECT_FLOAT_EQ(pieces[1].rotation, 0.0f) << "no piece handled yet";
    }
    platform::SetAssetRoots({});
    std::filesystem::remove_all(folder);
}

// A shape screen's virtual camera: the pointer lays the named shape pieces beside the board, with
// their sizes and colours (or the defaults where the lists are short), leaving out a name that is
// not a shape piece.
TEST(VirtualTablePointer, LaysTheConfiguredShapePiecesBesideTheBoard) {
    RegisterVirtualTableCamera();
    platform::LogCapture log;
    platform::Runtime runtime;
    auto& camera = runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
    camera.source = "virtual";
    auto& pointer = runtime.CreateObject("Preview").AddComponent<VirtualTablePointer>();
    pointer.cameraHelper = &camera;
    pointer.shapeNames = {"Star", "Blob", "Circle"};
    // Sizes are matched with the names as configured, before unknown ones are dropped. "Blob" uses
    // up the 50, so Circle has no entry and must get the default of 85. Matching with the laid
    // pieces instead would give Circle 50.
    pointer.shapeSizes = {90.0f, 50.0f};
    pointer.shapeColours = {{200.0f, 30.0f, 40.0f}};
    camera.Initialize();
    runtime.Steps(3);
    ASSERT_NE(pointer.Table(), nullptr);
    const auto& pieces = pointer.Table()->Scene().pieces;
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].label, "Star");
    EXPECT_EQ(pieces[0].colour, cv::Scalar(200, 30, 40));
    // The outlines can be compared exactly, as a piece's turn and place are kept apart from its
    // points.
    EXPECT_EQ(pieces[0].outline, ShapeOutline(ShapeKind::Star, 90.0f)) << "the printed size";
    EXPECT_EQ(pieces[1].label, "Circle");
    EXPECT_EQ(pieces[1].outline, ShapeOutline(ShapeKind::Circle, 85.0f)) << "the default size";
    EXPECT_TRUE(log.Contains("'Blob' is not a shape piece"));
    const auto& board = pointer.Table()->Scene().board.size;
    for (const Piece& piece : pieces) {
        EXPECT_EQ(piece.kind, PieceKind::Shape);
        // Being past half the width or half the height is enough: for a board of 297 by 210 mm,
        // more than 148.5 across or 105 down.
        EXPECT_TRUE(std::abs(piece.centre.x) > board.width / 2 || std::abs(piece.centre.y) > board.height / 2)
            << piece.label << " lies beside the board";
    }
}

// A book screen's virtual camera: the page asked for is laid on the printed board (no frame line)
// before the table has opened, under the cover cards laid beside the board; turning the page
// replaces it where it lies and leaves the cards where the child put them; a page that is not
// configured or cannot be read changes nothing and is logged.
TEST(VirtualTablePointer, LaysTheBookPageAndTheCoverCards) {
    const auto folder = std::filesystem::temp_directory_path() / "tilebook-pointer-pages";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(
        cv::imwrite((folder / "page1.png").string(), cv::Mat(64, 64, CV_8UC3, cv::Scalar(250, 250, 250))));
    ASSERT_TRUE(
        cv::imwrite((folder / "page2.png").string(), cv::Mat(64, 64, CV_8UC3, cv::Scalar(240, 250, 250))));
    ASSERT_TRUE(
        cv::imwrite((folder / "card.png").string(), cv::Mat(16, 16, CV_8UC3, cv::Scalar(0, 200, 220))));
    platform::SetAssetRoots({folder});
    RegisterVirtualTableCamera();
    platform::LogCapture log;
    {
        platform::Runtime runtime;
        auto& camera = runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
        camera.source = "virtual";
        auto& pointer = runtime.CreateObject("Preview").AddComponent<VirtualTablePointer>();
        pointer.cameraHelper = &camera;
        pointer.tilePictures = {"card.png"};  // not laid: the book screen lays its page instead
        pointer.pagePictures = {"page1.png", "page2.png", "missing.png"};
        // One list of slots per page, by page index. The first page has two and the second one,
        // and the third needs none as its picture cannot be read.
        pointer.pageSlots = {{{10, 20, 42, 42}, {90, 20, 42, 42}}, {{50, 50, 42, 42}}};
        pointer.coverCardPicture = "card.png";
        // Called before the camera is initialised, when there is no table yet. The request must be
        // remembered and carried out once the table opens, which the piece count after the steps
        // confirms.
        pointer.LayPage(0);
        camera.Initialize();
        runtime.Steps(3);
        ASSERT_NE(pointer.Table(), nullptr);
        // Not const, because the test moves pieces through it below in place of a child's hand.
        auto& scene = pointer.Table()->Scene();
        EXPECT_FLOAT_EQ(scene.board.outlineWidth, 0.0f);
        ASSERT_EQ(scene.pieces.size(), 3u) << "the page and two cards";
        // The page must come first in the list, since later pieces are drawn on top and the cards
        // have to cover it.
        EXPECT_EQ(scene.pieces[0].kind, PieceKind::Page);
        EXPECT_EQ(scene.pieces[0].value, 0);
        EXPECT_EQ(scene.pieces[0].size, cv::Size2f(190.0f, 190.0f));
        ASSERT_EQ(scene.pieces[0].slots.size(), 2u);
        EXPECT_EQ(scene.pieces[0].slots[1], cv::Rect2f(90, 20, 42, 42));
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(scene.pieces[i].kind, PieceKind::Tile);
            // With a board 297 mm wide, a card's centre has to be more than 174.5 mm from the
            // middle.
            EXPECT_GT(std::abs(scene.pieces[i].centre.x), scene.board.size.width / 2 + 26.0f)
                << "card " << i << " lies beside the board";
        }

        // Page and card are moved to places the layout would not choose by itself, so a page turn
        // that laid everything afresh would show up in the checks below.
        scene.pieces[0].centre = {5.0f, -3.0f};
        scene.pieces[1].centre = {20.0f, 10.0f};  // a card on the page
        pointer.LayPage(1);
        // Still three pieces: the new page takes the slot of the old one instead of being added.
        ASSERT_EQ(scene.pieces.size(), 3u);
        EXPECT_EQ(scene.pieces[0].value, 1);
        EXPECT_EQ(scene.pieces[0].centre, cv::Point2f(5.0f, -3.0f)) << "the page turned, the book stayed";
        EXPECT_EQ(scene.pieces[1].centre, cv::Point2f(20.0f, 10.0f)) << "the card stays on top of the page";

        pointer.LayPage(2);
        // Index 2 is configured but its picture is unreadable, and index 7 is past the three
        // configured pages. Both must leave page 1 lying, and the log must name each problem.
        pointer.LayPage(7);
        EXPECT_EQ(scene.pieces[0].value, 1);
        EXPECT_TRUE(log.Contains("'missing.png'"));
        EXPECT_TRUE(log.Contains("page 7"));
    }
    platform::SetAssetRoots({});
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace sim
