// The kept-buffer circle search against cv::HoughCircles with HOUGH_GRADIENT: on the grey frames of
// the button sweep, on drawn and random images, at the image sizes and settings where its paths
// part (list or map of edge points, centres only, coarse and fine accumulators), the circles must
// be the same in number, order and every float bit.

#include "recognizer_scenes.h"

#include "recognition/hough_circles.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/opencv_copies.h"
#include "recognition/shared_gradient_canny.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::HoughCircleSearch;
using Orvo::OpenCV::HoughCircleSettings;

// The button recogniser's search: dp 2, minDist 10, param1 160, param2 50, radii 15 to 20.
const HoughCircleSettings kButtonSearch{2.0, 10.0, 160.0, 50.0, 15, 20};

// Writes the settings under OpenCV's parameter names, so a failing case can be repeated with
// cv::HoughCircles directly.
std::string Describe(const HoughCircleSettings& s) {
    std::ostringstream out;
    out << "dp " << s.resolutionDivisor << ", minDist " << s.minCentreDistance << ", param1 "
        << s.cannyThreshold << ", param2 " << s.accumulatorThreshold << ", radii " << s.minRadius << ".."
        << s.maxRadius;
    return out.str();
}

// The reference result. cv::HoughCircles throws cv::Exception for input it refuses, and this
// helper lets the exception through; the refusal test depends on that.
std::vector<cv::Vec3f> OpenCvCircles(const cv::Mat& grey, const HoughCircleSettings& s) {
    std::vector<cv::Vec3f> circles;
    cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, s.resolutionDivisor, s.minCentreDistance,
                     s.cannyThreshold, s.accumulatorThreshold, s.minRadius, s.maxRadius);
    return circles;
}

bool SameBits(const cv::Vec3f& a, const cv::Vec3f& b) {
    // Stricter than comparing floats with ==: 0.0 and -0.0 count as different, while two equal
    // patterns of "not a number" count as the same.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares the search with OpenCV's (run on its thread pool, as a caller outside a recognizer
// would) and returns the number of circles.
std::size_t ExpectSameCircles(HoughCircleSearch& search, const cv::Mat& grey,
                              const HoughCircleSettings& settings, const std::string& where) {
    const std::vector<cv::Vec3f> expected = OpenCvCircles(grey, settings);
    std::vector<cv::Vec3f> ours{cv::Vec3f(1, 2, 3)};  // emptied by the search
    const std::string context = where + " (" + std::to_string(grey.cols) + "x" + std::to_string(grey.rows) +
                                ", " + Describe(settings) + ")";
    // EXPECT is used here because gtest's ASSERT macros need a function that returns void, and
    // this one returns a count.
    EXPECT_TRUE(search.Find(grey, settings, ours)) << context;
    EXPECT_EQ(ours.size(), expected.size()) << context;
    // Runs to the shorter of the two lists, as the size check above does not stop the function.
    for (std::size_t i = 0; i < std::min(ours.size(), expected.size()); ++i) {
        if (!SameBits(ours[i], expected[i])) {
            ADD_FAILURE() << context << ": circle " << i << " is " << ours[i] << ", OpenCV's " << expected[i];
            // One report per image is enough: after the first difference the remaining circles are
            // likely to be shifted as well.
            break;
        }
    }
    // Returns OpenCV's count and not the search's own, so the totals in the tests show that the
    // reference really had circles to compare.
    return expected.size();
}

// Grey frames as the button recogniser searches them: the seeded button sweep (every pose, light
// and camera fault; buttons of several sizes, some away), blurred and greyed.
struct NamedGrey {
    std::string name;
    cv::Mat grey;
};

const std::vector<NamedGrey>& SweepGreys() {
    // Built on the first call and kept for the whole run, since rendering 60 frames is costly. The
    // tests that use it share the list and must not write to its matrices.
    static const std::vector<NamedGrey> greys = [] {
        std::vector<NamedGrey> list;
        sim::VirtualTable table;
        std::mt19937 random(2024);
        for (int index = 0; index < 60; ++index) {
            sim::TableScene scene;
            // Six of the 60 frames, 0, 10 and so on up to 50, use the fixed view; the others use
            // random ones.
            if (index % 10 == 0) {
                NominalView({640, 480}, scene);
            } else {
                RandomView(random, Sweep{}, {640, 480}, scene);
            }
            // Here the radius is in scene units, not pixels. Frames 3, 10, 17 and so on have no
            // button.
            const float buttonRadius =
                index % 7 == 3 ? 0.0f : std::uniform_real_distribution<float>(6.0f, 14.0f)(random);
            LayColouringPage(random, buttonRadius, scene);
            // cv::Mat counts its users, so the pixels stay valid after the temporary frame from
            // Render is gone.
            cv::Mat rgba = table.Render(scene).rgba;
            // Declared inside the loop because the list shares this matrix's buffer. A matrix
            // reused from frame to frame would be written over, and the earlier entries with it.
            cv::Mat grey;
            cv::GaussianBlur(rgba, rgba, cv::Size(3, 3), 0);
            cv::cvtColor(rgba, grey, cv::COLOR_RGB2GRAY);
            list.push_back(
                {"sweep frame " + std::to_string(index) + ": " + recognizer_scenes::Describe(scene), grey});
        }
        return list;
    }();
    return greys;
}

TEST(HoughCircleSearch, SameCirclesAsHoughCirclesOnTheButtonSweep) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    // One search goes through all the frames, so anything left in its kept buffers by an earlier
    // frame would show as a difference in a later one.
    HoughCircleSearch search;
    std::size_t circles = 0;
    int framesWithCircles = 0;
    for (const NamedGrey& frame : SweepGreys()) {
        const std::size_t found = ExpectSameCircles(search, frame.grey, kButtonSearch, frame.name);
        circles += found;
        framesWithCircles += found > 0;
    }
    // The comparison means something only if the frames hold circles.
    EXPECT_GT(framesWithCircles, 40);
    EXPECT_GT(circles, 100u);
}

