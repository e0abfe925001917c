#pragma once

#include <opencv2/core/mat.hpp>

#include <cstdint>

namespace platform {

// An RGBA picture in memory (8 bits per channel, row 0 at the top) that widgets show. Code writes
// its pixels and calls MarkUpdated; the renderer uploads it again only when the version changed,
// so a texture updated every frame is never re-created. Main thread only.
class Texture {
  public:
    Texture(int width, int height) : m_pixels(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255)) {}

    int Width() const { return m_pixels.cols; }
    int Height() const { return m_pixels.rows; }
    cv::Mat& Pixels() { return m_pixels; }
    const cv::Mat& Pixels() const { return m_pixels; }

    // Copies an RGBA matrix of the texture's size into it and marks it updated. With `flipRows` the
    // last matrix row becomes the top of the picture.
    void CopyFrom(const cv::Mat& rgba, bool flipRows = false);
    void MarkUpdated() { ++m_version; }
    std::uint64_t Version() const { return m_version; }

  private:
    cv::Mat m_pixels;
    std::uint64_t m_version = 1;
};

}  // namespace platform
