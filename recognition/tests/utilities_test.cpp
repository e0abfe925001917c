/*
 * Checks the stateless image and geometry helpers of Utilities against small inputs whose results
 * can be worked out by hand. The tests run from masks and colour ranges through angles and
 * distances to the perspective warp that cuts a square out of a picture. Most of them loop over a
 * table of cases and name the failing case in the message. Degenerate input, such as a zero size,
 * coincident points or too few corners, is covered next to the ordinary cases.
 */
#include "recognition/utilities.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace Orvo::OpenCV {
namespace {

// Ones run from padding + 1 to size - padding - 1 in both directions. Size 32 with padding 2 gives
// 3 to 29, a block of 27 x 27 = 729 ones; size 4 with padding 2 would give 3 to 1, so the mask is
// all zero.
TEST(GenerateMask, OnesInsideABorderThatIsOneWiderAtTopAndLeft) {
    struct Case {
        int size;
        int padding;
        int firstOne;  // first row and column holding ones, -1 for none
        int lastOne;
    };
    for (const Case& c :
         {Case{32, 2, 3, 29}, Case{4, 2, -1, -1}, Case{10, 0, 1, 9}, Case{7, 1, 2, 5}, Case{6, 2, 3, 3}}) {
        const cv::Mat mask = Utilities::GenerateMask(c.size, c.padding);
        ASSERT_EQ(mask.type(), CV_8UC1);
        ASSERT_EQ(mask.size(), cv::Size(c.size, c.size));
        const int expectedOnes =
            c.firstOne < 0 ? 0 : (c.lastOne - c.firstOne + 1) * (c.lastOne - c.firstOne + 1);
        EXPECT_EQ(cv::countNonZero(mask), expectedOnes) << "size " << c.size << " padding " << c.padding;
        for (int row = 0; row < c.size; ++row) {
            for (int column = 0; column < c.size; ++column) {
                const bool inside = c.firstOne >= 0 && row >= c.firstOne && row <= c.lastOne &&
                                    column >= c.firstOne && column <= c.lastOne;
                // The mask holds 1, not the 255 that MatInRange writes.
                ASSERT_EQ(mask.at<uchar>(row, column), inside ? 1 : 0)
                    << "size " << c.size << " padding " << c.padding << " at " << row << "," << column;
            }
        }
    }
    EXPECT_TRUE(Utilities::GenerateMask(0, 2).empty());
}

// OpenCV's 8-bit hue spans half a circle's degrees, so it wraps at 180. A maximum above that
// continues from 0: 170 to 190 covers 170 to 180 and also 0 to 10. Bounds are inclusive, which is
// why hue 10 is marked and 11 is not.
TEST(MatInRange, HueRangesPastOneEightyWrapAroundRed) {
    // One row of HSV pixels with hues 0, 5, 10, 11, 20, 30, 40, 41, 169, 170, 175, 180.
    const std::vector<int> hues{0, 5, 10, 11, 20, 30, 40, 41, 169, 170, 175, 180};
    cv::Mat hsv(1, static_cast<int>(hues.size()), CV_8UC3);
    for (std::size_t i = 0; i < hues.size(); ++i)
        hsv.at<cv::Vec3b>(0, static_cast<int>(i)) = {static_cast<uchar>(hues[i]), 200, 200};
    struct Case {
        float minHue;
        float maxHue;
        std::vector<int> marked;
    };
    const std::vector<Case> cases{
        {170, 190, {0, 5, 10, 170, 175, 180}},
        {20, 40, {20, 30, 40}},
        {0, 180, hues},
    };
    for (const Case& c : cases) {
        cv::Mat dest;
        cv::Mat temp;
        Utilities::MatInRange(hsv, {c.minHue, 100, 100}, {c.maxHue, 255, 255}, dest, temp);
        ASSERT_EQ(dest.type(), CV_8UC1);
        std::vector<int> marked;
        // Hues are collected in column order, so the result can be compared directly with the
        // expected list.
        for (std::size_t i = 0; i < hues.size(); ++i) {
            const uchar value = dest.at<uchar>(0, static_cast<int>(i));
            ASSERT_TRUE(value == 0 || value == 255);
            if (value == 255)
                marked.push_back(hues[i]);
        }
        EXPECT_EQ(marked, c.marked) << "hue range " << c.minHue << "-" << c.maxHue;
    }
    // Saturation and value bounds still apply.
    cv::Mat grey(1, 1, CV_8UC3, cv::Scalar(175, 20, 200));
    cv::Mat dest;
    cv::Mat temp;
    // Hue 175 lies in the range, but saturation 20 is below the minimum of 100, so the pixel stays
    // unmarked.
    Utilities::MatInRange(grey, {170, 100, 100}, {190, 255, 255}, dest, temp);
    EXPECT_EQ(dest.at<uchar>(0, 0), 0);
}

// The angle is measured between the directions a to b and b to c, not inside the corner: straight
// on is 0 and doubling back is 180. For the equilateral triangle the result is therefore 120, not
// 60. When a and b coincide there is no direction, and the result must be 0, not NaN.
TEST(Angle, TurningAngleAtTheMiddlePoint) {
    struct Case {
        cv::Point2d a;
        cv::Point2d b;
        cv::Point2d c;
        float degrees;
    };
    const std::vector<Case> cases{
        {{0, 0}, {1, 0}, {2, 0}, 0.0f},   {{0, 0}, {10, 0}, {10, 10}, 90.0f},
        {{0, 0}, {5, 0}, {0, 0}, 180.0f}, {{0, 0}, {0, 0}, {3, 4}, 0.0f},
        {{0, 0}, {1, 0}, {2, 1}, 45.0f},  {{0, 0}, {2, 0}, {1, 1.7320508}, 120.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Utilities::Angle(c.a, c.b, c.c), c.degrees, 1e-3)
            << c.a << " -> " << c.b << " -> " << c.c;
    }
}

TEST(Measures, AspectRatioDistanceCentreAndVector) {
    auto rotated = [](std::vector<cv::Point2f> points, double degrees) {
        const double a = degrees * CV_PI / 180.0;
        for (auto& p : points) {
            p = cv::Point2f(static_cast<float>(p.x * std::cos(a) - p.y * std::sin(a)),
                            static_cast<float>(p.x * std::sin(a) + p.y * std::cos(a)));
        }
        return points;
    };
    const std::vector<cv::Point2f> square{{0, 0}, {30, 0}, {30, 30}, {0, 30}};
    const std::vector<cv::Point2f> rectangle{{0, 0}, {40, 0}, {40, 20}, {0, 20}};
    for (double degrees : {0.0, 17.0, 45.0, 90.0}) {
        EXPECT_NEAR(Utilities::GetAspectRatio(rotated(square, degrees)), 1.0f, 1e-3) << degrees;
        // The ratio has to stay 2 at every rotation; at 90 degrees the width over height of an
        // upright bounding box would give 0.5.
        EXPECT_NEAR(Utilities::GetAspectRatio(rotated(rectangle, degrees)), 2.0f, 1e-3) << degrees;
    }
    // Points on one line enclose no height, and an empty list has no sides; both give infinity, so
    // callers must expect a non-finite ratio.
    EXPECT_TRUE(std::isinf(Utilities::GetAspectRatio({{0, 0}, {10, 0}, {20, 0}})));
    EXPECT_TRUE(std::isinf(Utilities::GetAspectRatio({})));

    EXPECT_FLOAT_EQ(Utilities::Distance({1, 1}, {4, 5}), 5.0f);
    EXPECT_FLOAT_EQ(Utilities::Distance({2, 2}, {2, 2}), 0.0f);
    // Half pixels are kept: 10 + 5 / 2 = 12.5 and 20 + 7 / 2 = 23.5.
    EXPECT_EQ(Utilities::GetCenterPoint(cv::Rect(10, 20, 5, 7)), cv::Point2d(12.5, 23.5));
    // The vector points from the first argument to the second: 4 - 1.5 = 2.5 and -1 - 2 = -3.
    EXPECT_EQ(Utilities::PointToVector2({1.5, 2}, {4, -1}), cv::Point2f(2.5f, -3.0f));
}

TEST(PerspectiveToSquareMat, StraightensWithoutMirroring) {
    // A 40 x 40 picture: red in the top-left quarter, green top-right, blue bottom-left, white
    // bottom-right.
    cv::Mat picture(40, 40, CV_8UC3, cv::Scalar(255, 255, 255));
    picture(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar(255, 0, 0));
    picture(cv::Rect(20, 0, 20, 20)).setTo(cv::Scalar(0, 255, 0));
    picture(cv::Rect(0, 20, 20, 20)).setTo(cv::Scalar(0, 0, 255));
    // at takes the row first, so x and y are swapped here.
    auto quarter = [](const cv::Mat& square, int x, int y) { return square.at<cv::Vec3b>(y, x); };
    struct Case {
        std::vector<cv::Point> corners;
        float orientation;
        cv::Vec3b topLeft;
        cv::Vec3b topRight;
        cv::Vec3b bottomLeft;
    };
    const cv::Vec3b red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    // Corner coordinates reach 40, one past the last pixel, so they enclose the whole picture. In
    // the third case the first corner (40, 0) becomes the top left, which puts green there, white
    // at the top right and red at the bottom left.
    const std::vector<Case> cases{
        // Clockwise on screen from the top-left corner: reproduced as it is.
        {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, 1.0f, red, green, blue},
        // Counter-clockwise on screen from the top-left corner (negative orientation): still unmirrored.
        {{{0, 0}, {0, 40}, {40, 40}, {40, 0}}, -1.0f, red, green, blue},
        // Starting at the top-right corner: the square comes out turned a quarter, not mirrored.
        {{{40, 0}, {40, 40}, {0, 40}, {0, 0}}, 1.0f, green, cv::Vec3b(255, 255, 255), red},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cv::Mat square;
        ASSERT_TRUE(
            Utilities::PerspectiveToSquareMat(picture, square, cases[i].corners, 32, cases[i].orientation));
        ASSERT_EQ(square.size(), cv::Size(32, 32));
        // The 40 pixels shrink to 32, so the quarters meet at 16; samples at 6 and 25 stay clear
        // of the blended pixels along that seam.
        EXPECT_EQ(quarter(square, 6, 6), cases[i].topLeft) << "case " << i;
        EXPECT_EQ(quarter(square, 25, 6), cases[i].topRight) << "case " << i;
        EXPECT_EQ(quarter(square, 6, 25), cases[i].bottomLeft) << "case " << i;
    }
    cv::Mat untouched(3, 3, CV_8UC1, cv::Scalar(9));
    // Three corners are refused, and the destination keeps its previous 3 x 3 matrix.
    EXPECT_FALSE(Utilities::PerspectiveToSquareMat(picture, untouched, {{0, 0}, {1, 1}, {2, 0}}, 32, 1.0f));
    EXPECT_EQ(untouched.size(), cv::Size(3, 3));
    // An empty source is refused too, even with four valid corners.
    EXPECT_FALSE(
        Utilities::PerspectiveToSquareMat(cv::Mat(), untouched, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 32, 1.0f));
}

}  // namespace
}  // namespace Orvo::OpenCV