// The recogniser's ways in: OpenCV on the calling thread (as inside a recognizer) against the
// search from kept gradients, and from edges made in one Canny pass with the board's edges.
TEST(HoughCircleSearch, SameCirclesOnTheCallingThreadFromKeptGradientsAndFromSharedEdges) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    // The search and the Canny pass keep their buffers over the loop, as do the gradient and edge
    // matrices.
    HoughCircleSearch search;
    Orvo::OpenCV::SharedGradientCanny canny;
    cv::Mat dx, dy, boardEdges, circleEdges;
    std::size_t circles = 0;
    // Every third frame, from 0 to 57, makes 20 frames.
    for (std::size_t index = 0; index < SweepGreys().size(); index += 3) {
        const NamedGrey& frame = SweepGreys()[index];
        std::vector<cv::Vec3f> expected;
        // Keeps OpenCV off its thread pool for this call. The other test compares with the pooled
        // run, so the two together cover both ways of running the reference.
        Orvo::OpenCV::OnCallingThreadOnly([&] { expected = OpenCvCircles(frame.grey, kButtonSearch); });
        circles += expected.size();
        // One pair of gradients feeds everything below: both edge images and both searches.
        Orvo::OpenCV::SobelPair(frame.grey, dx, dy);
        // A single pass gives two edge images, the board's at 30 and 90 and the circle search's at
        // its own thresholds. cv::HoughCircles uses param1 and half of it, 160 and 80 here, and
        // EdgeThresholds has to agree with that for the circles to match.
        canny.Run(dx, dy, {30, 90}, boardEdges, HoughCircleSearch::EdgeThresholds(kButtonSearch),
                  circleEdges);
        std::vector<cv::Vec3f> fromGradients, fromEdges;
        ASSERT_TRUE(search.FindFromGradients(dx, dy, kButtonSearch, fromGradients)) << frame.name;
        ASSERT_TRUE(search.FindFromEdges(circleEdges, dx, dy, kButtonSearch, fromEdges)) << frame.name;
        // These sizes are asserted because the loop below indexes both lists by the length of
        // `expected`.
        ASSERT_EQ(fromGradients.size(), expected.size()) << frame.name;
        ASSERT_EQ(fromEdges.size(), expected.size()) << frame.name;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(SameBits(fromGradients[i], expected[i])) << frame.name << ", circle " << i;
            EXPECT_TRUE(SameBits(fromEdges[i], expected[i]))
                << frame.name << ", circle " << i << " from shared edges";
        }
    }
    EXPECT_GT(circles, 20u);
}

