// The shape analysis's buffered pieces against the OpenCV calls they stand in for, on the frames of
// the shape sweep and on edge cases, and the recognizer against the same analysis done with
// OpenCV's calls: every result must be identical.

#include "recognizer_scenes.h"

#include "recognition/min_area_rectangle.h"
#include "recognition/utilities.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::MinAreaRectangle;
using Orvo::OpenCV::RecognizerBaseClass;
using Orvo::OpenCV::ShapeRecognizer;
using Shape = ShapeRecognizer::ShapeType;

// The name is only printed when a check fails; it carries the seed and the scene's description, so
// the failing frame can be found and rendered again.
struct SweepFrame {
    std::string name;
    cv::Mat rgba;
};

// The shape sweep: every shape at the nominal pose, then seeded random poses, lights and camera
// faults with a shape on most frames, an empty board on some.
const std::vector<SweepFrame>& ShapeSweepFrames() {
    // The frames are rendered once, on the first call, and then shared by the tests below. The
    // const vector does not protect the pixels, because a copied cv::Mat header still points to
    // the same data. A test must therefore clone a frame before passing it to code that writes
    // into it.
    static const std::vector<SweepFrame> frames = [] {
        std::vector<SweepFrame> out;
        sim::VirtualTable table;
        std::mt19937 random(4104);
        for (int kind = 0; kind < sim::kShapeKindCount; ++kind) {
            sim::TableScene scene;
            NominalView({640, 480}, scene);
            LayShape(random, static_cast<sim::ShapeKind>(kind), scene);
            out.push_back({"nominal " + sim::ShapeKindName(static_cast<sim::ShapeKind>(kind)) +
                               ", seed 4104: " + Describe(scene),
                           table.Render(scene).rgba});
        }
        for (int index = 0; index < 120; ++index) {
            sim::TableScene scene;
            // Indexes 9, 19 and so on to 119 are large, 12 frames in all. A recognizer kept
            // through the sweep thus has to grow its buffers at frame 9 and cope with a smaller
            // frame again at frame 10.
            const cv::Size size = index % 10 == 9 ? cv::Size(1280, 720) : cv::Size(640, 480);
            RandomView(random, Sweep{}, size, scene);
            // Indexes 5, 16, 27 and so on to 115 stay without a shape, 11 frames. The other 109,
            // plus the nominal frames, give the tests' lower bounds of 100 some room for pieces
            // that are not found.
            if (index % 11 != 5)
                LayShape(random, static_cast<sim::ShapeKind>(index % sim::kShapeKindCount), scene);
            out.push_back({"sweep frame " + std::to_string(index) + ", seed 4104: " + Describe(scene),
                           table.Render(scene).rgba});
        }
        return out;
    }();
    return frames;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal, and yet it accepts two NaNs with the same
// bits, which == would reject.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// minAreaRect of `points` and the stand-in's, to the bit; an exception from one must come from
// the other.
void ExpectSameRectangle(const std::vector<cv::Point2f>& points, MinAreaRectangle& stand,
                         const std::string& where) {
    // An optional left empty records that the call threw, so both outcomes can be compared after
    // both calls have run.
    std::optional<cv::RotatedRect> expected;
    try {
        expected = cv::minAreaRect(points);
    } catch (const cv::Exception&) {
    }
    std::optional<cv::RotatedRect> got;
    try {
        got = stand.Of(points);
    } catch (const cv::Exception&) {
    }
    // ASSERT_EQ leaves this function on a mismatch, which keeps the dereferences below away from
    // an empty optional. It ends only this helper; the calling test goes on with its next point
    // set.
    ASSERT_EQ(got.has_value(), expected.has_value()) << "exception on one side only, " << where;
    if (!got)
        return;
    EXPECT_TRUE(SameBits(got->center.x, expected->center.x) && SameBits(got->center.y, expected->center.y) &&
                SameBits(got->size.width, expected->size.width) &&
                SameBits(got->size.height, expected->size.height) && SameBits(got->angle, expected->angle))
        << where << ": got centre " << got->center << " size " << got->size << " angle " << got->angle
        << ", minAreaRect centre " << expected->center << " size " << expected->size << " angle "
        << expected->angle;
    EXPECT_EQ(ShapeRecognizer::AspectRatioOf(*got), Orvo::OpenCV::Utilities::GetAspectRatio(points)) << where;
}

// The piece's polygon as the recognizer finds it, with OpenCV's calls; empty when there is none.
struct PlainResult {
    ShapeRecognizer::ShapeList shapes;
    std::vector<cv::Point> polygon;
    // Area of the contour before it is simplified to the polygon. Classify needs both, since it
    // weighs the polygon's area against the outline's.
    float pieceArea = 0.0f;
};

// The shape analysis written with OpenCV's own calls and fresh lists: the reference for the
// recognizer's kept buffers and stand-ins.
PlainResult PlainAnalysis(cv::Mat& sourceMat, bool showPreview) {
    PlainResult result;
    const cv::Mat dilateKernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
    const double total = static_cast<double>(sourceMat.cols * sourceMat.rows);
    // Integer division puts the centre on a whole pixel: a width of 640 gives 320, and an odd 641
    // would give 320 as well.
    const cv::Point2d centre(sourceMat.cols / 2, sourceMat.rows / 2);
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_RGBA2GRAY);
    cv::GaussianBlur(sourceMat, sourceMat, cv::Size(5, 5), 0);
    // A gradient above 120 starts an edge, and one between 40 and 120 counts only where it is
    // connected to such an edge. The dilation after it widens the lines by a pixel on each side,
    // which closes small gaps that would break an outline.
    cv::Canny(sourceMat, sourceMat, 40, 120);
    cv::dilate(sourceMat, sourceMat, dilateKernel);
    // The contour search needs the one-channel edge map, while sourceMat goes on to become the
    // colour picture that the preview is drawn on.
    const cv::Mat processed = sourceMat.clone();
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_GRAY2RGBA);
    const auto contours = RecognizerBaseClass::CalculateContourData(processed);
    // The board is recognised again below by its address, so the contour list must not be changed
    // or copied between here and the loop.
    const auto* board = RecognizerBaseClass::GetBoundingContour(contours, centre, total);
    if (!board)
        return result;
    if (showPreview)
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{board->points}, 0,
                         cv::Scalar(255, 0, 0, 255), 3);
    const Orvo::OpenCV::ContourData* piece = nullptr;
    for (const auto& contour : contours) {
        // The area limit is strict: with a board of 10000, a contour of 4999 may be the piece and
        // one of 5000 may not.
        if (&contour == board || contour.orientation != 1 || !(contour.area < board->area * 0.5f))
            continue;
        // More than half of the contour's own bounding box must lie within the board's box. A 40 x
        // 20 box has an area of 800, so an overlap of 400 is rejected and 420 is enough.
        if (!((board->boundingRect & contour.boundingRect).area() > 0.5 * contour.boundingRect.area()))
            continue;
        // On equal areas the earlier contour stays, so the result depends on the order of the
        // list. The recognizer has to settle ties the same way for the results to match.
        if (!piece || contour.area > piece->area)
            piece = &contour;
    }
    if (!piece)
        return result;
    std::vector<cv::Point2f> points(piece->points.begin(), piece->points.end()), polygon;
    // The tolerance grows with the outline: a closed perimeter of 400 pixels allows a deviation of
    // 10 pixels. The result is a closed polygon.
    cv::approxPolyDP(points, polygon, 0.025 * cv::arcLength(points, true), true);
    for (const auto& p : polygon) result.polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    result.pieceArea = piece->area;
    // The classification with OpenCV's minAreaRect.
    const Shape shape = ShapeRecognizer::Classify(result.polygon, piece->area);
    // An unclassified piece is left out of the picture but is still added to the list below, as
    // Shape::None with its polygon. An empty list therefore means that no board or no piece was
    // found.
    if (showPreview && shape != Shape::None) {
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{result.polygon}, 0,
                         cv::Scalar(0, 255, 0, 255), 3);
        cv::putText(sourceMat, std::string(ShapeRecognizer::ShapeName(shape)), cv::Point(piece->center),
                    cv::FONT_HERSHEY_COMPLEX, 1.0, cv::Scalar(0, 0, 255, 255), 2);
    }
    result.shapes.emplace_back(shape, std::vector<cv::Point2d>(result.polygon.begin(), result.polygon.end()));
    return result;
}

