/*
 * Checks that shape pieces are laid out around the board, clear of it and of one another, and
 * mostly within the camera's view. The layout is tested by painting: each outline is turned and
 * moved onto the board, then filled in a millimetre map to find overlaps and in a larger image
 * canvas to measure how much the camera sees. A second test confirms that the layout leaves
 * outline, colour, value, label and order alone.
 */
#include "sim/shape_palette.h"

#include "sim/virtual_table.h"
#include "sim/virtual_table_source.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace sim {
namespace {

// The printed pieces of the two shape screens, by name and width in millimetres.
struct PrintedShape {
    ShapeKind kind;
    float size;
};
// These are the first six entries of the full list below, with the same sizes.
const std::vector<PrintedShape> kFewShapes{{ShapeKind::Circle, 80},   {ShapeKind::Square, 70},
                                           {ShapeKind::Triangle, 85}, {ShapeKind::Rectangle, 100},
                                           {ShapeKind::Star, 90},     {ShapeKind::Oval, 100}};
const std::vector<PrintedShape> kAllShapes{
    {ShapeKind::Circle, 80},     {ShapeKind::Square, 70},   {ShapeKind::Triangle, 85},
    {ShapeKind::Rectangle, 100}, {ShapeKind::Star, 90},     {ShapeKind::Oval, 100},
    {ShapeKind::Semicircle, 90}, {ShapeKind::Cone, 70},     {ShapeKind::Trapezium, 100},
    {ShapeKind::Diamond, 90},    {ShapeKind::Pentagon, 85}, {ShapeKind::Hexagon, 85},
    {ShapeKind::Octagon, 85}};

// All pieces start at the origin without a turn, so their places in the tests come from the layout
// alone.
std::vector<Piece> Pieces(const std::vector<PrintedShape>& shapes) {
    std::vector<Piece> pieces;
    pieces.reserve(shapes.size());
    for (const PrintedShape& shape : shapes)
        pieces.push_back(MakeShapePiece(shape.kind, shape.size, {0, 0}, 0, cv::Scalar(200, 30, 40)));
    return pieces;
}

// The piece's outline on the board, in millimetres.
std::vector<cv::Point2f> OnBoard(const Piece& piece) {
    // With y pointing down, this turns clockwise for positive angles. At 90 degrees the point (50,
    // 0) goes to (0, 50), from the right to the bottom. The turn comes before the shift, so the
    // piece turns about its own centre.
    const double angle = piece.rotation * CV_PI / 180.0;
    const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    std::vector<cv::Point2f> points;
    for (const cv::Point2f& p : piece.outline)
        points.emplace_back(c * p.x - s * p.y + piece.centre.x, s * p.x + c * p.y + piece.centre.y);
    return points;
}

TEST(ShapePalette, LaysThePiecesRoundTheBoardInViewAndApart) {
    struct Case {
        const char* name;
        const std::vector<PrintedShape>* shapes;
        // Of each piece, at least this fraction of its area lies inside the frame.
        double inFrame;
    };
    for (const Case& c : {Case{"six shapes", &kFewShapes, 0.95}, Case{"thirteen shapes", &kAllShapes, 0.9}}) {
        SCOPED_TRACE(c.name);
        TableScene scene = EmptyBoardScene();
        scene.pieces = LayOutShapePalette(Pieces(*c.shapes), scene, 5.0f);
        ASSERT_EQ(scene.pieces.size(), c.shapes->size());
        // One millimetre a pixel, the board's centre in the middle.
        cv::Mat covered = cv::Mat::zeros(600, 800, CV_8U);
        const cv::Point2f middle(400, 300);
        // The board grown by 4.5 mm on each side, slightly less than the 5.0 passed to the layout,
        // which leaves room for rounding. For a board of 297 by 210 mm it spans -153 to 153 across
        // and -109.5 to 109.5 down.
        const cv::Rect2f keepOut(-scene.board.size.width / 2 - 4.5f, -scene.board.size.height / 2 - 4.5f,
                                 scene.board.size.width + 9.0f, scene.board.size.height + 9.0f);
        for (const Piece& piece : scene.pieces) {
            SCOPED_TRACE(piece.label);
            EXPECT_EQ(piece.kind, PieceKind::Shape);
            std::vector<cv::Point> outline, seen;
            const cv::Matx33d toImage = VirtualTable::BoardToImage(scene.camera);
            for (const cv::Point2f& p : OnBoard(piece)) {
                EXPECT_FALSE(keepOut.contains(p))
                    << "a point at " << p << " lies on the board or at its edge";
                // The map is 800 by 600 pixels, so it covers 400 mm to either side of the board's
                // centre and 300 mm above and below.
                outline.emplace_back(cvRound(p.x + middle.x), cvRound(p.y + middle.y));
                const cv::Vec3d v = toImage * cv::Vec3d(p.x, p.y, 1.0);
                // Frame pixels, with room for the part outside the frame.
                seen.emplace_back(cvRound(v[0] / v[2]) + 320, cvRound(v[1] / v[2]) + 240);
            }
            cv::Mat frame = cv::Mat::zeros(960, 1280, CV_8U);
            cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{seen}, cv::Scalar(1));
            // The camera frame is the middle 640 by 480 part of a canvas twice as wide and high.
            // Shifting by (320, 240) keeps the pixels that fall outside the frame countable, so
            // this count can be compared with the whole canvas. A piece of 10000 pixels needs 9500
            // here when the limit is 0.95.
            const double inFrame = cv::countNonZero(frame(cv::Rect(320, 240, 640, 480)));
            EXPECT_GE(inFrame, c.inFrame * cv::countNonZero(frame)) << "the camera sees most of it";
            cv::Mat mask = cv::Mat::zeros(covered.size(), CV_8U);
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(1));
            cv::Mat both;
            cv::bitwise_and(mask, covered, both);
            // fillPoly also paints the outline itself, so pieces that merely touch in this map
            // share pixels and fail too.
            EXPECT_EQ(cv::countNonZero(both), 0) << "it lies on another piece";
            // Added after the check, as a piece would otherwise overlap itself. Each piece is thus
            // compared with all those before it.
            covered |= mask;
        }
    }
}

TEST(ShapePalette, KeepsEachPieceItsOutlineColourAndValue) {
    TableScene scene = EmptyBoardScene();
    const auto before = Pieces(kFewShapes);
    const auto after = LayOutShapePalette(before, scene);
    ASSERT_EQ(after.size(), before.size());
    // Matching by index also proves that the layout keeps the order of the pieces.
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].value, before[i].value);
        EXPECT_EQ(after[i].label, before[i].label);
        EXPECT_EQ(after[i].outline, before[i].outline);
        EXPECT_EQ(after[i].colour, before[i].colour);
        // Other turns are not allowed, and the exact comparison works because both numbers are
        // exact in float.
        EXPECT_TRUE(after[i].rotation == 0.0f || after[i].rotation == 90.0f) << after[i].label;
    }
    // No pieces in must give no pieces out, without failing.
    EXPECT_TRUE(LayOutShapePalette({}, scene).empty());
}

}  // namespace
}  // namespace sim
