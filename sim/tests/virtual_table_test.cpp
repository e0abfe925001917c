/*
 * Renders small scenes and checks the pixels against values worked out by hand from the camera
 * geometry and against the ground truth returned with each frame. Scenes come from the helpers
 * below or are filled in field by field, then go to a VirtualTable, and the result is sampled at
 * projected points. Other tests cover the way back from pixels to board and pieces, values that
 * cannot be drawn, the timed frame source and the shape outlines. Lengths are board millimetres
 * with the origin at the board's middle, and colours are in R-G-B order.
 */
#include "sim/virtual_table.h"
#include "sim/virtual_table_source.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace sim {
namespace {

// A tile picture: a digit in dark ink on a coloured square.
cv::Mat DigitPicture(int digit, cv::Scalar background) {
    cv::Mat picture(128, 128, CV_8UC3, background);
    // The ink starts 30 pixels in from the left, so the picture's corners keep the plain
    // background colour. The colour sample in PiecesAppearAtTheirGroundTruth depends on that.
    cv::putText(picture, std::to_string(digit), {30, 100}, cv::FONT_HERSHEY_SIMPLEX, 3.2, {20, 20, 20}, 10);
    return picture;
}

Piece Tile(int value, cv::Point2f centre, float rotation = 0.0f, cv::Scalar background = {60, 140, 230}) {
    Piece piece;
    piece.kind = PieceKind::Tile;
    piece.value = value;
    piece.picture = DigitPicture(value, background);
    piece.size = {35.0f, 35.0f};
    piece.centre = centre;
    piece.rotation = rotation;
    return piece;
}

// Switches on wood texture, uneven light, blur, noise and JPEG together, so the repeatability test
// runs through nearly every stage and cache of the renderer.
TableScene BusyScene() {
    TableScene scene;
    scene.surface = TableSurface::Wood;
    scene.tableColour = {150, 110, 70};
    scene.camera.tilt = 20.0f;
    scene.camera.rotation = 12.0f;
    // Centres run from x = -100 to x = 100 in steps of 40, with turns from 0 to 75 degrees in
    // steps of 15.
    for (int i = 0; i < 6; ++i) scene.pieces.push_back(Tile(i, {-100.0f + 40.0f * i, 30.0f}, 15.0f * i));
    scene.pieces.push_back(MakeShapePiece(ShapeKind::Star, 50.0f, {90.0f, -50.0f}, 10.0f, {40, 120, 200}));
    scene.lighting.gradient = 0.3f;
    scene.lighting.vignette = 0.2f;
    scene.degradations = {1.0f, 3.0f, 30.0f, 4.0f, 80};
    return scene;
}

TEST(VirtualTable, SameSceneAndSeedGiveTheSamePixels) {
    const TableScene scene = BusyScene();
    VirtualTable first;
    // A second object starts with empty caches, so equal pixels show that the result depends on
    // the scene and not on what an object drew before.
    VirtualTable second;
    const TableFrame a = first.Render(scene);
    const TableFrame b = second.Render(scene);
    const TableFrame again = first.Render(scene);  // with warm caches
    ASSERT_EQ(a.rgba.size(), cv::Size(640, 480));
    ASSERT_EQ(a.rgba.type(), CV_8UC4);
    // The largest difference over all channels must be zero, so even one grey level in one pixel
    // fails the test.
    EXPECT_EQ(cv::norm(a.rgba, b.rgba, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(a.rgba, again.rgba, cv::NORM_INF), 0.0);

    TableScene reseeded = scene;
    // In the renderer this seed only selects the noise window; the table texture has its own seed
    // and stays the same.
    reseeded.seed = scene.seed + 1;
    const TableFrame c = first.Render(reseeded);
    EXPECT_GT(cv::norm(a.rgba, c.rgba, cv::NORM_L1), 0.0) << "another seed gives other sensor noise";
    std::vector<cv::Mat> channels;
    cv::split(c.rgba, channels);
    EXPECT_EQ(cv::countNonZero(channels[3] != 255), 0) << "frames are opaque";
}

TEST(VirtualTable, StraightDownViewPutsTheBoardWhereTheCameraModelSays) {
    TableScene scene;
    scene.camera.distance = 400.0f;
    scene.camera.fieldOfView = 60.0f;
    VirtualTable table;
    const TableFrame frame = table.Render(scene);
    // The field of view spans the image width, so half of 640 pixels over tan 30 degrees gives a
    // focal length of about 554.3 pixels.
    const double focal = 320.0 / std::tan(30.0 * CV_PI / 180.0);
    // For a 297 x 210 board seen from 400 mm this gives about 205.8 and 145.5 pixels, so the
    // corners lie near x = 114.2 and 525.8, y = 94.5 and 385.5. It holds only if the default pose
    // has no tilt, turn or aim offset.
    const double halfWidth = 148.5 * focal / 400.0;
    const double halfHeight = 105.0 * focal / 400.0;
    ASSERT_EQ(frame.truth.boardCorners.size(), 4u);
    // Corners go clockwise from the top left, the order in which Render stores them.
    const std::vector<cv::Point2f> expected{
        {static_cast<float>(320 - halfWidth), static_cast<float>(240 - halfHeight)},
        {static_cast<float>(320 + halfWidth), static_cast<float>(240 - halfHeight)},
        {static_cast<float>(320 + halfWidth), static_cast<float>(240 + halfHeight)},
        {static_cast<float>(320 - halfWidth), static_cast<float>(240 + halfHeight)}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(frame.truth.boardCorners[i].x, expected[i].x, 0.01) << "corner " << i;
        EXPECT_NEAR(frame.truth.boardCorners[i].y, expected[i].y, 0.01) << "corner " << i;
    }
    EXPECT_TRUE(frame.truth.boardInView);
    // Paper inside, the dark outline along the edge, the table outside.
    const cv::Vec4b paper = frame.rgba.at<cv::Vec4b>(240, 320);
    // Three pixels inside the right edge is column 522, about 2.7 mm in from the edge at roughly
    // 1.39 pixels per millimetre. It has to land within the outline band.
    const cv::Vec4b outline = frame.rgba.at<cv::Vec4b>(240, static_cast<int>(320 + halfWidth - 3));
    const cv::Vec4b tableCloth = frame.rgba.at<cv::Vec4b>(5, 5);
    // Exact equality needs default lighting and degradations that leave pixels untouched. A change
    // of those defaults shows up here first.
    EXPECT_EQ(paper, cv::Vec4b(246, 245, 240, 255));
    EXPECT_LT(outline[0], 60);
    EXPECT_EQ(tableCloth, cv::Vec4b(92, 84, 78, 255));
}

TEST(VirtualTable, PiecesAppearAtTheirGroundTruth) {
    TableScene scene;
    scene.camera.tilt = 25.0f;
    scene.camera.rotation = 30.0f;
    // Shadows are drawn over the pieces placed earlier, so they are turned off to keep the sampled
    // colours pure.
    scene.lighting.shadowStrength = 0.0f;
    scene.pieces.push_back(Tile(3, {-60.0f, 20.0f}, 40.0f, {230, 60, 60}));
    scene.pieces.push_back(MakeShapePiece(ShapeKind::Square, 40.0f, {60.0f, -20.0f}, 0.0f, {30, 160, 60}));
    Piece button;
    button.kind = PieceKind::Button;
    button.centre = {110.0f, 70.0f};
    button.radius = 9.0f;
    button.colour = {200, 30, 30};
    scene.pieces.push_back(button);
    VirtualTable table;
    const TableFrame frame = table.Render(scene);
    ASSERT_EQ(frame.truth.pieces.size(), 3u);

    const PieceTruth& tile = frame.truth.pieces[0];
    EXPECT_EQ(tile.value, 3);
    EXPECT_TRUE(tile.inView);
    ASSERT_EQ(tile.corners.size(), 4u);
    // A point just inside the tile's top-left corner shows the tile's background colour.
    const cv::Point2f nearCorner = tile.corners[0] * 0.85f + tile.centre * 0.15f;
    // The sample sits 15 percent of the way from corner to centre, about 2.6 mm in from both sides
    // of a 35 mm tile: clear of the blended edge and of the digit.
    const cv::Vec4b tileColour = frame.rgba.at<cv::Vec4b>(cvRound(nearCorner.y), cvRound(nearCorner.x));
    EXPECT_NEAR(tileColour[0], 230, 12);
    EXPECT_NEAR(tileColour[1], 60, 12);

    const PieceTruth& square = frame.truth.pieces[1];
    EXPECT_EQ(square.label, "Square");
    EXPECT_EQ(square.value, static_cast<int>(ShapeKind::Square) + 1);
    const cv::Vec4b squareColour =
        frame.rgba.at<cv::Vec4b>(cvRound(square.centre.y), cvRound(square.centre.x));
    EXPECT_NEAR(squareColour[1], 160, 4);

    const PieceTruth& disc = frame.truth.pieces[2];
    // About 1.39 pixels per millimetre at the aim point, so the 9 mm disc should measure near 12.5
    // pixels, with 3.1 allowed either way.
    const double pixelsPerMm = 320.0 / std::tan(30.0 * CV_PI / 180.0) / 400.0;
    EXPECT_NEAR(disc.radius, 9.0 * pixelsPerMm, 9.0 * pixelsPerMm * 0.25) << "tilted, so only roughly";
    const cv::Vec4b discColour = frame.rgba.at<cv::Vec4b>(cvRound(disc.centre.y), cvRound(disc.centre.x));
    EXPECT_NEAR(discColour[0], 200, 4);
}

TEST(VirtualTable, CoveredPageSlotsGiveTheAnswer) {
    struct Case {
        std::vector<int> coveredSlots;
        int expectedAnswer;
    };
    // Slots are measured from the page's top-left corner, in the same millimetres as its 160 x 180
    // size.
    const std::vector<cv::Rect2f> slots{
        {20, 30, 40, 40}, {100, 30, 40, 40}, {20, 110, 40, 40}, {100, 110, 40, 40}};
    // No covered slot reads as 5, a single one as its own index, and two or more as -1.
    for (const Case& c : {Case{{}, 5}, Case{{2}, 2}, Case{{0}, 0}, Case{{1, 3}, -1}}) {
        TableScene scene;
        Piece page;
        page.kind = PieceKind::Page;
        page.size = {160.0f, 180.0f};
        page.picture = cv::Mat(180, 160, CV_8UC3, cv::Scalar(250, 250, 250));
        page.slots = slots;
        page.thickness = 0.1f;
        page.rotation = 10.0f;
        // The page must come before the tiles, because only pieces later in the list can cover its
        // slots.
        scene.pieces.push_back(page);
        for (int slot : c.coveredSlots) {
            // The slot's centre in board millimetres, through the page's turn.
            const cv::Point2f local(slots[slot].x + 20 - 80, slots[slot].y + 20 - 90);
            // Must equal the page's rotation above. Slot 2, for example, has its centre at (-40,
            // 40) on the page, which the turn takes to about (-46.3, 32.5) on the board.
            const double a = 10.0 * CV_PI / 180.0;
            const cv::Point2f onBoard(static_cast<float>(local.x * std::cos(a) - local.y * std::sin(a)),
                                      static_cast<float>(local.x * std::sin(a) + local.y * std::cos(a)));
            // The tile is set 5 mm off centre and turned, which still leaves the slot's centre
            // inside its 17.5 mm half side. Slot centres are 80 mm apart, so one tile cannot cover
            // two.
            scene.pieces.push_back(Tile(1, onBoard + cv::Point2f(4, -3), 25.0f));
        }
        VirtualTable table;
        const TableFrame frame = table.Render(scene);
        const PieceTruth* truth = frame.truth.First(PieceKind::Page);
        ASSERT_NE(truth, nullptr);
        // The lists compare in order, so the expected slots must be given in ascending order, as
        // Render collects them.
        EXPECT_EQ(truth->coveredSlots, c.coveredSlots);
        EXPECT_EQ(truth->coveredPicture, c.expectedAnswer) << "covered " << c.coveredSlots.size() << " slots";
    }
}

TEST(VirtualTable, PixelsMapBackToTheBoardAndToTheTopmostPiece) {
    TableScene scene;
    scene.camera.tilt = 30.0f;
    scene.camera.rotation = -20.0f;
    scene.camera.aim = {10.0f, -5.0f};
    scene.pieces.push_back(Tile(1, {0.0f, 0.0f}));
    scene.pieces.push_back(Tile(2, {10.0f, 0.0f}));  // overlaps the first, on top
    const cv::Matx33d toImage = VirtualTable::BoardToImage(scene.camera);
    for (const cv::Point2f board : {cv::Point2f(0, 0), cv::Point2f(-120, 80), cv::Point2f(140, -90)}) {
        // The matrix gives homogeneous coordinates, and the pixel appears only after division by
        // the third one.
        const cv::Vec3d p = toImage * cv::Vec3d(board.x, board.y, 1);
        const auto back = VirtualTable::ImageToBoard(
            scene.camera, {static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2])});
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->x, board.x, 1e-2);
        EXPECT_NEAR(back->y, board.y, 1e-2);
    }
    // Tile 1 covers x from -17.5 to 17.5 and tile 2 from -7.5 to 27.5. At x = 8 both match and the
    // later one must win; at x = -12 only the first is left.
    const cv::Vec3d overlap = toImage * cv::Vec3d(8, 0, 1);
    EXPECT_EQ(VirtualTable::PieceAt(scene, {static_cast<float>(overlap[0] / overlap[2]),
                                            static_cast<float>(overlap[1] / overlap[2])}),
              std::optional<int>(1));
    const cv::Vec3d onlyFirst = toImage * cv::Vec3d(-12, 0, 1);
    EXPECT_EQ(VirtualTable::PieceAt(scene, {static_cast<float>(onlyFirst[0] / onlyFirst[2]),
                                            static_cast<float>(onlyFirst[1] / onlyFirst[2])}),
              std::optional<int>(0));
    EXPECT_FALSE(VirtualTable::PieceAt(scene, {2.0f, 2.0f}).has_value());
}

