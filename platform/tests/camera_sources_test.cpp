/*
 * Checks the frame sources themselves: pictures from a folder, a video file, a device camera, and
 * the function that picks one of them from a text. The file tests write their own material to a
 * temporary folder, open a source on it and poll it with times they make up, so playback speed is
 * tested without waiting. Frames come out as RGBA although OpenCV writes BGR, and the pixel checks
 * tell the two orders apart.
 */
#include "platform/camera/device_frame_source.h"
#include "platform/camera/file_frame_source.h"
#include "platform/camera/frame_source.h"
#include "platform/camera/scripted_frame_source.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <fstream>

namespace platform {
namespace {

class TempFolder {
  public:
    TempFolder() {
        // The name is built from the running test, so a TempFolder can be made only inside one:
        // GoogleTest has no current test elsewhere, and the pointer would be null.
        m_path = std::filesystem::temp_directory_path() /
                 ("tilebook_camera_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name, since leftover
        // pictures would be played as well.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Writes a 4 x 3 picture whose blue channel (as written, BGR) holds `level`.
void WriteImage(const std::filesystem::path& file, int level) {
    // Blue carries the level and red is fixed at 200, so swapped channels show up at once. PNG
    // keeps the values exact.
    cv::Mat bgr(3, 4, CV_8UC3, cv::Scalar(level, 0, 200));
    // An ASSERT in a helper leaves the helper, not the test that called it.
    ASSERT_TRUE(cv::imwrite(file.string(), bgr));
}

TEST(FileFrameSource, FolderPlaysInNameOrderAtItsRateAndLoops) {
    TempFolder folder;
    // Written out of order, so playing by time of creation would not give 10, 20, 30.
    WriteImage(folder.path() / "b.png", 20);
    WriteImage(folder.path() / "a.png", 10);
    WriteImage(folder.path() / "c.png", 30);
    std::ofstream(folder.path() / "notes.txt") << "not a picture";

    FileFrameSource source(folder.path(), 10.0);
    ASSERT_TRUE(source.Open({}).ok());
    ASSERT_EQ(source.Images().size(), 3u);

    std::vector<int> levels;
    cv::Mat frame;
    // Ticks of 1/40 s: a frame every fourth tick at 10 frames per second.
    for (int tick = 0; tick < 16; ++tick) {
        // Frames fall due at 0, 0.1, 0.2 and 0.3 s, which are ticks 0, 4, 8 and 12. Poll returns
        // false on the ticks between. The fourth frame is a.png again.
        if (source.Poll(tick / 40.0, frame)) {
            ASSERT_EQ(frame.type(), CV_8UC4);
            levels.push_back(frame.at<cv::Vec4b>(0, 0)[2]);  // RGBA: blue is channel 2
            EXPECT_EQ(frame.at<cv::Vec4b>(0, 0)[0], 200) << "red comes first";
        }
    }
    EXPECT_EQ(levels, (std::vector<int>{10, 20, 30, 10}));
}

TEST(FileFrameSource, UnreadableImagesAreSkippedAndEmptyFoldersFail) {
    TempFolder folder;
    WriteImage(folder.path() / "a.png", 10);
    std::ofstream(folder.path() / "b.png") << "broken";
    // A picture that claims to be 60000 x 60000: refused by its header, never decoded.
    std::vector<uchar> huge;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(0)), huge));
    // A PNG holds its width in bytes 16 to 19 and its height in bytes 20 to 23, high byte first:
    // 0xEA x 256 + 0x60 = 59904 + 96 = 60000.
    huge[16] = huge[17] = huge[20] = huge[21] = 0;  // 60000 is 0x0000EA60
    huge[18] = huge[22] = 0xEA;
    huge[19] = huge[23] = 0x60;
    std::ofstream(folder.path() / "c.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(huge.data()), static_cast<std::streamsize>(huge.size()));
    // With a rate of 0 a frame is due at every poll, so the times passed below only need to go up.
    FileFrameSource source(folder.path(), 0.0);
    ASSERT_TRUE(source.Open({}).ok());
    cv::Mat frame;
    for (int i = 0; i < 3; ++i) {
        // a.png is the one readable picture. Each poll has to pass over the other two and come
        // back to it within the same call.
        ASSERT_TRUE(source.Poll(i, frame));
        EXPECT_EQ(frame.at<cv::Vec4b>(0, 0)[2], 10);
    }

    TempFolder empty;
    FileFrameSource none(empty.path());
    Status status = none.Open({});
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("holds no images"), std::string::npos) << status.message();

