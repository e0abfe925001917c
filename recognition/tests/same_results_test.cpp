// The tile analysis's faster pieces against the OpenCV calls they stand in for, on virtual-table
// frames across the sweep conditions and on edge cases: every result must be identical.

#include "recognizer_scenes.h"

#include "recognition/contour_helpers.h"
#include "recognition/contour_tracer.h"
#include "recognition/hsv_on_demand.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/opencv_copies.h"
#include "recognition/polygon_approximation.h"
#include "recognition/shared_gradient_canny.h"
#include "recognition/square_comparison.h"
#include "recognition/utilities.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::ContourData;
using Orvo::OpenCV::ContourTracer;
using Orvo::OpenCV::ErodedDifference;
using Orvo::OpenCV::HsvOnDemand;
using Orvo::OpenCV::SharedGradientCanny;

// The name goes into the assertion messages, so a failure tells which frame it came from and what
// lay on the table.
struct NamedFrame {
    std::string name;
    cv::Mat rgba;
};

// Frames of every kind the recognizers see: tiles, clutter, shapes, a colouring page, no board,
// at two sizes, drawn from the whole sweep (tilt, fill, light, noise, blur, JPEG).
const std::vector<NamedFrame>& Frames() {
    // Built on the first call and shared by the later ones, so the tests must leave the pixels
    // alone: a cv::Mat copied from a frame still points at the same buffer. One generator runs
    // through the whole list, so an extra random draw in one frame changes the frames after it.
    static const std::vector<NamedFrame> frames = [] {
        std::vector<NamedFrame> list;
        sim::VirtualTable table;
        std::mt19937 random(404);
        for (int index = 0; index < 36; ++index) {
            const cv::Size size = index % 6 == 5 ? cv::Size(1280, 720) : cv::Size(640, 480);
            sim::TableScene scene;
            // Nominal views fall on index 0, 9, 18 and 27, which leave 0, 1, 2 and 3 when divided
            // by 4, so each kind of content below is seen once without tilt or camera faults.
            if (index % 9 == 0) {
                NominalView(size, scene);
            } else {
                RandomView(random, Sweep{}, size, scene);
            }
            switch (index % 4) {
                case 0:
                    // The indexes reaching this case are multiples of 4, so the tile count is 1, 5
                    // or 9: index 8 lays 9 tiles, index 12 lays 1 again.
                    LayTiles(random, 1 + index % 12, scene);
                    break;
                case 1:
                    // Index 5 and 25 give a count of 0 here, so those frames hold clutter and no
                    // tile.
                    LayTiles(random, index % 5, scene);
                    LayClutter(random, 3, scene);
                    break;
                case 2:
                    LayShape(random, static_cast<sim::ShapeKind>(index % sim::kShapeKindCount), scene);
                    break;
                default:
                    LayColouringPage(random, 10.0f, scene);
                    break;
            }
            // True for index 7, 18 and 29, which hide the board under a colouring page, a shape,
            // and tiles with clutter.
            if (index % 11 == 7)
                scene.showBoard = false;
            list.push_back(
                {"frame " + std::to_string(index) + ": " + Describe(scene), table.Render(scene).rgba});
        }
        return list;
    }();
    return frames;
}

// The blurred grey frame and its gradients, as the tile analysis makes them.
struct Gradients {
    // The blur comes before the grey conversion, and the order matters because both steps round to
    // 8 bits. The derivatives need signed 16-bit values: a 3x3 Sobel of 8-bit pixels runs from
    // -1020 to 1020 (4 x 255).
    explicit Gradients(const cv::Mat& rgba) {
        cv::GaussianBlur(rgba, blurred, cv::Size(3, 3), 0);
        cv::cvtColor(blurred, grey, cv::COLOR_RGB2GRAY);
        cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    }
    cv::Mat blurred, grey, dx, dy;
};

