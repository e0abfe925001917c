/*
 * Checks how contours are measured and how the play board's outline is picked from them, first on
 * hand-made shapes and then on rendered table scenes. The hand-made contours vary one property at
 * a time, so that each rule of the selection shows on its own. In the scene tests a rendered frame
 * goes through one of two edge pipelines, CalculateContourData turns the edges into measured
 * contours, and GetBoundingContour picks one or returns null. The result is held against the board
 * corners that the renderer reports, or must be null where the table has no board.
 */
#include "recognition/recognizer_base_class.h"

#include "platform/log.h"
#include "sim/virtual_table.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <iostream>

namespace Orvo::OpenCV {
namespace {

using ContourData = RecognizerBaseClass::ContourData;

// The rectangle's corners in the order that gives the wanted orientation.
std::vector<cv::Point> Rectangle(cv::Rect rect, int orientation) {
    // Listed top left, top right, bottom right, bottom left, the points have a positive oriented
    // area in image coordinates (y pointing down). They are therefore reversed only when -1 is
    // asked for.
    std::vector<cv::Point> points{
        rect.tl(), {rect.x + rect.width, rect.y}, rect.br(), {rect.x, rect.y + rect.height}};
    // A zero area counts as positive here, the same convention as ContourData's orientation, so a
    // rectangle without area must not be asked for with -1.
    if ((cv::contourArea(points, true) >= 0 ? 1 : -1) != orientation)
        std::reverse(points.begin(), points.end());
    return points;
}

TEST(ContourData, MeasuresAreaOrientationAndBox) {
    for (int orientation : {1, -1}) {
        // The corners span 40 x 30, which gives the area 1200, while the box also counts the end
        // pixels and is 41 x 31. The centre is taken from the box: 10 + 41 / 2 = 30.5 and 20 + 31
        // / 2 = 35.5. Reversing the points may change the orientation only.
        const ContourData data(Rectangle({10, 20, 40, 30}, orientation));
        EXPECT_EQ(data.orientation, orientation);
        EXPECT_FLOAT_EQ(data.area, 1200.0f);
        EXPECT_EQ(data.boundingRect, cv::Rect(10, 20, 41, 31)) << "boundingRect counts the end pixels";
        EXPECT_EQ(data.center, cv::Point2d(30.5, 35.5));
    }
    const ContourData line({{0, 0}, {5, 0}});
    EXPECT_EQ(line.orientation, 1) << "a zero oriented area counts as positive";
    EXPECT_FLOAT_EQ(line.area, 0.0f);
}

TEST(CalculateContourData, MeasuresEveryContourOfAnEdgeImage) {
    cv::Mat edges = cv::Mat::zeros(100, 120, CV_8UC1);
    cv::rectangle(edges, cv::Rect(10, 10, 50, 40), cv::Scalar(255), 3);
    cv::rectangle(edges, cv::Rect(80, 60, 20, 20), cv::Scalar(255), cv::FILLED);
    const std::vector<ContourData> contours = RecognizerBaseClass::CalculateContourData(edges);
    // The thick frame has an outer and an inner outline, the filled square one.
    ASSERT_EQ(contours.size(), 3u);
    // OpenCV traces outer borders and holes in opposite directions, so the frame's two outlines
    // differ in sign. Counting at least one negative contour checks this without fixing which of
    // them it is.
    int negative = 0;
    for (const ContourData& contour : contours) negative += contour.orientation == -1;
    EXPECT_GE(negative, 1);

    // The capture has to exist before the calls below, or their message would not be recorded. An
    // empty matrix and a three-channel one must both give an empty list instead of an exception
    // from OpenCV.
    platform::LogCapture log;
    EXPECT_TRUE(RecognizerBaseClass::CalculateContourData(cv::Mat()).empty());
    EXPECT_TRUE(
        RecognizerBaseClass::CalculateContourData(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0))).empty());
    EXPECT_TRUE(log.Contains("1-channel"));
}