// A light page with dark rings of the given radii at random places, some cut by the border.
cv::Mat DrawnCircles(std::mt19937& random, cv::Size size, int count, int minRadius, int maxRadius,
                     double noise) {
    cv::Mat grey(size, CV_8UC1, cv::Scalar(225));
    // Centres may lie up to 10 pixels outside the image, which is what cuts some of the rings.
    std::uniform_int_distribution<int> x(-10, size.width + 10), y(-10, size.height + 10);
    std::uniform_int_distribution<int> radius(minRadius, maxRadius), thickness(1, 4), shade(0, 90);
    for (int i = 0; i < count; ++i) {
        // Drawn from `random` for filled discs too, although they do not use it, so a disc takes
        // as many draws as a ring.
        const int t = thickness(random);
        // Every fifth shape is a filled disc, marked by thickness -1, and odd ones have smooth
        // edges, so the gradients differ in kind as well as in place.
        cv::circle(grey, {x(random), y(random)}, radius(random), cv::Scalar(shade(random)),
                   i % 5 == 4 ? -1 : t, i % 2 ? cv::LINE_AA : cv::LINE_8);
    }
    if (noise > 0) {
        // Signed 16-bit values, because the grain can be negative and the sum can leave the 8-bit
        // range. The conversion back limits it: 225 + 40 = 265 becomes 255.
        cv::Mat grain(size, CV_16SC1);
        // The grain comes from OpenCV's own generator and not from `random`, so the seed in a test
        // settles the rings but not the noise.
        cv::randn(grain, 0, noise);
        cv::Mat wide;
        grey.convertTo(wide, CV_16SC1);
        wide += grain;
        wide.convertTo(grey, CV_8UC1);
    }
    return grey;
}

TEST(HoughCircleSearch, SameCirclesOnDrawnRingsAtEverySetting) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    struct Setting {
        HoughCircleSettings settings;
        const char* what;
        bool onNoise;  // low thresholds find edges all over noise: those settings on clean images only
    };
    // The entries are chosen to reach different branches: divisors below, at and above 1, whole
    // and fractional; a radius range open at one end, reversed or switched off; and distances from
    // half a pixel to 1e9, where one accepted circle excludes all others.
    const Setting settings[] = {
        {kButtonSearch, "the button's search", true},
        {{1.0, 20.0, 100.0, 30.0, 10, 40}, "full resolution", true},
        {{1.5, 5.0, 120.0, 20.0, 8, 30}, "dp 1.5, centres off the pixel grid", true},
        {{3.0, 12.0, 150.0, 15.0, 12, 36}, "dp 3", true},
        {{0.5, 8.0, 90.0, 25.0, 5, 25}, "dp below 1 (taken as 1)", true},
        {{2.0, 10.0, 160.0, 30.0, 0, 48}, "from radius 0", true},
        {{2.0, 10.0, 160.0, 30.0, 10, -1}, "centres only", true},
        {{2.0, 1.0, 60.0, 8.0, 18, 12}, "maxRadius below minRadius", false},
        {{1.0, 0.5, 40.0, 5.0, 1, 6}, "tiny rings, tiny distance", false},
        {{2.0, 10.0, 1.0, 1.0, 15, 20}, "the lowest thresholds", false},
        {{2.0, 1e9, 160.0, 50.0, 15, 20}, "one circle at most", true},
        {{1.25, 10.0, 160.4, 49.6, 14, 21}, "fractional parameters", true},
    };
    std::mt19937 random(77);
    // The same object meets changing image sizes and settings in turn, so its buffers have to be
    // fitted again for each call.
    HoughCircleSearch search;
    std::size_t circles = 0;
    for (int image = 0; image < 12; ++image) {
        // Images 3, 7 and 11 are 321x203: with odd sides the accumulator's size does not divide
        // evenly.
        const cv::Size size = image % 4 == 3 ? cv::Size(321, 203) : cv::Size(640, 480);
        // Few rings give OpenCV's list of edge points, many its map.
        const int count = image % 2 ? 3 : 40;
        // Images 0, 3, 6 and 9 are clean, and they include both few and many rings.
        const bool noisy = image % 3 != 0;
        const cv::Mat grey = DrawnCircles(random, size, count, 6, 38, noisy ? 8.0 : 0.0);
        for (const Setting& s : settings) {
            // Three settings are skipped on noisy images, so the loops make 4 * 12 + 8 * 9 = 120
            // comparisons.
            if (noisy && !s.onNoise)
                continue;
            circles +=
                ExpectSameCircles(search, grey, s.settings, "image " + std::to_string(image) + ", " + s.what);
        }
    }
    EXPECT_GT(circles, 1000u);
}