// The reference result. Eroding with the cross replaces each difference by the smallest among
// itself and its four direct neighbours, so one differing pixel of 200 among equal ones adds 0,
// while a full cross of 200s adds 200 for its centre. Neighbours outside the image are ignored by
// the default border, so a 1x1 image keeps its difference.
long long OpenCvErodedSum(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat difference, eroded;
    cv::absdiff(a, b, difference);
    cv::erode(difference, eroded, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
    return static_cast<long long>(cv::sum(eroded)[0]);
}

TEST(ErodedDifference, SameSumAsAbsdiffErodeAndSumAtEverySize) {
    std::mt19937 random(5);
    // One object serves every call, with sides rising to 40 and then falling back to 32 for the
    // views, so anything left over from an earlier, larger comparison would show up as a wrong
    // sum.
    ErodedDifference comparison;
    for (int side = 1; side <= 40; ++side) {
        for (int round = 0; round < 12; ++round) {
            cv::Mat a(side, side, CV_8UC1), b(side, side, CV_8UC1);
            // cv::randu draws from OpenCV's own per-thread generator, not from a std::mt19937, so
            // these pixel values depend on what that generator produced earlier on the thread.
            cv::randu(a, 0, 256);
            cv::randu(b, 0, 256);
            if (round % 3 == 0) {
                // Binary squares against grey templates, as in the tile comparison.
                cv::threshold(a, a, 127, 255, cv::THRESH_BINARY);
            }
            // Rounds 1, 5 and 9 compare equal images, whose sum is 0. In round 9 the copy is taken
            // after the threshold, so both sides are binary.
            if (round % 4 == 1)
                b = a.clone();
            const long long expected = OpenCvErodedSum(a, b);
            // No sum of these small images can reach this limit, so the comparison has to run to
            // the end and return the exact value.
            const long long none = std::numeric_limits<long long>::max();
            ASSERT_EQ(comparison.Sum(a, b, none), expected) << "side " << side << " round " << round;
            // Stopping early never gives less than the limit, and the whole sum below it.
            const long long limit = expected / 2 + 1;
            // For an expected sum of 100 the limit is 51, so any result from 51 upwards is
            // accepted, because the place where the summing stops is not fixed.
            const long long stopped = comparison.Sum(a, b, limit);
            if (expected >= limit) {
                EXPECT_GE(stopped, limit) << "side " << side;
            } else {
                // Reached only when the expected sum is 0: the limit is then 1, while for any sum
                // of 1 or more the limit is not above the sum.
                EXPECT_EQ(stopped, expected) << "side " << side;
            }
        }
    }
    // Views into larger matrices (rows not continuous).
    cv::Mat big(64, 64, CV_8UC1), other(64, 64, CV_8UC1);
    cv::randu(big, 0, 256);
    cv::randu(other, 0, 256);
    const cv::Mat a = big(cv::Rect(3, 5, 32, 32));
    const cv::Mat b = other(cv::Rect(17, 2, 32, 32));
    EXPECT_EQ(comparison.Sum(a, b, std::numeric_limits<long long>::max()), OpenCvErodedSum(a, b));
}

TEST(SobelPair, SameDerivativesAsTwoSobelCalls) {
    // When the flag is false the test reports itself as skipped with the given reason instead of
    // demanding identical results. The other tests guarded by this flag do the same.
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    std::mt19937 random(31);
    std::vector<std::pair<std::string, cv::Mat>> images;
    for (const NamedFrame& frame : Frames()) {
        cv::Mat grey;
        cv::cvtColor(frame.rgba, grey, cv::COLOR_RGB2GRAY);
        images.emplace_back(frame.name, grey);
    }
    for (int round = 0; round < 30; ++round) {
        // Widths from 1 to 50 and heights from 1 to 40 include images one pixel wide or high,
        // where both neighbours in that direction come from the repeated border.
        const cv::Size size(1 + static_cast<int>(random() % 50), 1 + static_cast<int>(random() % 40));
        cv::Mat noise(size, CV_8UC1);
        cv::randu(noise, 0, 256);
        if (round % 3 == 0)
            cv::threshold(noise, noise, 128, 255, cv::THRESH_BINARY);  // the largest derivatives
        images.emplace_back("noise " + std::to_string(size.width) + "x" + std::to_string(size.height), noise);
    }
    cv::Mat view(30, 40, CV_8UC1);
    cv::randu(view, 0, 256);
    // The view has parent pixels on all four sides. cv::Sobel reads those real neighbours unless
    // BORDER_ISOLATED is given, so SobelPair must do so too; repeating the view's own edge pixels
    // would give other derivatives along its rim.
    images.emplace_back("view into a larger image", view(cv::Rect(3, 2, 33, 25)));
    // Declared outside the loop so that each call gets outputs still sized for the previous image.
    // SobelPair has to resize them, since cv::norm throws on matrices of different sizes.
    cv::Mat dx, dy;
    for (const auto& [name, grey] : images) {
        cv::Mat expectedX, expectedY;
        cv::Sobel(grey, expectedX, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(grey, expectedY, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        Orvo::OpenCV::SobelPair(grey, dx, dy);
        // NORM_INF of two matrices is their largest absolute difference, so 0 means that every
        // pixel agrees.
        ASSERT_EQ(cv::norm(dx, expectedX, cv::NORM_INF), 0.0) << name << " (dx)";
        ASSERT_EQ(cv::norm(dy, expectedY, cv::NORM_INF), 0.0) << name << " (dy)";
    }
}

// Runs both threshold pairs in one pass over the shared gradients and compares each edge image
// with its own cv::Canny call. cv::Canny is left at its default magnitude, |dx| + |dy|. A failed
// ASSERT leaves only this helper, so the caller's loop goes on to the next case.
void ExpectSameCanny(const cv::Mat& dx, const cv::Mat& dy, SharedGradientCanny::Thresholds first,
                     SharedGradientCanny::Thresholds second, SharedGradientCanny& canny,
                     const std::string& where) {
    cv::Mat ours1, ours2, theirs1, theirs2;
    canny.Run(dx, dy, first, ours1, second, ours2);
    cv::Canny(dx, dy, theirs1, first.low, first.high);
    cv::Canny(dx, dy, theirs2, second.low, second.high);
    ASSERT_EQ(cv::norm(ours1, theirs1, cv::NORM_INF), 0.0)
        << where << ", thresholds " << first.low << "/" << first.high << ": "
        << cv::countNonZero(ours1 != theirs1) << " pixels differ";
    ASSERT_EQ(cv::norm(ours2, theirs2, cv::NORM_INF), 0.0)
        << where << ", thresholds " << second.low << "/" << second.high << ": "
        << cv::countNonZero(ours2 != theirs2) << " pixels differ";
}

TEST(SharedGradientCanny, SameEdgesAsTwoCannyCallsOnVirtualTableFrames) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    SharedGradientCanny canny;
    for (const NamedFrame& frame : Frames()) {
        const Gradients gradients(frame.rgba);
        // The two pairs used for the board edges and the tile edges. They share the upper
        // threshold, so the same pixels start an edge and only the weaker pixels that may continue
        // it differ.
        ExpectSameCanny(gradients.dx, gradients.dy, {30, 90}, {70, 90}, canny, frame.name);
    }
}

TEST(SharedGradientCanny, SameEdgesOnNoiseBordersAndOtherThresholds) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    SharedGradientCanny canny;
    std::mt19937 random(9);
    // The pairs include cases that cv::Canny normalises itself: {90, 30} is in the wrong order and
    // gets swapped, and {10.5, 20.9} is rounded down to 10 and 20 for the |dx| + |dy| magnitude.
    // Run has to treat them alike.
    const std::vector<std::pair<SharedGradientCanny::Thresholds, SharedGradientCanny::Thresholds>> pairs{
        {{30, 90}, {70, 90}}, {{0, 0}, {255, 255}}, {{90, 30}, {10.5, 20.9}}, {{50, 50}, {1, 400}}};
    for (int round = 0; round < 16; ++round) {
        const cv::Size size(1 + static_cast<int>(random() % 90), 1 + static_cast<int>(random() % 70));
        cv::Mat grey(size, CV_8UC1);
        cv::randu(grey, 0, 256);
        if (round % 2 == 0)
            cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
        // Strong edges that run into the image border.
        cv::rectangle(grey, cv::Rect(-3, size.height / 3, size.width / 2 + 3, size.height), cv::Scalar(255),
                      cv::FILLED);
        cv::Mat dx, dy;
        cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        for (const auto& [first, second] : pairs) {
            ExpectSameCanny(dx, dy, first, second, canny,
                            "noise round " + std::to_string(round) + " size " + std::to_string(size.width) +
                                "x" + std::to_string(size.height));
        }
    }
    // The largest gradients of 8-bit images (Sobel with aperture 5 reaches 48 x 255).
    cv::Mat dx(40, 50, CV_16SC1), dy(40, 50, CV_16SC1);
    // The upper bound of cv::randu is exclusive, so 12241 is needed for 12240 to occur.
    cv::randu(dx, -12240, 12241);
    cv::randu(dy, -12240, 12241);
    // Puts both extremes on one pixel whatever the random fill gave: its magnitude is 12240 +
    // 12240 = 24480, above even the upper threshold of 20000.
    dx.at<short>(10, 10) = -12240;
    dy.at<short>(10, 10) = 12240;
    ExpectSameCanny(dx, dy, {1000, 10000}, {5000, 20000}, canny, "large gradients");
}

// The comparison is strict: the same number of contours, in the same order, each with the same
// starting point and direction. The sizes are asserted first, so the loop can index the tracer by
// the expected count.
void ExpectSameContours(const cv::Mat& image, ContourTracer& tracer, const std::string& where) {
    std::vector<std::vector<cv::Point>> expected;
    cv::findContours(image, expected, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    tracer.Trace(image);
    ASSERT_EQ(tracer.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::vector<cv::Point> got(tracer.begin(i), tracer.end(i));
        ASSERT_EQ(got, expected[i]) << where << ", contour " << i << " of " << expected.size();
    }
}

TEST(ContourTracer, SameContoursAsFindContoursOnTheEdgeImagesOfVirtualTableFrames) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    ContourTracer tracer;
    const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (const NamedFrame& frame : Frames()) {
        const Gradients gradients(frame.rgba);
        cv::Mat boardEdges, tileEdges, shapeEdges, grey;
        cv::Canny(gradients.dx, gradients.dy, boardEdges, 30, 90);
        cv::dilate(boardEdges, boardEdges, ellipse);
        cv::Canny(gradients.dx, gradients.dy, tileEdges, 70, 90);
        // The raw edges have to be traced here, because the closing below overwrites tileEdges in
        // place.
        ExpectSameContours(tileEdges, tracer, frame.name + " (raw tile edges)");
        cv::morphologyEx(tileEdges, tileEdges, cv::MORPH_CLOSE, ellipse);
        // The shape edges take another path than the gradients above: grey conversion first, then
        // a 5x5 blur, and cv::Canny computes its own derivatives.
        cv::cvtColor(frame.rgba, grey, cv::COLOR_RGBA2GRAY);
        cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
        cv::Canny(grey, shapeEdges, 40, 120);
        cv::dilate(shapeEdges, shapeEdges, square);
        ExpectSameContours(boardEdges, tracer, frame.name + " (board edges)");
        ExpectSameContours(tileEdges, tracer, frame.name + " (tile edges)");
        ExpectSameContours(shapeEdges, tracer, frame.name + " (shape edges)");
    }
}

TEST(ContourTracer, SameContoursOnEdgeCases) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    ContourTracer tracer;
    struct Case {
        std::string name;
        cv::Mat image;
    };
    std::vector<Case> cases;
    cases.push_back({"empty 0x0", cv::Mat(0, 0, CV_8UC1)});
    cases.push_back({"all unset", cv::Mat::zeros(20, 30, CV_8UC1)});
    // The outline must run along the image's own edge pixels, with corners at 0 and at 29 across
    // and 19 down, although there is no unset pixel around it.
    cases.push_back({"all set (touches every border)", cv::Mat(20, 30, CV_8UC1, cv::Scalar(255))});
    cases.push_back({"one pixel image set", cv::Mat(1, 1, CV_8UC1, cv::Scalar(1))});
    cases.push_back({"one row", cv::Mat(1, 25, CV_8UC1, cv::Scalar(9))});
    cases.push_back({"one column", cv::Mat(25, 1, CV_8UC1, cv::Scalar(9))});
    {
        // Dots stand 3 rows and 4 columns apart, with every other row shifted by one, so no two
        // touch even diagonally. That makes 10 rows of 10 dots, each a contour of a single point.
        cv::Mat dots = cv::Mat::zeros(30, 40, CV_8UC1);
        for (int y = 0; y < 30; y += 3)
            for (int x = (y / 3) % 2; x < 40; x += 4) dots.at<uchar>(y, x) = 255;
        cases.push_back({"one-pixel blobs, some on the border", dots});
    }
    {
        // Even steps fill with 255 and odd ones cut out with 0, which leaves three square rings 5
        // pixels thick around a 6x6 hole holding one dot. The expected list is three outer
        // outlines, three hole outlines and the dot.
        cv::Mat nested = cv::Mat::zeros(60, 60, CV_8UC1);
        for (int k = 0; k < 6; ++k) {
            cv::rectangle(nested, cv::Rect(2 + 5 * k, 2 + 5 * k, 56 - 10 * k, 56 - 10 * k),
                          cv::Scalar(k % 2 ? 0 : 255), cv::FILLED);
        }
        nested.at<uchar>(30, 30) = 255;
        cases.push_back({"nested outlines with holes", nested});
    }
    {
        // The line is drawn with 128 and the box with 7: any value other than 0 counts as set, so
        // a tracer that looked for 255 would miss them.
        cv::Mat rings = cv::Mat::zeros(50, 70, CV_8UC1);
        cv::circle(rings, {20, 25}, 15, cv::Scalar(255), 2);
        cv::circle(rings, {20, 25}, 6, cv::Scalar(255), 1);
        cv::circle(rings, {69, 0}, 12, cv::Scalar(255), 3);  // cut by the corner
        cv::line(rings, {0, 49}, {69, 30}, cv::Scalar(128), 1);
        cv::rectangle(rings, cv::Rect(40, 10, 9, 9), cv::Scalar(7), 1);
        cases.push_back({"rings, a diagonal line, a box, grey values", rings});
    }
    {
        // On lines one pixel thick the outline goes out and comes back over the same pixels and
        // meets itself at the crossing. The two extra pixels are isolated dots on the top and
        // bottom borders.
        cv::Mat thin = cv::Mat::zeros(16, 16, CV_8UC1);
        cv::line(thin, {0, 0}, {15, 15}, cv::Scalar(255), 1);
        cv::line(thin, {15, 0}, {0, 15}, cv::Scalar(255), 1);
        thin.at<uchar>(0, 8) = thin.at<uchar>(15, 7) = 255;
        cases.push_back({"crossing one-pixel lines", thin});
    }
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        const cv::Size size(1 + static_cast<int>(random() % 60), 1 + static_cast<int>(random() % 45));
        cv::Mat noise(size, CV_8UC1);
        cv::randu(noise, 0, 256);
        // A higher number means fewer set pixels, since only values above it survive: 20 keeps
        // about 92% of the noise and 239 about 6%.
        const int density = 20 + static_cast<int>(random() % 220);
        cv::threshold(noise, noise, density, 255, cv::THRESH_BINARY);
        cases.push_back({"random binary " + std::to_string(round) + " (" + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + ", threshold " + std::to_string(density) + ")",
                         noise});
    }
    {
        cv::Mat view(40, 40, CV_8UC1);
        cv::randu(view, 0, 2);
        cases.push_back({"view into a larger image", view(cv::Rect(5, 3, 30, 31))});
    }
    for (const Case& c : cases) ExpectSameContours(c.image, tracer, c.name);
}