TEST(GetBoundingContour, RulesOfThePlayAreaOutline) {
    // The centre and area of a 640 x 480 frame. The selection takes them as arguments, so the
    // cases need no picture.
    const cv::Point2d centre(320, 240);
    const double total = 640.0 * 480.0;
    std::vector<cv::Point> circle;
    // A step of 4 degrees gives about 90 vertices, far more than a board outline should keep after
    // simplification. With a radius of 150 around the frame centre, the circle is neither too
    // small nor off centre.
    cv::ellipse2Poly(cv::Point(320, 240), cv::Size(150, 150), 0, 0, 360, 4, circle);
    // An L shape whose inward corner at (300, 250) breaks convexity, although its box contains the
    // frame centre.
    std::vector<cv::Point> notch{{100, 100}, {500, 100}, {500, 400}, {300, 400}, {300, 250}, {100, 250}};
    if (cv::contourArea(notch, true) >= 0)
        std::reverse(notch.begin(), notch.end());
    // Brought to negative orientation like the notch above, because a positive contour is refused
    // for that reason alone and the case would then prove nothing about corners.
    std::vector<cv::Point> clockwiseCircle = circle;
    if (cv::contourArea(clockwiseCircle, true) >= 0)
        std::reverse(clockwiseCircle.begin(), clockwiseCircle.end());
    struct Case {
        std::string name;
        std::vector<std::vector<cv::Point>> contours;
        int expected;  // index of the winner, -1 for none
    };
    // The box test is half open: a centre on the left or top edge is inside, one on the right or
    // bottom edge is not (80 + 160 = 240 for the bottom). The size limit lies between 15 x 15 =
    // 225 and 25 x 25 = 625 square pixels of the frame's 307200. In the last case the first
    // rectangle has the larger area, 10000 against 2500, but loses because the centre is outside
    // it.
    const std::vector<Case> cases{
        {"empty list", {}, -1},
        {"board", {Rectangle({100, 80, 400, 300}, -1)}, 0},
        {"positive orientation", {Rectangle({100, 80, 400, 300}, 1)}, -1},
        // boundingRect is one wider than the corner span: x + width = 320 puts the centre on the right edge.
        {"centre on the right edge", {Rectangle({100, 80, 219, 300}, -1)}, -1},
        {"centre on the left edge", {Rectangle({320, 80, 200, 300}, -1)}, 0},
        {"centre on the bottom edge", {Rectangle({100, 80, 400, 159}, -1)}, -1},
        {"centre on the top edge", {Rectangle({100, 240, 400, 100}, -1)}, 0},
        {"too small", {Rectangle({315, 235, 15, 15}, -1)}, -1},
        {"just large enough", {Rectangle({300, 220, 25, 25}, -1)}, 0},
        {"too many corners", {clockwiseCircle}, -1},
        {"not convex", {notch}, -1},
        {"largest wins", {Rectangle({300, 220, 50, 50}, -1), Rectangle({100, 80, 400, 300}, -1)}, 1},
        {"earliest among equals",
         {Rectangle({100, 80, 400, 300}, -1), Rectangle({110, 90, 400, 300}, -1)},
         0},
        {"the centre must be inside",
         {Rectangle({0, 0, 100, 100}, -1), Rectangle({300, 220, 50, 50}, -1)},
         1},
    };
    for (const Case& c : cases) {
        std::vector<ContourData> data;
        // All contours are added before the search, since the result is a pointer into this vector
        // and growing it afterwards would invalidate that pointer.
        for (const auto& contour : c.contours) data.emplace_back(contour);
        const ContourData* found = RecognizerBaseClass::GetBoundingContour(data, centre, total);
        if (c.expected < 0) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            // Compared by address, so that an equal-looking contour at another index does not
            // pass.
            EXPECT_EQ(found, &data[c.expected]) << c.name;
        }
    }
}

// The board's edge image as the tile recognizer prepares it, and as the shape recognizer does.
cv::Mat TileEdges(const cv::Mat& rgba) {
    cv::Mat blurred, grey, edges;
    // Blurs the colour frame before the grey conversion, with the kernel, thresholds and dilation
    // that TileFrameAnalysis uses for its board edges. The two have to change together, or this
    // test no longer covers the recognizer's input. The blur goes to a matrix of its own, as the
    // caller still needs the frame for the other pipeline.
    cv::GaussianBlur(rgba, blurred, cv::Size(3, 3), 0);
    cv::cvtColor(blurred, grey, cv::COLOR_RGB2GRAY);
    cv::Canny(grey, edges, 30, 90);
    // Thickening the edges by a pixel on each side bridges small breaks, so that the board's
    // border can be traced as one closed outline.
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    return edges;
}
cv::Mat ShapeEdges(const cv::Mat& rgba) {
    cv::Mat grey, edges;
    // Here the order is reversed: grey first, then a wider blur, with higher Canny thresholds and
    // a full square kernel for the dilation.
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Canny(grey, edges, 40, 120);
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    return edges;
}

