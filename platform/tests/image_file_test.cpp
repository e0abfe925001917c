#include "platform/image_file.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("tilebook-image-file-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(ImageFileTest, EveryStoredLayoutBecomesTheSameRgba) {
    // One pixel stored in each layout a PNG can hold; all read back as the same RGBA (or grey) value.
    struct Case {
        std::string name;
        cv::Mat stored;
        cv::Vec4b expected;
    };
    const std::vector<Case> cases{
        {"grey8", cv::Mat(2, 3, CV_8UC1, cv::Scalar(200)), {200, 200, 200, 255}},
        {"bgr8", cv::Mat(2, 3, CV_8UC3, cv::Scalar(10, 20, 30)), {30, 20, 10, 255}},
        {"bgra8", cv::Mat(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 40)), {30, 20, 10, 40}},
        // 16 bits: white stays white and 257 (one 8-bit step) stays one step.
        {"bgr16", cv::Mat(2, 3, CV_16UC3, cv::Scalar(65535, 257, 0)), {0, 1, 255, 255}},
        {"grey16", cv::Mat(2, 3, CV_16UC1, cv::Scalar(128 * 257)), {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        const fs::path file = m_dir / (c.name + ".png");
        ASSERT_TRUE(cv::imwrite(file.string(), c.stored)) << c.name;
        auto read = platform::ReadRgbaImage(file);
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.status().message();
        const cv::Mat& rgba = read.value();
        EXPECT_EQ(rgba.type(), CV_8UC4) << c.name;
        EXPECT_EQ(rgba.size(), cv::Size(3, 2)) << c.name;
        EXPECT_EQ(rgba.at<cv::Vec4b>(1, 2), c.expected) << c.name;
    }
}

TEST_F(ImageFileTest, FilesThatAreNoPictureGiveAnErrorNamingThem) {
    const fs::path missing = m_dir / "missing.png";
    const fs::path text = m_dir / "notes.png";
    std::ofstream(text) << "not a picture";
    for (const fs::path& file : {missing, text, m_dir}) {
        auto read = platform::ReadRgbaImage(file);
        ASSERT_FALSE(read.ok()) << file;
        EXPECT_NE(read.status().message().find(file.string()), std::string::npos) << read.status().message();
    }
}

TEST(DecodedImageToRgba, RefusesWhatIsNoImage) {
    cv::Mat rgba;
    EXPECT_FALSE(platform::DecodedImageToRgba(cv::Mat(), rgba));
    EXPECT_FALSE(platform::DecodedImageToRgba(cv::Mat(2, 2, CV_8UC2, cv::Scalar(1, 2)), rgba));
}

}  // namespace