TEST(HoughCircleSearch, SameCirclesOnNoiseFlatTinyAndBorderImages) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    std::mt19937 random(3);
    HoughCircleSearch search;
    struct Image {
        std::string what;
        cv::Mat grey;
    };
    std::vector<Image> images;
    // Images of one to a few pixels have hardly any interior, or none, so nearly everything
    // depends on how the border is handled.
    for (const cv::Size size :
         {cv::Size(1, 1), cv::Size(2, 1), cv::Size(1, 3), cv::Size(2, 2), cv::Size(3, 3), cv::Size(5, 4),
          cv::Size(17, 9), cv::Size(40, 40), cv::Size(64, 3)}) {
        cv::Mat noise(size, CV_8UC1);
        // The upper limit of randu is exclusive, so the values run from 0 to 255.
        cv::randu(noise, 0, 256);
        images.push_back({"noise " + std::to_string(size.width) + "x" + std::to_string(size.height), noise});
    }
    images.push_back({"flat", cv::Mat(480, 640, CV_8UC1, cv::Scalar(128))});
    images.push_back({"black", cv::Mat(48, 64, CV_8UC1, cv::Scalar(0))});
    // cv::Mat takes rows first: 150 rows and 200 columns, which the name below gives as 200x150.
    cv::Mat noise(150, 200, CV_8UC1);
    cv::randu(noise, 0, 256);
    images.push_back({"noise 200x150", noise});
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(9, 9), 2.0);
    images.push_back({"smoothed noise", smooth * 4});
    // Rings whose centres lie on, just inside and just outside the border.
    cv::Mat border(240, 320, CV_8UC1, cv::Scalar(230));
    // The image is 320x240, so its last pixel is (319, 239). The radius of 17 lies inside the
    // button's band of 15 to 20, and what remains visible of each ring is an arc.
    for (const cv::Point centre : {cv::Point(0, 0), cv::Point(319, 239), cv::Point(-5, 120),
                                   cv::Point(160, 244), cv::Point(3, 200), cv::Point(317, 4)})
        cv::circle(border, centre, 17, cv::Scalar(20), 3);
    images.push_back({"rings at the border", border});
    images.push_back({"a ring larger than the image", [] {
                          cv::Mat m(30, 30, CV_8UC1, cv::Scalar(200));
                          cv::circle(m, {15, 15}, 14, cv::Scalar(10), 2);
                          return m;
                      }()});
    // A view into a larger image: OpenCV reads the pixels round it as its border.
    const cv::Mat many = DrawnCircles(random, {640, 480}, 60, 12, 24, 4.0);
    // The view shares its pixels with `many` and is not continuous in memory: a row of the view is
    // 400 pixels, but the next one starts 640 further on.
    images.push_back({"a view into a larger image", many(cv::Rect(37, 21, 400, 300))});
    images.push_back({"many rings", many});

    // Besides the button's search, these ask for centres only (maxRadius -1) with a threshold of
    // 2, and for tiny circles of radius 1 to 3 with a threshold of 1.
    const HoughCircleSettings settings[] = {
        kButtonSearch, {1.0, 2.0, 30.0, 2.0, 1, -1}, {2.0, 4.0, 100.0, 1.0, 1, 3}};
    // Without a radius limit every candidate centre measures the whole image: small images only.
    const HoughCircleSettings unlimited{1.0, 3.0, 50.0, 4.0, 0, 0};
    std::size_t circles = 0;
    for (const Image& image : images) {
        for (const HoughCircleSettings& s : settings)
            circles += ExpectSameCircles(search, image.grey, s, image.what);
        // The limit goes by the longer side, so 64x3 and 64x48 are still measured and 200x150 is
        // not.
        if (std::max(image.grey.cols, image.grey.rows) <= 64)
            circles += ExpectSameCircles(search, image.grey, unlimited, image.what);
    }
    EXPECT_GT(circles, 100u);
}