TEST(ContourTracer, MeasuresAsCalculateContourDataAndKeepsItsBuffers) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    ContourTracer tracer;
    // Both vectors live across all frames, so results from a frame with more contours are still
    // there when the next call starts. TraceAndMeasure has to bring measured to the exact new size
    // and overwrite what it reuses.
    std::vector<ContourData> measured;
    std::vector<std::vector<cv::Point>> spare;
    for (const NamedFrame& frame : Frames()) {
        const Gradients gradients(frame.rgba);
        cv::Mat edges;
        cv::Canny(gradients.dx, gradients.dy, edges, 70, 90);
        tracer.TraceAndMeasure(edges, measured, spare);
        const auto expected = Orvo::OpenCV::RecognizerBaseClass::CalculateContourData(edges);
        ASSERT_EQ(measured.size(), expected.size()) << frame.name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(measured[i].points, expected[i].points) << frame.name << ", contour " << i;
            // Compared exactly, without a tolerance, so a change to the order of the
            // floating-point steps in either computation can break this.
            ASSERT_EQ(measured[i].area, expected[i].area) << frame.name << ", contour " << i;
            ASSERT_EQ(measured[i].orientation, expected[i].orientation) << frame.name;
            ASSERT_EQ(measured[i].boundingRect, expected[i].boundingRect) << frame.name;
            ASSERT_EQ(measured[i].center, expected[i].center) << frame.name;
        }
    }
}

