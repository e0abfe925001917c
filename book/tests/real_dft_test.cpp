#include "book/real_dft.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

using Orvo::OpenCV::RealDft;

cv::Mat RandomImage(cv::Size size, int seed) {
    cv::Mat image(size, CV_64F);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(image, cv::RNG::UNIFORM, -255.0, 255.0);
    return image;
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

TEST(RealDftTest, MatchesOpenCvTransformsUpToRounding) {
    const Case cases[] = {{{4, 4}, 0},     {{4, 8}, 0},       {{16, 4}, 3},
                          {{32, 64}, 0},   {{32, 64}, 1},     {{256, 256}, 0},
                          {{256, 256}, 7}, {{256, 256}, 167}, {{128, 256}, 200}};
    int seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << ", rows " << c.rows);
        ASSERT_TRUE(RealDft::Handles(c.size));
        cv::Mat image = RandomImage(c.size, seed++);
        if (c.rows > 0)
            image(cv::Rect(0, c.rows, image.cols, image.rows - c.rows)).setTo(0);
        RealDft dft;
        cv::Mat mine, reference;
        dft.Forward(image, mine, c.rows);
        cv::dft(image, reference, 0, c.rows);
        EXPECT_LT(RelativeDifference(mine, reference, reference.rows), 1e-14);

        // Back again, also reusing the buffers of the forward transform.
        cv::Mat back, referenceBack;
        dft.Inverse(reference, back, c.rows);
        cv::idft(reference, referenceBack, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, c.rows);
        const int checked = c.rows > 0 ? c.rows : image.rows;
        EXPECT_LT(RelativeDifference(back, referenceBack, checked), 1e-14);
        EXPECT_LT(RelativeDifference(back, image, checked), 1e-14);
    }
}

TEST(RealDftTest, OtherSizesAreOpenCvsOwn) {
    for (const cv::Size size : {cv::Size(250, 256), cv::Size(256, 2), cv::Size(9, 9)}) {
        SCOPED_TRACE(testing::Message() << size);
        EXPECT_FALSE(RealDft::Handles(size));
        const cv::Mat image = RandomImage(size, 7);
        RealDft dft;
        cv::Mat mine, reference;
        dft.Forward(image, mine);
        cv::dft(image, reference);
        EXPECT_EQ(cv::norm(mine, reference, cv::NORM_INF), 0.0);
        dft.Inverse(reference, mine);
        cv::idft(reference, image, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
        EXPECT_EQ(cv::norm(mine, image, cv::NORM_INF), 0.0);
    }
}

}  // namespace