// Eight number tiles and a star-shaped piece spread over the board.
std::vector<sim::Piece> Clutter() {
    std::vector<sim::Piece> pieces;
    for (int i = 0; i < 8; ++i) {
        sim::Piece tile;
        tile.picture = cv::Mat(128, 128, CV_8UC3, cv::Scalar(60, 140, 230));
        cv::putText(tile.picture, std::to_string(i), {30, 100}, cv::FONT_HERSHEY_SIMPLEX, 3.2, {20, 20, 20},
                    10);
        tile.size = {32.0f, 32.0f};
        // Five tiles go in the first row and three in the second: i = 6 gives x = -110 + 48 = -62
        // and y = -50 + 80 = 30. The integer division i / 5 picks the row. Neighbours are 48 apart
        // and a tile's diagonal is about 45, so they do not touch at any rotation.
        tile.centre = {-110.0f + 48.0f * (i % 5), -50.0f + 80.0f * static_cast<float>(i / 5)};
        tile.rotation = 13.0f * i;
        pieces.push_back(tile);
    }
    pieces.push_back(sim::MakeShapePiece(sim::ShapeKind::Star, 50.0f, {100.0f, 60.0f}, 0.0f, {230, 200, 40}));
    return pieces;
}

// How much of the true board quadrilateral the found outline covers, as intersection over union.
double Overlap(const std::vector<cv::Point>& found, const std::vector<cv::Point2f>& truth) {
    // The intersection below works on convex polygons only, so the traced outline is replaced by
    // its hull. The true quadrilateral has to be convex already.
    std::vector<cv::Point2f> hull;
    std::vector<cv::Point2f> points(found.begin(), found.end());
    cv::convexHull(points, hull);
    std::vector<cv::Point2f> intersection;
    // The last argument makes a polygon lying wholly inside the other count as shared area. An
    // outline of 100 x 100 inside a truth of 100 x 104 then gives 10000 / 10400, about 0.96.
    const double shared = cv::intersectConvexConvex(hull, truth, intersection, true);
    const double union_ = cv::contourArea(hull) + cv::contourArea(truth) - shared;
    return union_ > 0 ? shared / union_ : 0.0;
}