// Needs no skip flag, because both functions choose from the same measured contours, wherever
// those came from.
TEST(BoundingContour, SameOutlineAsGetBoundingContour) {
    ContourTracer tracer;
    std::vector<ContourData> measured;
    std::vector<std::vector<cv::Point>> spare;
    Orvo::OpenCV::PolygonScratch scratch;
    const cv::Mat ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    int found = 0;
    for (const NamedFrame& frame : Frames()) {
        const Gradients gradients(frame.rgba);
        cv::Mat edges;
        cv::Canny(gradients.dx, gradients.dy, edges, 30, 90);
        cv::dilate(edges, edges, ellipse);
        tracer.TraceAndMeasure(edges, measured, spare);
        const cv::Point2d centre(frame.rgba.cols / 2, frame.rgba.rows / 2);
        const double total = static_cast<double>(frame.rgba.cols * frame.rgba.rows);
        const ContourData* expected =
            Orvo::OpenCV::RecognizerBaseClass::GetBoundingContour(measured, centre, total);
        // Compares pointers into measured, so the very same element must be chosen, and a null
        // result must be matched by null. measured must not change between the two calls.
        EXPECT_EQ(Orvo::OpenCV::BoundingContour(measured, centre, total, scratch), expected) << frame.name;
        found += expected != nullptr;
    }
    // Guards against passing on null results alone: more than 20 of the 36 frames must yield an
    // outline.
    EXPECT_GT(found, 20);
}

