#pragma once

#include "platform/camera/frame_source.h"

#include <opencv2/videoio.hpp>

#include <filesystem>
#include <vector>

namespace platform {

// Frames from a video file or from a folder of still images (PNG, JPEG, BMP; in name order), played
// at a fixed rate of game time and looping at the end. Everything happens on the main thread.
class FileFrameSource : public FrameSource {
  public:
    explicit FileFrameSource(std::filesystem::path path, double framesPerSecond = 30.0);

    Status Open(const CameraRequest& request) override;
    bool Poll(double gameTime, cv::Mat& frame) override;
    void Close() override;
    std::string Describe() const override;

    // The image files of a folder source, in the order they play (empty for a video).
    const std::vector<std::filesystem::path>& Images() const { return m_images; }

  private:
    bool ReadNext(cv::Mat& rgba);

    std::filesystem::path m_path;
    double m_period;
    bool m_isFolder = false;
    std::vector<std::filesystem::path> m_images;
    std::size_t m_next = 0;
    cv::VideoCapture m_video;
    double m_nextFrameTime = -1.0;
    cv::Mat m_read;
};

}  // namespace platform