// A refusal is a return value of false together with an emptied list, so a caller that ignores the
// result does not go on with old circles.
TEST(HoughCircleSearch, RefusesWhatHoughCirclesRefusesAndEmptiesTheList) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    HoughCircleSearch search;
    std::mt19937 random(8);
    const cv::Mat grey = DrawnCircles(random, {160, 120}, 6, 15, 20, 0.0);
    struct Case {
        cv::Mat image;
        HoughCircleSettings settings;
        bool openCvThrows;
        const char* what;
    };
    // The last three cases are marked false because the search sets limits of its own there: a
    // divisor that is not a number, a threshold above what an int holds (2147483647) and a radius
    // above 32767.
    const Case cases[] = {
        {cv::Mat(), kButtonSearch, true, "empty image"},
        {cv::Mat(20, 20, CV_8UC3, cv::Scalar::all(9)), kButtonSearch, true, "three channels"},
        {cv::Mat(20, 20, CV_16UC1, cv::Scalar::all(9)), kButtonSearch, true, "16 bits"},
        {grey, {0.0, 10.0, 160.0, 50.0, 15, 20}, true, "dp 0"},
        {grey, {-1.0, 10.0, 160.0, 50.0, 15, 20}, true, "negative dp"},
        {grey, {2.0, 0.0, 160.0, 50.0, 15, 20}, true, "minDist 0"},
        {grey, {2.0, 10.0, 0.0, 50.0, 15, 20}, true, "param1 0"},
        {grey, {2.0, 10.0, 160.0, -3.0, 15, 20}, true, "negative param2"},
        {grey, {std::nan(""), 10.0, 160.0, 50.0, 15, 20}, false, "dp not a number"},
        {grey, {2.0, 10.0, 1e12, 50.0, 15, 20}, false, "param1 beyond an int"},
        {grey, {2.0, 10.0, 160.0, 50.0, 15, 100000}, false, "maxRadius beyond 32767"},
    };
    for (const Case& c : cases) {
        // Starts with one circle, so an empty list afterwards shows that the refused call cleared
        // it.
        std::vector<cv::Vec3f> circles{cv::Vec3f(1, 2, 3)};
        EXPECT_FALSE(search.Find(c.image, c.settings, circles)) << c.what;
        EXPECT_TRUE(circles.empty()) << c.what;
        // For the cases marked false OpenCV is not called at all; the test then says nothing about
        // what it would return.
        if (c.openCvThrows) {
            EXPECT_THROW(OpenCvCircles(c.image, c.settings), cv::Exception) << c.what;
        }
    }
    std::vector<cv::Vec3f> circles;
    // dx has 10 columns and dy has 11, a difference of one column, which is the smallest mismatch
    // there can be.
    const cv::Mat dx(10, 10, CV_16SC1, cv::Scalar(0)), dy(10, 11, CV_16SC1, cv::Scalar(0));
    EXPECT_FALSE(search.FindFromGradients(dx, dy, kButtonSearch, circles)) << "gradients of different sizes";
    // dx is passed for both gradients, so that they agree with each other and the edge image is
    // left as the reason for the refusal.
    EXPECT_FALSE(
        search.FindFromEdges(cv::Mat(10, 11, CV_8UC1, cv::Scalar(0)), dx, dx, kButtonSearch, circles))
        << "edges of another size";
    // The size fits this time and the type does not: edges have to be 8-bit, not 16-bit like the
    // gradients.
    EXPECT_FALSE(
        search.FindFromEdges(cv::Mat(10, 10, CV_16SC1, cv::Scalar(0)), dx, dx, kButtonSearch, circles))
        << "edges of another type";
    // A refused call leaves the search working.
    EXPECT_GT(ExpectSameCircles(search, grey, kButtonSearch, "after the refusals"), 0u);
}

}  // namespace