TEST(MinAreaRectangle, SameAsMinAreaRectOnThePolygonsOfTheShapeSweep) {
    MinAreaRectangle stand;
    ShapeRecognizer::ClassifyScratch scratch;
    int polygons = 0;
    for (const SweepFrame& frame : ShapeSweepFrames()) {
        // PlainAnalysis turns its argument into an edge picture, which would spoil the shared
        // frame for the later test.
        cv::Mat copy = frame.rgba.clone();
        const PlainResult plain = PlainAnalysis(copy, false);
        if (plain.polygon.empty())
            continue;
        ++polygons;
        const std::vector<cv::Point2f> corners(plain.polygon.begin(), plain.polygon.end());
        ExpectSameRectangle(corners, stand, frame.name);
        EXPECT_EQ(ShapeRecognizer::Classify(plain.polygon, plain.pieceArea, scratch),
                  ShapeRecognizer::Classify(plain.polygon, plain.pieceArea))
            << frame.name;
    }
    // Most sweep frames show a piece; a sweep that finds none tests nothing.
    EXPECT_GT(polygons, 100);
}

TEST(MinAreaRectangle, SameAsMinAreaRectOnRandomAndDegeneratePointSets) {
    MinAreaRectangle stand;
    ShapeRecognizer::ClassifyScratch scratch;
    std::mt19937 random(31);
    // Small integer grids give repeated points, collinear runs and equal areas, where the tie
    // rules decide; wide ones give the recognizer's polygons; float ones every rounding.
    for (int trial = 0; trial < 4000; ++trial) {
        const int count = 1 + static_cast<int>(random() % 24);
        // A range of 4 has only 16 grid positions, so a set of 17 to 24 points is certain to
        // contain repeats.
        const int range = trial % 3 == 0 ? 4 : trial % 3 == 1 ? 40 : 1300;
        std::vector<cv::Point2f> points;
        std::vector<cv::Point> integerPoints;
        for (int i = 0; i < count; ++i) {
            const int x = static_cast<int>(random() % range);
            const int y = static_cast<int>(random() % range);
            // Both lists hold the same points: whole numbers up to 1299 are exact in a float, so
            // no difference can come from the conversion.
            integerPoints.emplace_back(x, y);
            points.emplace_back(static_cast<float>(x), static_cast<float>(y));
        }
        const std::string where =
            "trial " + std::to_string(trial) + ", seed 31, " + std::to_string(count) + " points";
        ExpectSameRectangle(points, stand, where);
        bool opencvThrows = false;
        Shape expected = Shape::None;
        try {
            // The area is a fixed number unrelated to the polygon, as only the agreement of the
            // two overloads matters here, not which shape comes out. This overload runs first and
            // decides whether the other one is expected to throw.
            expected = ShapeRecognizer::Classify(integerPoints, 1000.0f);
        } catch (const cv::Exception&) {
            opencvThrows = true;
        }
        if (opencvThrows) {
            EXPECT_THROW(ShapeRecognizer::Classify(integerPoints, 1000.0f, scratch), cv::Exception) << where;
        } else {
            EXPECT_EQ(ShapeRecognizer::Classify(integerPoints, 1000.0f, scratch), expected) << where;
        }

        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        std::vector<cv::Point2f> floats;
        for (int i = 0; i < count; ++i) floats.emplace_back(coordinate(random), coordinate(random));
        ExpectSameRectangle(floats, stand, "float " + where);
    }
}

