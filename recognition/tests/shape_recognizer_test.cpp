/*
 * Tests shape recognition at three levels: the edge-length rules alone, the classification of
 * corner lists, and the analysis of whole rendered frames. Small builders make the corner lists,
 * and the tests derive the outline area that Classify also takes by dividing the polygon's area by
 * the share it should appear to keep. The frame tests lay a shape in a scene, render it and hand
 * the pixels to a recognizer whose preview flag is set by a derived class. The last test runs a
 * plain version of the analysis beside it on a second copy of the frame, since both write into
 * their input, and compares the lists and, with the preview on, the pictures.
 */
#include "recognizer_scenes.h"

#include "recognition/utilities.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::RecognizerBaseClass;
using Orvo::OpenCV::ShapeRecognizer;
using Orvo::OpenCV::Utilities;
using Shape = ShapeRecognizer::ShapeType;

// Turns each point about the origin, then moves it to the centre and rounds to whole pixels. As y
// grows downwards, a positive angle turns clockwise on the screen. The corner (-50, -50) turned by
// 45 degrees becomes (0, -70.7) and ends at (300, 129).
std::vector<cv::Point> Polygon(std::initializer_list<cv::Point2d> points, double turnDegrees = 0.0,
                               cv::Point2d centre = {300, 200}) {
    const double a = turnDegrees * CV_PI / 180.0;
    std::vector<cv::Point> out;
    for (const cv::Point2d& p : points) {
        out.emplace_back(cvRound(centre.x + p.x * std::cos(a) - p.y * std::sin(a)),
                         cvRound(centre.y + p.x * std::sin(a) + p.y * std::cos(a)));
    }
    return out;
}

// Corners lie at equal angles around (300, 200), the first one at startDegrees. Regular(5, 60,
// -90) starts at the top, at (300, 140); Regular(8, 60, 22.5) starts at (355, 223), which gives
// the octagon a vertical right side.
std::vector<cv::Point> Regular(int corners, double radius, double startDegrees = 0.0) {
    std::vector<cv::Point> out;
    for (int i = 0; i < corners; ++i) {
        const double a = (startDegrees + 360.0 * i / corners) * CV_PI / 180.0;
        out.emplace_back(cvRound(300 + radius * std::cos(a)), cvRound(200 + radius * std::sin(a)));
    }
    return out;
}

// contourArea is used without its orientation flag, so the result is not negative whichever way
// the corners run.
float Area(const std::vector<cv::Point>& polygon) {
    return static_cast<float>(cv::contourArea(polygon));
}