TEST(VirtualTable, BadSceneValuesRenderWithoutThem) {
    TableScene scene;
    Piece noPicture;
    noPicture.kind = PieceKind::Tile;
    scene.pieces.push_back(noPicture);
    Piece flat = Tile(4, {30, 30});
    flat.size = {0.0f, 0.0f};
    scene.pieces.push_back(flat);
    Piece emptyShape;
    emptyShape.kind = PieceKind::Shape;
    scene.pieces.push_back(emptyShape);
    VirtualTable table;
    TableScene bare;
    const TableFrame withBadPieces = table.Render(scene);
    const TableFrame boardOnly = table.Render(bare);
    // A piece without a usable face must not leave even a shadow behind.
    EXPECT_EQ(cv::norm(withBadPieces.rgba, boardOnly.rgba, cv::NORM_INF), 0.0);
    // Pieces that cannot be drawn still get a truth entry, so truth indices keep matching the
    // scene's list.
    EXPECT_EQ(withBadPieces.truth.pieces.size(), 3u);

    TableScene noSize;
    noSize.camera.imageSize = {0, 0};
    EXPECT_TRUE(table.Render(noSize).rgba.empty());
}

TEST(VirtualTableSource, RendersAtItsRateWithFreshNoiseEachFrame) {
    TableScene scene;
    // The scene itself does not move, so noise is what lets the loop below tell one frame from the
    // next.
    scene.degradations.noise = 3.0f;
    VirtualTableSource source(scene, 30.0);
    ASSERT_TRUE(source.Open({true, 320, 240}).ok());
    cv::Mat frame;
    cv::Mat previous;
    int frames = 0;
    for (int tick = 0; tick < 60; ++tick) {  // one second at 60 ticks
        if (source.Poll(tick / 60.0, frame)) {
            ++frames;
            ASSERT_EQ(frame.size(), cv::Size(320, 240));
            if (!previous.empty()) {
                EXPECT_GT(cv::norm(frame, previous, cv::NORM_L1), 0.0) << "tick " << tick;
            }
            // A deep copy is needed: assigning a Mat shares its pixels, and if the next Poll
            // reused the buffer, the frame would be compared with itself.
            previous = frame.clone();
        }
    }
    EXPECT_EQ(frames, 30);
    EXPECT_TRUE(source.LastTruth().boardInView);
}

TEST(ShapeOutline, EveryShapeHasAnOutlineOfItsSize) {
    for (int k = 0; k < kShapeKindCount; ++k) {
        const auto kind = static_cast<ShapeKind>(k);
        const std::vector<cv::Point2f> outline = ShapeOutline(kind, 50.0f);
        ASSERT_GE(outline.size(), 3u) << ShapeKindName(kind);
        // The box has whole-number sides that enclose the float points, so it can be slightly
        // larger than the outline. The limits around 50 leave room for that.
        const cv::Rect2f box = cv::boundingRect(outline);
        // The cone's sides run 1.4 times its width.
        EXPECT_LE(std::max(box.width, box.height), kind == ShapeKind::Cone ? 72.0f : 60.0f)
            << ShapeKindName(kind);
        EXPECT_GE(std::max(box.width, box.height), 40.0f) << ShapeKindName(kind);
        EXPECT_GT(cv::contourArea(outline), 200.0) << ShapeKindName(kind);
    }
    EXPECT_EQ(ShapeOutline(ShapeKind::Star, 50.0f).size(), 10u);
    EXPECT_EQ(ShapeKindName(ShapeKind::Trapezium), "Trapezium");
}

}  // namespace
}  // namespace sim