TEST(MinAreaRectangle, SameAsMinAreaRectOnEdgeCases) {
    MinAreaRectangle stand;
    // Besides ordinary polygons in both windings, these sets have hulls that shrink to nothing, a
    // point or a segment. The last two strain the number range: the square of 1e30 is far above
    // the largest float, and the square of 1e-30 is below the smallest.
    const std::vector<std::pair<std::string, std::vector<cv::Point2f>>> cases = {
        {"empty", {}},
        {"one point", {{3, 4}}},
        {"one point twice", {{3, 4}, {3, 4}}},
        {"two points", {{3, 4}, {10, -2}}},
        {"three in a row", {{0, 0}, {5, 5}, {10, 10}}},
        {"vertical run", {{2, 0}, {2, 7}, {2, 3}, {2, 9}}},
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"square clockwise", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
        {"square at 45 degrees", {{5, 0}, {10, 5}, {5, 10}, {0, 5}}},
        {"40 x 20", {{100, 100}, {140, 100}, {140, 120}, {100, 120}}},
        {"square with inner points", {{0, 0}, {4, 4}, {10, 0}, {6, 5}, {10, 10}, {0, 10}, {5, 5}}},
        {"triangle", {{0, 0}, {30, 0}, {10, 17}}},
        {"repeated corners", {{0, 0}, {0, 0}, {8, 0}, {8, 0}, {8, 3}, {0, 3}, {0, 3}}},
        {"huge", {{-1e30f, 0}, {1e30f, 1}, {0, 1e30f}}},
        {"tiny", {{0, 0}, {1e-30f, 0}, {0, 1e-30f}}},
    };
    for (const auto& [name, points] : cases) ExpectSameRectangle(points, stand, name);
    // Regular polygons at many turns: the calipers meet equal areas at every quarter turn.
    for (int corners = 3; corners <= 12; ++corners) {
        // Turns of 0, 7, 14 and so on to 84 degrees make 13 per corner count, 130 polygons in all.
        for (int turn = 0; turn < 90; turn += 7) {
            std::vector<cv::Point2f> points;
            for (int i = 0; i < corners; ++i) {
                const double a = (turn + 360.0 * i / corners) * CV_PI / 180.0;
                // Rounding to whole pixels gives corners like the recognizer's. Four corners at
                // turn 0 are (380, 200), (300, 280), (220, 200) and (300, 120); at most other
                // turns the polygon is only nearly regular.
                points.emplace_back(static_cast<float>(cvRound(300 + 80 * std::cos(a))),
                                    static_cast<float>(cvRound(200 + 80 * std::sin(a))));
            }
            ExpectSameRectangle(points, stand,
                                std::to_string(corners) + " corners turned " + std::to_string(turn));
        }
    }
}