TEST(HsvOnDemand, RegionByRegionGivesTheWholeFramesValuesForEveryColour) {
    // Every 8-bit RGB colour once (4096 x 4096 pixels), with an alpha channel as in camera frames.
    cv::Mat rgba(4096, 4096, CV_8UC4);
    for (int y = 0; y < rgba.rows; ++y) {
        auto* row = rgba.ptr<cv::Vec4b>(y);
        for (int x = 0; x < rgba.cols; ++x) {
            // Each position gives its own 24-bit number, as 4096 x 4096 is 2 to the 24th. At y =
            // 1, x = 5 it is 4101, which splits into the colour (0, 16, 5). The alpha value
            // changes from column to column, so mixing it into a colour would show.
            const int colour = y * 4096 + x;
            row[x] = cv::Vec4b(colour >> 16, (colour >> 8) & 255, colour & 255, static_cast<uchar>(x * 7));
        }
    }
    cv::Mat whole;
    cv::cvtColor(rgba, whole, cv::COLOR_RGB2HSV);
    HsvOnDemand lazy;
    cv::Mat pieces;
    lazy.Start(rgba, pieces);
    // Strips of every width from 1 to 40 pixels (the vector loop and every tail), then the rest.
    int x = 0;
    for (int width = 1; x < rgba.cols; width = width % 40 + 1) {
        // One round of widths 1 to 40 covers 820 columns. In the fifth round the last strip starts
        // at column 4060 and is 40 wide, ending 4 columns past the frame, so Cover has to accept a
        // region that sticks out.
        lazy.Cover(cv::Rect(x, 0, width, rgba.rows));
        x += width;
    }
    EXPECT_EQ(cv::norm(pieces, whole, cv::NORM_INF), 0.0);
}