TEST(GetBoundingContour, FindsTheBoardOverASweepOfPosesAndLighting) {
    struct Lighting {
        std::string name;
        sim::Lighting light;
    };
    std::vector<Lighting> lightings{{"even", {}}, {"gradient", {}}, {"dim", {}}};
    // The adjustments go by index, so they depend on the order of the list above.
    lightings[1].light.gradient = 0.45f;
    lightings[1].light.gradientAngle = 30.0f;
    lightings[2].light.brightness = 0.6f;
    lightings[2].light.vignette = 0.3f;
    const std::vector<std::pair<std::string, sim::TableSurface>> surfaces{
        {"plain", sim::TableSurface::Plain},
        {"wood", sim::TableSurface::Wood},
        {"cloth", sim::TableSurface::Cloth}};
    struct Tally {
        int frames = 0;
        int found = 0;
    };
    std::map<std::string, Tally> byPath;
    std::map<float, Tally> byTilt;
    sim::VirtualTable table;
    // Raised for every scene, including those skipped later, so a seed printed by a failure
    // belongs to one combination of the sweep.
    std::uint64_t seed = 1;
    // Per pose: a bare board seen from near and a board with tiles and a shape piece seen from
    // further away, both through mild blur and noise; and the cluttered board through heavy defocus,
    // motion blur, noise and JPEG compression, which only has to be found in most frames.
    struct Setup {
        std::string name;
        float distance;
        sim::Degradations degradations;
        bool pieces;
        bool mustFind;
    };
    const std::vector<Setup> setups{
        {"near, bare, mild", 350.0f, {0.7f, 0.0f, 0.0f, 2.0f, 0}, false, true},
        {"far, pieces, mild", 450.0f, {0.7f, 0.0f, 0.0f, 2.0f, 0}, true, true},
        {"far, pieces, heavy", 450.0f, {1.5f, 4.0f, 60.0f, 6.0f, 60}, true, false}};
    Tally heavy;
    for (float tilt : {0.0f, 10.0f, 20.0f, 30.0f, 35.0f}) {
        for (float rotation : {0.0f, 100.0f, 215.0f}) {
            for (const Setup& setup : setups) {
                for (const auto& [surfaceName, surface] : surfaces) {
                    for (const Lighting& lighting : lightings) {
                        sim::TableScene scene;
                        scene.surface = surface;
                        scene.tableColour = surface == sim::TableSurface::Wood ? cv::Scalar(140, 100, 65)
                                                                               : cv::Scalar(92, 84, 78);
                        scene.seed = seed++;
                        scene.camera.tilt = tilt;
                        scene.camera.rotation = rotation;
                        scene.camera.distance = setup.distance;
                        scene.lighting = lighting.light;
                        scene.degradations = setup.degradations;
                        if (setup.pieces)
                            scene.pieces = Clutter();
                        const sim::TableFrame frame = table.Render(scene);
                        // Without the board in view there is no true outline to compare with, so
                        // the frame enters no tally.
                        if (!frame.truth.boardInView)
                            continue;
                        for (const auto& [pathName, edges] : {std::pair{"tile", TileEdges(frame.rgba)},
                                                              std::pair{"shape", ShapeEdges(frame.rgba)}}) {
                            const auto contours = RecognizerBaseClass::CalculateContourData(edges);
                            const ContourData* board = RecognizerBaseClass::GetBoundingContour(
                                contours, cv::Point2d(320, 240), 640.0 * 480.0);
                            // A null result counts as a miss, and so does a contour that covers
                            // the wrong area. The null check must come first, because Overlap
                            // reads the board's points.
                            const bool ok = board && Overlap(board->points, frame.truth.boardCorners) > 0.9;
                            Tally& path = byPath[pathName];
                            ++path.frames;
                            path.found += ok;
                            if (setup.mustFind) {
                                ++byTilt[tilt].frames;
                                byTilt[tilt].found += ok;
                            }
                            if (!setup.mustFind) {
                                ++heavy.frames;
                                heavy.found += ok;
                            } else if (tilt <= 30.0f) {
                                EXPECT_TRUE(ok)
                                    << "board missed: " << pathName << " edges, tilt " << tilt
                                    << ", rotation " << rotation << ", " << setup.name << ", " << surfaceName
                                    << " table, " << lighting.name << " light, seed " << scene.seed;
                            }
                        }
                    }
                }
            }
        }
    }
    for (const auto& [tilt, tally] : byTilt) {
        std::cout << "board found at tilt " << tilt << " (mild degradations): " << tally.found << "/"
                  << tally.frames << "\n";
        EXPECT_GT(tally.frames, 0);
    }
    for (const auto& [path, tally] : byPath) {
        std::cout << "board found with " << path << " edges: " << tally.found << "/" << tally.frames << "\n";
    }
    std::cout << "board found through heavy degradations: " << heavy.found << "/" << heavy.frames << "\n";
    // Requires 90 percent in whole numbers, without rounding: of 270 frames, 243 pass (2430
    // against 2430) and 242 do not.
    EXPECT_GE(heavy.found * 10, heavy.frames * 9)
        << "heavy degradations: " << heavy.found << "/" << heavy.frames;
}

TEST(GetBoundingContour, FindsNoBoardOnAnEmptyTable) {
    sim::VirtualTable table;
    int frames = 0;
    for (auto surface : {sim::TableSurface::Plain, sim::TableSurface::Wood, sim::TableSurface::Cloth}) {
        for (float tilt : {0.0f, 20.0f, 35.0f}) {
            for (std::uint64_t seed : {3u, 4u}) {
                sim::TableScene scene;
                scene.showBoard = false;
                scene.surface = surface;
                scene.tableColour =
                    surface == sim::TableSurface::Wood ? cv::Scalar(140, 100, 65) : cv::Scalar(92, 84, 78);
                // Both seeds follow the loop, so each surface and tilt is tried with two different
                // tables, also turned differently: 111 and 148 degrees.
                scene.tableSeed = seed;
                scene.seed = seed;
                scene.camera.tilt = tilt;
                scene.camera.rotation = 37.0f * static_cast<float>(seed);
                scene.degradations.noise = 2.0f;
                scene.lighting.gradient = 0.3f;
                const sim::TableFrame frame = table.Render(scene);
                for (const cv::Mat& edges : {TileEdges(frame.rgba), ShapeEdges(frame.rgba)}) {
                    const auto contours = RecognizerBaseClass::CalculateContourData(edges);
                    EXPECT_EQ(RecognizerBaseClass::GetBoundingContour(contours, cv::Point2d(320, 240),
                                                                      640.0 * 480.0),
                              nullptr)
                        << "a board found on an empty table: surface " << static_cast<int>(surface)
                        << ", tilt " << tilt << ", seed " << seed;
                    ++frames;
                }
            }
        }
    }
    // 3 surfaces x 3 tilts x 2 seeds x 2 edge pipelines. The count shows that no combination was
    // left out.
    EXPECT_EQ(frames, 36);
}

}  // namespace
}  // namespace Orvo::OpenCV