TEST(ShapeRecognizerBuffers, SameResultsAndPreviewAsOpenCvsCallsOnTheShapeSweep) {
    // Deriving from the recognizer gives the test access to showPreview without any screen around
    // it.
    struct Probe : ShapeRecognizer {
        explicit Probe(bool preview) { showPreview = preview; }
    };
    for (bool preview : {false, true}) {
        // One recognizer for the whole sweep, as on a screen: its buffers carry over from frame to frame.
        Probe recognizer(preview);
        int shapes = 0;
        for (const SweepFrame& frame : ShapeSweepFrames()) {
            // Both analyses draw into the frame they are given, so each gets its own copy of the
            // same pixels.
            cv::Mat ours = frame.rgba.clone();
            cv::Mat reference = frame.rgba.clone();
            const PlainResult expected = PlainAnalysis(reference, preview);
            const auto& got = recognizer.AnalyseFrame(ours);
            const std::string where = std::string(preview ? "preview, " : "") + frame.name;
            EXPECT_EQ(got, expected.shapes) << where;
            // This counts list entries, including those of Shape::None, so the bound after the
            // loop shows that pieces were found, not that they were named.
            shapes += static_cast<int>(got.size());
            if (preview) {
                // NORM_INF is the largest difference in any channel of any pixel, so 0.0 means
                // identical pictures. The call also requires both to have the same size and type.
                EXPECT_EQ(cv::norm(ours, reference, cv::NORM_INF), 0.0) << "preview differs, " << where;
            }
        }
        EXPECT_GT(shapes, 100) << (preview ? "preview" : "no preview");
    }
}

}  // namespace