TEST(HsvOnDemand, WarpsOfTileSquaresReadOnlyTheirRegion) {
    // Frames whose HSV copy holds garbage outside the covered regions warp to the same squares.
    const Orvo::OpenCV::TileSettings settings = NumberTileSettings();
    std::mt19937 random(23);
    int convex = 0;
    for (const NamedFrame& frame : Frames()) {
        cv::Mat whole;
        cv::cvtColor(frame.rgba, whole, cv::COLOR_RGB2HSV);
        for (int round = 0; round < 40; ++round) {
            HsvOnDemand lazy;
            cv::Mat partial(frame.rgba.size(), CV_8UC3);
            cv::randu(partial, 0, 256);
            lazy.Start(frame.rgba, partial);
            // A random quadrilateral of tile size, sometimes reaching out of the frame.
            const cv::Point2f centre(static_cast<float>(random() % frame.rgba.cols),
                                     static_cast<float>(random() % frame.rgba.rows));
            const float radius = 10.0f + static_cast<float>(random() % 60);
            const float turn = static_cast<float>(random() % 360) * static_cast<float>(CV_PI) / 180.0f;
            std::vector<cv::Point> corners;
            for (int k = 0; k < 4; ++k) {
                // The shift is at most 20/60 of a radian, about 19 degrees either way, so
                // neighbouring corners stay at least 52 degrees apart and keep their order around
                // the centre.
                const float angle = turn + static_cast<float>(k) * static_cast<float>(CV_PI) / 2.0f +
                                    static_cast<float>(static_cast<int>(random() % 41) - 20) / 60.0f;
                const float reach = radius * (0.6f + static_cast<float>(random() % 80) / 100.0f);
                corners.emplace_back(cvRound(centre.x + reach * std::cos(angle)),
                                     cvRound(centre.y + reach * std::sin(angle)));
            }
            cv::Rect region;
            // The region is worked out from the corners alone, without the frame size, so it can
            // reach outside the frame and Cover has to cope with that. When there is no region,
            // the whole frame is converted instead.
            if (HsvOnDemand::WarpReadRegion(corners, region)) {
                lazy.Cover(region);
                ++convex;
            } else {
                lazy.CoverAll();
            }
            // Both orientations are warped after a single Cover, so the region must hold the
            // pixels that either of them reads.
            for (float orientation : {1.0f, -1.0f}) {
                cv::Mat expected, got;
                ASSERT_TRUE(Orvo::OpenCV::Utilities::PerspectiveToSquareMat(
                    whole, expected, corners, settings.templateSize, orientation));
                ASSERT_TRUE(Orvo::OpenCV::Utilities::PerspectiveToSquareMat(
                    partial, got, corners, settings.templateSize, orientation));
                ASSERT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0) << frame.name << ", round " << round;
            }
        }
    }
    // 36 frames with 40 rounds each make 1440 quadrilaterals, and more than 1000 of them must take
    // the region path.
    EXPECT_GT(convex, 1000) << "too few convex quadrilaterals to say anything";
}

