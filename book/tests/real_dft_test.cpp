#include "book/real_dft.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

using Orvo::OpenCV::RealDft;
using Orvo::OpenCV::RealSpectrum;

cv::Mat RandomImage(cv::Size size, int seed) {
    cv::Mat image(size, CV_64F);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(image, cv::RNG::UNIFORM, -255.0, 255.0);
    return image;
}

// The spectrum's columns 0 .. cols / 2 of the full complex spectrum.
cv::Mat AsComplex(const RealSpectrum& spectrum) {
    cv::Mat out(spectrum.rows, spectrum.width, CV_64FC2);
    for (int k = 0; k < spectrum.rows; ++k) {
        for (int l = 0; l < spectrum.width; ++l) {
            const auto at = static_cast<std::size_t>(k) * spectrum.width + l;
            out.at<cv::Vec2d>(k, l) = {spectrum.re[at], spectrum.im[at]};
        }
    }
    return out;
}

// The largest difference over the first `rows` rows, against the norm of the reference.
double RelativeDifference(const cv::Mat& mine, const cv::Mat& reference, int rows) {
    const cv::Rect top(0, 0, reference.cols, rows);
    return cv::norm(mine(top), reference(top), cv::NORM_INF) / cv::norm(reference(top), cv::NORM_L2);
}

struct Case {
    cv::Size size;
    int rows;  // nonzero rows of the forward transform, output rows of the inverse; 0: all
};

// Power-of-two sizes (transformed here) and others (through cv::dft), against cv::dft and
// cv::idft, with and without the row limits, one transform object reused throughout.
TEST(RealDftTest, MatchesOpenCvTransformsUpToRounding) {
    // Few nonzero rows let the forward transform skip its first stages down the columns: 1, 2, 7,
    // 16, 17 and 64 rows of 64, 128 and 256 skip different numbers of them.
    const Case cases[] = {{{4, 4}, 0},       {{4, 8}, 0},      {{16, 4}, 3},     {{32, 64}, 0},
                          {{32, 64}, 1},     {{64, 128}, 2},   {{256, 256}, 0},  {{256, 256}, 7},
                          {{256, 256}, 16},  {{256, 256}, 17}, {{256, 256}, 64}, {{256, 256}, 167},
                          {{128, 256}, 200}, {{250, 256}, 0},  {{255, 97}, 40},  {{9, 9}, 0}};
    RealDft dft;
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ", rows " << c.rows);
        cv::Mat image = RandomImage(c.size, seed++);
        if (c.rows > 0)
            image(cv::Rect(0, c.rows, image.cols, image.rows - c.rows)).setTo(0);
        RealSpectrum spectrum;
        dft.Forward(image, spectrum, c.rows);
        cv::Mat full;
        cv::dft(image, full, cv::DFT_COMPLEX_OUTPUT, c.rows);
        const cv::Mat reference = full(cv::Rect(0, 0, c.size.width / 2 + 1, c.size.height));
        EXPECT_LT(RelativeDifference(AsComplex(spectrum), reference, reference.rows), 1e-14);

        cv::Mat back, referenceBack;
        dft.Inverse(spectrum, back, c.rows);
        cv::idft(full, referenceBack, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, c.rows);
        const int checked = c.rows > 0 ? c.rows : image.rows;
        EXPECT_LT(RelativeDifference(back, referenceBack, checked), 1e-14);
        EXPECT_LT(RelativeDifference(back, image, checked), 1e-14);
    }
}

// One transform object taking turns between sizes whose row and column lengths differ: each
// transform keeps the tables of both of its lengths while it works.
TEST(RealDftTest, SizesInTurnKeepTheirTables) {
    RealDft dft;
    int seed = 50;
    for (const cv::Size size : {cv::Size(16, 16), cv::Size(32, 16), cv::Size(16, 64), cv::Size(64, 32),
                                cv::Size(16, 16), cv::Size(8, 128)}) {
        SCOPED_TRACE(testing::Message() << size);
        const cv::Mat image = RandomImage(size, seed++);
        RealSpectrum spectrum;
        dft.Forward(image, spectrum);
        cv::Mat full;
        cv::dft(image, full, cv::DFT_COMPLEX_OUTPUT);
        const cv::Mat reference = full(cv::Rect(0, 0, size.width / 2 + 1, size.height));
        EXPECT_LT(RelativeDifference(AsComplex(spectrum), reference, reference.rows), 1e-14);
        cv::Mat back;
        dft.Inverse(spectrum, back);
        EXPECT_LT(RelativeDifference(back, image, image.rows), 1e-14);
    }
}

TEST(RealDftTest, TransformsPowerOfTwoSidesFromFourUpItself) {
    EXPECT_TRUE(RealDft::Handles({256, 256}));
    EXPECT_TRUE(RealDft::Handles({4, 512}));
    EXPECT_FALSE(RealDft::Handles({250, 256}));
    EXPECT_FALSE(RealDft::Handles({256, 2}));
    EXPECT_FALSE(RealDft::Handles({0, 0}));
}

}  // namespace