    FileFrameSource missing(empty.path() / "missing.avi");
    EXPECT_FALSE(missing.Open({}).ok());
}

TEST(FileFrameSource, VideoFilesPlayFrameByFrameAndLoop) {
    TempFolder folder;
    const std::filesystem::path file = folder.path() / "clip.avi";
    {
        // OpenCV's own Motion-JPEG writer needs no codec library.
        cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int level : {40, 120, 200})
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(level, level, level)));
    }
    FileFrameSource source(file, 0.0);
    ASSERT_TRUE(source.Open({}).ok()) << source.Describe();
    std::vector<int> levels;
    cv::Mat frame;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(source.Poll(i, frame)) << "frame " << i;
        ASSERT_EQ(frame.type(), CV_8UC4);
        ASSERT_EQ(frame.size(), cv::Size(64, 48));
        // Taken from the middle of the picture. The levels are 80 apart, so a tolerance of 6
        // cannot confuse two frames, and with grey frames the channel does not matter.
        levels.push_back(frame.at<cv::Vec4b>(24, 32)[0]);
    }
    ASSERT_EQ(levels.size(), 4u);
    // JPEG moves the levels a little; the order and the loop back to the start are what count.
    EXPECT_NEAR(levels[0], 40, 6);
    EXPECT_NEAR(levels[1], 120, 6);
    EXPECT_NEAR(levels[2], 200, 6);
    EXPECT_NEAR(levels[3], 40, 6) << "the video starts again after its last frame";
}

TEST(DeviceFrameSource, AMissingCameraFailsToOpen) {
    // An index so high that a machine is not expected to have such a camera.
    DeviceFrameSource source(97);
    const Status status = source.Open({});
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find("device camera 97"), std::string::npos) << status.message();
    EXPECT_FALSE(source.Ready());
    // Closing has to work on a source that never opened.
    source.Close();
}

TEST(MakeFrameSource, ChoosesDevicePlugInOrFileBySpec) {
    RegisterFrameSource("scripted-test", [] { return std::make_unique<ScriptedFrameSource>(); });
    EXPECT_TRUE(HasFrameSource("scripted-test"));

    TempFolder folder;
    struct Case {
        std::string spec;
        std::string describes;
    };
    // Empty text and "device" mean the camera that suits the request, a number means that very
    // index, a registered name means its plug-in, and an existing path means files. The sources
    // are asked to describe themselves but are not opened by the test.
    const std::vector<Case> cases{
        {"", "device camera 0"},
        {"device", "device camera 0"},
        {"2", "device camera 2"},
        {"scripted-test", "scripted frames"},
        {folder.path().string(), "image folder"},
    };
    for (const Case& c : cases) {
        auto source = MakeFrameSource(c.spec, CameraRequest{}, 0, 1);
        ASSERT_TRUE(source.ok()) << "spec '" << c.spec << "': " << source.status().message();
        EXPECT_NE(source.value()->Describe().find(c.describes), std::string::npos)
            << "spec '" << c.spec << "' made " << source.value()->Describe();
    }
    // The last two arguments are the front and back camera indices. This request is not front
    // facing, so it gets index 1, where the default request above got 0.
    auto back = MakeFrameSource("device", CameraRequest{false, 640, 480}, 0, 1);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value()->Describe(), "device camera 1") << "the back camera maps to its own index";

    auto bad = MakeFrameSource("no-such-camera", CameraRequest{});
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.status().message().find("no-such-camera"), std::string::npos);
}

}  // namespace
}  // namespace platform