TEST(HsvOnDemand, OnlyStrictlyConvexQuadrilateralsHaveARegion) {
    cv::Rect region;
    EXPECT_TRUE(HsvOnDemand::WarpReadRegion({{10, 10}, {30, 12}, {28, 33}, {9, 30}}, region));
    // The corners span x 9 to 30 and y 10 to 33. The region adds two pixels on each side, giving x
    // 7 to 32 and y 8 to 35, hence a width of 26 and a height of 28.
    EXPECT_EQ(region, cv::Rect(7, 8, 26, 28));
    EXPECT_TRUE(HsvOnDemand::WarpReadRegion({{10, 10}, {9, 30}, {28, 33}, {30, 12}}, region))
        << "either winding";
    EXPECT_FALSE(HsvOnDemand::WarpReadRegion({{10, 10}, {30, 30}, {30, 10}, {10, 30}}, region)) << "crossed";
    // The third corner, (12, 12), lies inside the triangle of the other three.
    EXPECT_FALSE(HsvOnDemand::WarpReadRegion({{10, 10}, {30, 10}, {12, 12}, {10, 30}}, region)) << "concave";
    EXPECT_FALSE(HsvOnDemand::WarpReadRegion({{10, 10}, {20, 10}, {30, 10}, {10, 30}}, region))
        << "collinear";
    EXPECT_FALSE(HsvOnDemand::WarpReadRegion({{10, 10}, {20, 10}, {30, 10}}, region)) << "three corners";
}