TEST(ShapeTests, SemicircleNeedsFiveEdgesAndOneTwiceAsLong) {
    struct Case {
        // Edge lengths with the longest first. The rule compares the first two entries, so the
        // order matters.
        std::vector<float> sorted;
        bool expected;
    };
    const std::vector<Case> cases{
        {{100, 50, 40, 30, 20}, true},  // exactly half
        {{100, 50.5f, 40, 30, 20}, false},
        {{100, 40, 40, 30}, false},  // only four edges
        {{100, 30, 30, 30, 30, 30}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ShapeRecognizer::IsSemiCircle(c.sorted), c.expected) << c.sorted[1];
}

TEST(ShapeTests, ConeNeedsTwoNeighbouringLongSidesAndShortOthers) {
    struct Case {
        // Edge lengths in their order around the polygon, not sorted, because the rule asks which
        // sides are neighbours.
        std::vector<float> edges;
        bool expected;
        const char* why;
    };
    // The limit works out as follows: the long sides add up to 200, a quarter of that is 50, so
    // others averaging 50 pass and 51 fail. In the last case the remaining 100 and 5 average 52.5,
    // which is too long.
    const std::vector<Case> cases{
        {{100, 100, 20, 20}, true, "long sides 0 and 1"},
        {{100, 20, 20, 100}, true, "long sides wrap round: 3 and 0"},
        {{100, 20, 100, 20}, false, "long sides not neighbours"},
        {{100, 100, 50, 50}, true, "others' mean exactly a quarter of the long sum"},
        {{100, 100, 51, 51}, false, "others too long"},
        {{100, 100, 20}, false, "fewer than four edges"},
        {{100, 100, 100, 5}, false, "three equal long sides: 0 and 1 are taken and the third is too long"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShapeRecognizer::IsCone(c.edges), c.expected) << c.why;
}

TEST(ShapeTests, PolygonsAreClassifiedByTheFirstRuleThatApplies) {
    struct Case {
        std::vector<cv::Point> corners;
        float keptAreaShare;  // the polygon's area over the outline's area
        Shape expected;
        const char* what;
    };
    // Half the width of a rhombus whose half height is 60, about 34.6. Half the angle at the top
    // is then 30 degrees, which gives corners of 60 and 120 degrees.
    const double h = 60 * std::tan(CV_PI / 6);
    // The cone's legs are about 122.6 each and its other sides 80 and 30. Their mean of 55 is
    // below a quarter of the legs' sum, about 61.3. The pairs with 7 and 8 corners change only the
    // kept share, which shows that it decides between a circle and the other result.
    const std::vector<Case> cases{
        {Polygon({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}, 45), 1.0f, Shape::Square, "square turned 45"},
        {Polygon({{-80, -40}, {80, -40}, {80, 40}, {-80, 40}}, 10), 1.0f, Shape::Rectangle, "2:1 rectangle"},
        {Polygon({{0, -60}, {h, 0}, {0, 60}, {-h, 0}}), 1.0f, Shape::Diamond, "rhombus of 60 and 120"},
        {Polygon({{-80, 40}, {80, 40}, {30, -40}, {-30, -40}}), 1.0f, Shape::Trapezium, "trapezium"},
        {Polygon({{-40, 60}, {40, 60}, {15, -60}, {-15, -60}}), 1.0f, Shape::Cone, "long legs within 20 %"},
        {Polygon({{0, -60}, {55, 40}, {-55, 40}}), 1.0f, Shape::Triangle, "triangle"},
        {Regular(5, 60, -90), 1.0f, Shape::Pentagon, "pentagon"},
        {Regular(6, 60), 1.0f, Shape::Hexagon, "hexagon"},
        {Regular(8, 60, 22.5), 0.97f, Shape::Octagon, "octagon keeping 97 %"},
        {Regular(8, 60, 22.5), 0.90f, Shape::Circle, "8 corners keeping 90 %"},
        {Regular(12, 60), 0.94f, Shape::Circle, "12-corner circle"},
        {Regular(7, 60), 0.96f, Shape::None, "7 corners keeping 96 %"},
        {Regular(7, 60), 0.90f, Shape::Circle, "7 corners keeping 90 %"},
    };
    for (const Case& c : cases) {
        // Dividing by the share gives the outline area that the polygon would have come from. With
        // 0.90 the polygon appears to have lost a tenth of its outline, as happens when straight
        // sides cut across an arc.
        EXPECT_EQ(ShapeRecognizer::Classify(c.corners, Area(c.corners) / c.keptAreaShare), c.expected)
            << c.what;
    }
    // An oval: a flattened 12-corner outline, longer than 1.3 : 1.
    std::vector<cv::Point> oval;
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * CV_PI * i / 12;
        // Half axes of 80 and 40 make the outline 160 by 80, a ratio of 2 : 1 and well past the
        // limit.
        oval.emplace_back(cvRound(300 + 80 * std::cos(a)), cvRound(200 + 40 * std::sin(a)));
    }
    EXPECT_EQ(ShapeRecognizer::Classify(oval, Area(oval) / 0.9f), Shape::Oval);
    // Ten corners make a star whatever their angles.
    EXPECT_EQ(ShapeRecognizer::Classify(Regular(10, 60), Area(Regular(10, 60))), Shape::Star);
    // A semicircle: a flat side and five short arc edges; it would pass the cone test too.
    std::vector<cv::Point> half{{200, 200}};
    // Six points from 180 to 360 degrees in steps of 36, on the upper half of the circle because y
    // grows downwards. The flat side is 200 long and each arc edge about 61.8, less than half of
    // it.
    for (int i = 0; i <= 5; ++i) {
        const double a = CV_PI + CV_PI * i / 5;
        half.emplace_back(cvRound(300 + 100 * std::cos(a)), cvRound(200 + 100 * std::sin(a)));
    }
    // The loop's first point is (200, 200) again. Without this line the corner would come twice
    // and add an edge of length zero.
    half.erase(half.begin());
    EXPECT_EQ(ShapeRecognizer::Classify(half, Area(half) / 0.96f), Shape::Semicircle);
}

TEST(ShapeTests, NamesRoundTrip) {
    // The round trip also proves that these 14 names differ: if two shapes shared a name, the
    // lookup could return only one of them and the other would fail.
    for (int i = 0; i <= 13; ++i) {
        const auto shape = static_cast<Shape>(i);
        EXPECT_EQ(ShapeRecognizer::ShapeFromName(ShapeRecognizer::ShapeName(shape)), shape);
    }
    EXPECT_EQ(ShapeRecognizer::ShapeName(static_cast<Shape>(99)), "None");
    EXPECT_EQ(ShapeRecognizer::ShapeFromName("Blob"), Shape::None);
}

// The shape analysis written out plainly as the recognizer is meant to work (in-place frame
// conversions, fresh lists), the reference for the recognizer's shortcuts.
ShapeRecognizer::ShapeList PlainShapeAnalysis(cv::Mat& sourceMat, bool showPreview) {
    ShapeRecognizer::ShapeList result;
    const cv::Mat dilateKernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
    const double total = static_cast<double>(sourceMat.cols * sourceMat.rows);
    const cv::Point2d centre(sourceMat.cols / 2, sourceMat.rows / 2);
    // From here on the caller's frame is overwritten: grey, then blurred, then an edge map.
    // Callers that need the original pixels must pass a copy.
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_RGBA2GRAY);
    cv::GaussianBlur(sourceMat, sourceMat, cv::Size(5, 5), 0);
    cv::Canny(sourceMat, sourceMat, 40, 120);
    cv::dilate(sourceMat, sourceMat, dilateKernel);
    cv::Mat processed = sourceMat.clone();
    // This comes before the first return, so even a frame without a board ends as a four-channel
    // edge picture, which the comparison of previews relies on.
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_GRAY2RGBA);
    const auto contours = RecognizerBaseClass::CalculateContourData(processed);
    const auto* board = RecognizerBaseClass::GetBoundingContour(contours, centre, total);
    if (!board)
        return result;
    if (showPreview)
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{board->points}, 0,
                         cv::Scalar(255, 0, 0, 255), 3);
    const Orvo::OpenCV::ContourData* piece = nullptr;
    for (const auto& contour : contours) {
        // The board is in the same list and has to be skipped by address. Contours of the other
        // orientation, and those with at least half the board's area, cannot be the piece either.
        if (&contour == board || contour.orientation != 1 || !(contour.area < board->area * 0.5f))
            continue;
        // A contour that lies mostly outside the board's box is ignored. With a box of 30 x 30,
        // more than 450 of its 900 pixels must overlap.
        if (!((board->boundingRect & contour.boundingRect).area() > 0.5 * contour.boundingRect.area()))
            continue;
        if (!piece || contour.area > piece->area)
            piece = &contour;
    }
    if (!piece)
        return result;
    std::vector<cv::Point2f> points(piece->points.begin(), piece->points.end()), polygon;
    // The tolerance is 2.5 % of the closed perimeter, so 8 pixels for an outline of 320. It
    // determines how many corners Classify sees.
    cv::approxPolyDP(points, polygon, 0.025 * cv::arcLength(points, true), true);
    std::vector<cv::Point> corners;
    for (const auto& p : polygon) corners.emplace_back(cvRound(p.x), cvRound(p.y));
    const Shape shape = ShapeRecognizer::Classify(corners, piece->area);
    if (showPreview && shape != Shape::None) {
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{corners}, 0,
                         cv::Scalar(0, 255, 0, 255), 3);
        // putText takes the point as the bottom left of the text, so the name starts at the
        // piece's centre and runs to the right.
        cv::putText(sourceMat, std::string(ShapeRecognizer::ShapeName(shape)), cv::Point(piece->center),
                    cv::FONT_HERSHEY_COMPLEX, 1.0, cv::Scalar(0, 0, 255, 255), 2);
    }
    // A piece that fits no rule is reported too, as Shape::None with its corners.
    result.emplace_back(shape, std::vector<cv::Point2d>(corners.begin(), corners.end()));
    return result;
}

