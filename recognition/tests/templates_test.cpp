/*
 * Checks how templates turn their pictures into square matrices and how pictures, matrices and
 * image files convert into one another. Most tests start from RedOverBlue, whose two colours show
 * at once whether rows were flipped or channels swapped. Template holds one picture and one
 * matrix, while SheetTemplate holds a list of each; both are filled by Initialize and emptied by
 * Dispose. The remaining tests pin the GameType names and numbers and the file loader's channel
 * order and error text.
 */
#include "recognition/picture_matrix.h"
#include "recognition/sheet_template.h"
#include "recognition/tile_template.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace Orvo::OpenCV {
namespace {

// A picture with a red top half and a blue bottom half.
std::shared_ptr<platform::Texture> RedOverBlue(int width, int height) {
    auto picture = std::make_shared<platform::Texture>(width, height);
    // Pixels are R, G, B, A, so this is opaque red. With an odd height the integer division gives
    // the extra row to blue: height 5 makes 2 red rows and 3 blue ones.
    picture->Pixels()(cv::Rect(0, 0, width, height / 2)).setTo(cv::Scalar(255, 0, 0, 255));
    picture->Pixels()(cv::Rect(0, height / 2, width, height - height / 2)).setTo(cv::Scalar(0, 0, 255, 255));
    return picture;
}

TEST(Template, InitializeFillsTheDescriptionAndBuildsASquareMatrix) {
    struct Case {
        int value;
        std::string description;
        std::string expected;
    };
    // An empty description is replaced by the value in decimal, sign included; a given one is
    // kept.
    for (const Case& c : {Case{7, "", "7"}, Case{-3, "", "-3"}, Case{1, "A", "A"}}) {
        Template tile(c.value, c.description);
        // Squeezing 200 x 150 into 32 x 32 puts the colour boundary at row 16, so row 2 samples
        // red and row 29 samples blue.
        tile.texture = RedOverBlue(200, 150);
        tile.Initialize(CV_8UC3, 32);
        EXPECT_EQ(tile.description, c.expected);
        // Size and type stop the test on failure, because at<cv::Vec3b> on another size or type
        // could read outside the matrix.
        ASSERT_EQ(tile.mat.size(), cv::Size(32, 32)) << "the aspect ratio is not kept";
        ASSERT_EQ(tile.mat.type(), CV_8UC3);
        EXPECT_EQ(tile.mat.at<cv::Vec3b>(2, 5), cv::Vec3b(255, 0, 0)) << "row 0 is the top, channels R, G, B";
        EXPECT_EQ(tile.mat.at<cv::Vec3b>(29, 5), cv::Vec3b(0, 0, 255));
        tile.Dispose();
        EXPECT_TRUE(tile.mat.empty());
    }
}

TEST(Template, InitializeReplacesTheMatrixAndCopesWithoutAPicture) {
    Template tile(4, "");
    tile.texture = RedOverBlue(64, 64);
    tile.Initialize(CV_8UC4, 16);
    ASSERT_EQ(tile.mat.type(), CV_8UC4);
    // No Dispose in between: a second Initialize has to replace both the size and the type of the
    // existing matrix.
    tile.Initialize(CV_8UC1, 24);
    EXPECT_EQ(tile.mat.size(), cv::Size(24, 24));
    EXPECT_EQ(tile.mat.type(), CV_8UC1);

    platform::LogCapture log;
    Template bare(5, "five");
    bare.Initialize(CV_8UC3, 32);
    EXPECT_TRUE(bare.mat.empty());
    EXPECT_EQ(bare.description, "five");
    EXPECT_FALSE(log.Contains("no picture")) << "a template emptied on purpose is no fault to report";
    // The tile still holds the 24 x 24 matrix from above, so an empty result shows that a failed
    // Initialize also drops the old one.
    tile.Initialize(CV_32FC3, 32);
    EXPECT_TRUE(tile.mat.empty()) << "an unsupported type builds no matrix";
    EXPECT_TRUE(log.Contains("not supported"));
}

TEST(Template, ViewNotClearIsOneSharedRecord) {
    const Template& first = Template::ViewNotClearTemplate();
    const Template& second = Template::ViewNotClearTemplate();
    // Compares addresses, not contents: both calls must return the same object.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.value, -1);
    EXPECT_EQ(first.description, "Error: View not clear!");
    EXPECT_EQ(first.texture, nullptr);
    EXPECT_TRUE(first.mat.empty());
}

TEST(SheetTemplate, DefaultsAndOneMatrixPerPicture) {
    const SheetTemplate fresh(3, "ignored");
    EXPECT_FLOAT_EQ(fresh.m_threshold, 0.42f);
    EXPECT_TRUE(fresh.m_questionText.empty());
    EXPECT_TRUE(fresh.m_answers.empty());
    EXPECT_TRUE(fresh.texture.empty());
    EXPECT_TRUE(fresh.mat.empty());
    EXPECT_EQ(fresh.m_gameType, GameType::Image);
    EXPECT_FLOAT_EQ(SheetTemplate().m_threshold, 0.42f);

    SheetTemplate page;
    // The null sits in the middle so that the indices can be checked: mat[2] must still belong to
    // texture[2].
    page.texture = {RedOverBlue(100, 80), nullptr, RedOverBlue(30, 30)};
    page.Initialize(CV_8UC3, 64);
    ASSERT_EQ(page.mat.size(), 3u);
    EXPECT_EQ(page.mat[0].size(), cv::Size(64, 64));
    EXPECT_TRUE(page.mat[1].empty()) << "a missing picture gives an empty entry";
    EXPECT_EQ(page.mat[2].at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
    page.Dispose();
    // This holds whether Dispose clears the list or only empties its entries, so callers shouldn't
    // rely on the size of mat afterwards.
    for (const cv::Mat& matrix : page.mat) EXPECT_TRUE(matrix.empty());
}

TEST(GameType, NamesAndValues) {
    EXPECT_EQ(static_cast<int>(GameType::Image), 0);
    EXPECT_EQ(static_cast<int>(GameType::SmallAlphabets), 3);
    EXPECT_EQ(GameTypeName(GameType::Alphabets), "Alphabets");
    EXPECT_EQ(GameTypeFromName("Numbers"), GameType::Numbers);
    // Lookup by name is case-sensitive, and an unknown name gives no value instead of a default.
    EXPECT_EQ(GameTypeFromName("numbers"), std::nullopt);
    EXPECT_EQ(GameTypeFromValue(3), GameType::SmallAlphabets);
    EXPECT_EQ(GameTypeFromValue(4), std::nullopt);
}

TEST(PictureMatrix, ConversionsKeepRowZeroAtTheTopAndRgbOrder) {
    const auto picture = RedOverBlue(6, 4);
    cv::Mat rgb;
    ASSERT_TRUE(PictureToMat(*picture, rgb, CV_8UC3));
    EXPECT_EQ(rgb.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
    cv::Mat flipped;
    // Of the 4 rows, 0 and 1 are red and 2 and 3 are blue; flipping brings row 3 to the top, hence
    // blue.
    ASSERT_TRUE(PictureToMat(*picture, flipped, CV_8UC3, /*flipRows=*/true));
    EXPECT_EQ(flipped.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
    cv::Mat unsupported;
    EXPECT_FALSE(PictureToMat(*picture, unsupported, CV_16UC3));

    platform::Texture target(6, 4);
    // cv::Mat takes rows before columns, so this matches the 6 wide, 4 high target. The single
    // grey value is repeated in R, G and B, and alpha becomes 255.
    cv::Mat grey(4, 6, CV_8UC1, cv::Scalar(77));
    ASSERT_TRUE(MatToPicture(grey, target));
    EXPECT_EQ(target.Pixels().at<cv::Vec4b>(3, 5), cv::Vec4b(77, 77, 77, 255));
    EXPECT_FALSE(MatToPicture(cv::Mat(3, 6, CV_8UC1), target)) << "size mismatch";
    EXPECT_EQ(MakePicture(cv::Mat()), nullptr);
    auto made = MakePicture(rgb);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 255));
}

TEST(PictureMatrix, LoadPictureReadsFilesAsRgba) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tilebook_picture_" + std::to_string(::getpid()) + ".png");
    // imwrite expects B, G, R, and PNG is lossless, so the loaded pixel must be exactly (200, 20,
    // 10) with alpha 255 added.
    cv::Mat bgr(5, 7, CV_8UC3, cv::Scalar(10, 20, 200));  // blue 10, green 20, red 200
    ASSERT_TRUE(cv::imwrite(file.string(), bgr));
    auto loaded = LoadPicture(file);
    ASSERT_TRUE(loaded.ok()) << loaded.status().message();
    EXPECT_EQ(loaded.value()->Width(), 7);
    EXPECT_EQ(loaded.value()->Pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(200, 20, 10, 255));
    // Removing the file also sets up the next check, which loads the same path and expects the
    // error to name it.
    std::filesystem::remove(file);

    auto missing = LoadPicture(file);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.status().message().find(file.string()), std::string::npos);
}

}  // namespace
}  // namespace Orvo::OpenCV