TEST(PerspectiveToSquareMat, NeverWritesOverItsSource) {
    cv::Mat picture(60, 60, CV_8UC3);
    cv::randu(picture, 0, 256);
    const cv::Mat original = picture.clone();
    // The requested side of 60 and the type match the picture, so an ordinary cv::Mat::create on
    // the output would keep this shared buffer and the warp would write into its own source.
    cv::Mat same = picture;  // one buffer under two names
    ASSERT_TRUE(Orvo::OpenCV::Utilities::PerspectiveToSquareMat(
        picture, same, {{5, 5}, {55, 8}, {50, 52}, {4, 50}}, 60, 1.0f));
    EXPECT_EQ(cv::norm(picture, original, cv::NORM_INF), 0.0);
    EXPECT_NE(same.data, picture.data);
}

TEST(PolygonApproximation, RefusesABadEpsilonAndTakesAnEmptyCurve) {
    const Orvo::OpenCV::PolygonApproximation approximation;
    // Starts with a point in it, and is refilled before each call, so that an empty result proves
    // that the call cleared it.
    std::vector<cv::Point2f> got{{1, 2}};
    EXPECT_FALSE(approximation.Approximate({{0, 0}, {1, 1}, {2, 0}}, -1.0, true, got));
    EXPECT_TRUE(got.empty());
    got.assign(1, {1, 2});
    // Every ordered comparison with NaN is false, so a check written only as epsilon < 0 would let
    // this value through.
    EXPECT_FALSE(approximation.Approximate({{0, 0}, {1, 1}, {2, 0}}, std::nan(""), true, got));
    EXPECT_TRUE(got.empty());
    got.assign(1, {1, 2});
    EXPECT_TRUE(approximation.Approximate({}, 1.0, true, got));
    EXPECT_TRUE(got.empty());
}

TEST(OnCallingThreadOnly, OpenCvLoopsInsideRunOnTheCallingThread) {
    const int threadsBefore = cv::getNumThreads();
    // Asks for several threads so that the loop could really spread out. The setting is global to
    // OpenCV, which is why the earlier count is kept.
    cv::setNumThreads(4);
    std::mutex lock;
    std::set<std::thread::id> seen;
    Orvo::OpenCV::OnCallingThreadOnly([&] {
        cv::parallel_for_(cv::Range(0, 256), [&](const cv::Range&) {
            // Enough work per stripe that a pool would spread it.
            volatile double sink = 0;
            for (int i = 0; i < 20000; ++i) sink = sink + i;
            std::lock_guard<std::mutex> guard(lock);
            seen.insert(std::this_thread::get_id());
        });
    });
    // Restored before the assertions, because a failed ASSERT returns at once and would leave the
    // changed count to later tests.
    cv::setNumThreads(threadsBefore);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen.begin(), std::this_thread::get_id());
    // An exception from the callable must come out unchanged in type and not be swallowed.
    EXPECT_THROW(Orvo::OpenCV::OnCallingThreadOnly([] { throw std::runtime_error("reaches the caller"); }),
                 std::runtime_error);
}

}  // namespace