// GoogleTest creates a new fixture object for each test, so the tests do not share a table.
class ShapeFrames : public ::testing::Test {
  protected:
    // A recognizer with the preview on or off, fed frames outside the camera pipeline.
    struct Probe : ShapeRecognizer {
        explicit Probe(bool preview) { showPreview = preview; }
    };
    sim::VirtualTable table;
};

TEST_F(ShapeFrames, EachShapeAtTheNominalPoseWithItsCorners) {
    // One recognizer sees all the shapes in turn, so the check for exactly one result also fails
    // if an earlier shape stays in the list.
    Probe recognizer(false);
    std::mt19937 random(21);
    for (int kind = 0; kind < sim::kShapeKindCount; ++kind) {
        sim::TableScene scene;
        NominalView({640, 480}, scene);
        LayShape(random, static_cast<sim::ShapeKind>(kind), scene);
        sim::TableFrame frame = table.Render(scene);
        const auto& result = recognizer.AnalyseFrame(frame.rgba);
        const std::string name = sim::ShapeKindName(static_cast<sim::ShapeKind>(kind));
        // This must stop the test on failure, because calling front() on an empty list is
        // undefined.
        ASSERT_EQ(result.size(), 1u) << name << ": " << Describe(scene);
        EXPECT_EQ(ShapeRecognizer::ShapeName(result.front().first), name) << Describe(scene);
        // Every corner lies on the piece's outline, within a few pixels.
        const auto* truth = frame.truth.First(sim::PieceKind::Shape);
        ASSERT_NE(truth, nullptr);
        for (const cv::Point2d& corner : result.front().second) {
            // With its last argument true, pointPolygonTest returns a signed distance, positive
            // inside and negative outside. The absolute value lets a corner lie just under 6
            // pixels off on either side.
            EXPECT_LT(std::abs(cv::pointPolygonTest(truth->corners, cv::Point2f(corner), true)), 6.0) << name;
        }
    }
}

