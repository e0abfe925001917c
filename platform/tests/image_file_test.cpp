/*
 * Writes small picture files to a temporary directory and reads them back through the image
 * reader, which returns either an 8-bit RGBA matrix or an error naming the file. One group of
 * tests checks that differing pixel layouts and formats come out with the expected colours and
 * sizes. The other feeds it files that are missing, of another format, oversized or cut short, and
 * checks the error text. The last test calls the conversion step directly with matrices it must
 * refuse.
 */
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
        // Named after the running test, so tests running side by side in separate processes do not
        // share files.
        m_dir = fs::temp_directory_path() /
                ("tilebook-image-file-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left behind if it ended before TearDown.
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
    // OpenCV stores blue first, so a stored (10, 20, 30) is expected as red 30, green 20, blue 10.
    // Layouts without alpha get 255. 16-bit values shrink by a factor of 257: 65535 becomes 255
    // and 128 * 257 becomes 128.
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
        // Mat takes rows then columns but Size takes width then height, so 2 rows of 3 become
        // Size(3, 2).
        EXPECT_EQ(rgba.size(), cv::Size(3, 2)) << c.name;
        EXPECT_EQ(rgba.at<cv::Vec4b>(1, 2), c.expected) << c.name;
    }
}

TEST_F(ImageFileTest, FilesThatAreNoPictureGiveAnErrorNamingThem) {
    const fs::path missing = m_dir / "missing.png";
    const fs::path text = m_dir / "notes.png";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read.
    std::ofstream(text) << "not a picture";
    for (const fs::path& file : {missing, text, m_dir}) {
        auto read = platform::ReadRgbaImage(file);
        ASSERT_FALSE(read.ok()) << file;
        EXPECT_NE(read.status().message().find(file.string()), std::string::npos) << read.status().message();
    }
}

// A PNG's bytes with the size in its header changed (the decoder is never reached, so the damaged
// checksum does not matter).
std::vector<uchar> PngClaiming(int width, int height, int type) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(".png", cv::Mat(4, 4, type, cv::Scalar::all(0)), bytes));
    for (int i = 0; i < 4; ++i) {
        // A PNG holds its width in bytes 16 to 19 and its height in bytes 20 to 23, highest byte
        // first. 60000 is written as 00 00 EA 60.
        bytes[16 + i] = static_cast<uchar>(static_cast<unsigned>(width) >> (24 - 8 * i));
        bytes[20 + i] = static_cast<uchar>(static_cast<unsigned>(height) >> (24 - 8 * i));
    }
    return bytes;
}

TEST_F(ImageFileTest, HostilePicturesAreRefusedBeforeTheyAreDecoded) {
    // A DICOM file is recognised by the letters DICM after a preamble of 128 bytes.
    std::vector<uchar> dicom(128, 0);
    for (char c : std::string("DICM")) dicom.push_back(static_cast<uchar>(c));
    dicom.resize(600, 0);
    std::vector<uchar> tiff;
    ASSERT_TRUE(cv::imencode(".tiff", cv::Mat(4, 4, CV_32FC1, cv::Scalar(0.5)), tiff));
    std::vector<uchar> truncated = PngClaiming(4, 4, CV_8UC3);
    // Forty bytes keep the signature and the header chunk (8 + 25 = 33 bytes) but lose the pixel
    // data. The 4 x 4 size can still be read, so this case does not fail for its size.
    truncated.resize(40);
    struct Case {
        const char* name;
        std::vector<uchar> bytes;
        const char* error;
    };
    // The sizes are only claimed, so the files stay tiny. Decoded as claimed, deep.png would need
    // 8000 * 8000 * 3 channels * 2 bytes = 384,000,000 bytes.
    const Case cases[] = {
        {"dicom.png", dicom, "is not a PNG, JPEG or BMP picture"},
        {"float.tiff", tiff, "is not a PNG, JPEG or BMP picture"},
        {"huge.png", PngClaiming(60000, 60000, CV_8UC3), "60000 x 60000 pixels"},
        {"deep.png", PngClaiming(8000, 8000, CV_16UC3), "read up to 4096 x 4096"},
        {"zero.png", PngClaiming(0, 5, CV_8UC3), "damaged PNG"},
        {"truncated.png", truncated, "cannot read image"},
    };
    for (const Case& c : cases) {
        const fs::path file = m_dir / c.name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        auto read = platform::ReadRgbaImage(file);
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_NE(read.status().message().find(c.error), std::string::npos)
            << c.name << ": " << read.status().message();
        EXPECT_NE(read.status().message().find(file.string()), std::string::npos) << c.name;
    }
}

TEST_F(ImageFileTest, JpegAndBmpAreReadWithTheirSizes) {
    for (const char* name : {"frame.jpg", "frame.bmp"}) {
        const fs::path file = m_dir / name;
        ASSERT_TRUE(cv::imwrite(file.string(), cv::Mat(30, 50, CV_8UC3, cv::Scalar(40, 80, 120))));
        auto read = platform::ReadRgbaImage(file);
        ASSERT_TRUE(read.ok()) << name << ": " << read.status().message();
        EXPECT_EQ(read.value().size(), cv::Size(50, 30)) << name;
        // Index 0 is red, the third stored value. The tolerance of 3 is there for JPEG, which does
        // not keep colours exactly.
        EXPECT_NEAR(read.value().at<cv::Vec4b>(10, 10)[0], 120, 3) << name;
    }
}

TEST(DecodedImageToRgba, RefusesWhatIsNoImage) {
    cv::Mat rgba;
    EXPECT_FALSE(platform::DecodedImageToRgba(cv::Mat(), rgba));
    // Two channels match none of the grey, colour or colour-with-alpha layouts.
    EXPECT_FALSE(platform::DecodedImageToRgba(cv::Mat(2, 2, CV_8UC2, cv::Scalar(1, 2)), rgba));
    EXPECT_FALSE(platform::DecodedImageToRgba(cv::Mat(2, 2, CV_32FC1, cv::Scalar(0.5)), rgba))
        << "a float picture would read as black";
}

}  // namespace