TEST_F(ShapeFrames, AnEmptyBoardAndAMissingBoardGiveEmptyLists) {
    Probe recognizer(false);
    sim::TableScene scene;
    NominalView({640, 480}, scene);
    sim::TableFrame empty = table.Render(scene);
    EXPECT_TRUE(recognizer.AnalyseFrame(empty.rgba).empty());
    std::mt19937 random(2);
    LayShape(random, sim::ShapeKind::Star, scene);
    // The star stays in the scene while the board is hidden. The list must still be empty, because
    // a piece is only looked for relative to a board.
    scene.showBoard = false;
    sim::TableFrame noBoard = table.Render(scene);
    EXPECT_TRUE(recognizer.AnalyseFrame(noBoard.rgba).empty());
}

TEST_F(ShapeFrames, SameResultsAsThePlainAnalysisWithAndWithoutPreview) {
    std::mt19937 random(8);
    // The generator is not reseeded for the second pass, so the passes need not see the same
    // scenes; each frame is compared only with its own reference.
    for (bool preview : {false, true}) {
        Probe recognizer(preview);
        for (int frameIndex = 0; frameIndex < 26; ++frameIndex) {
            sim::TableScene scene;
            RandomView(random, Sweep{}, {640, 480}, scene);
            // Frames 4, 13 and 22 get no shape, which leaves 23 with one in each pass. The 26
            // indexes run through the 13 kinds twice, so each kind is laid at least once.
            if (frameIndex % 9 != 4)
                LayShape(random, static_cast<sim::ShapeKind>(frameIndex % 13), scene);
            const sim::TableFrame frame = table.Render(scene);
            cv::Mat ours = frame.rgba.clone();
            cv::Mat reference = frame.rgba.clone();
            const auto expected = PlainShapeAnalysis(reference, preview);
            const auto& got = recognizer.AnalyseFrame(ours);
            const std::string where =
                "frame " + std::to_string(frameIndex) + (preview ? " preview" : "") + ": " + Describe(scene);
            EXPECT_EQ(got, expected) << where;
            if (preview) {
                // Only checked with the preview on; in the other pass the frame's final pixels are
                // not compared, just the lists.
                EXPECT_EQ(cv::norm(ours, reference, cv::NORM_INF), 0.0) << "preview differs, " << where;
            }
        }
    }
}

}  // namespace
