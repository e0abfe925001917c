#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// cv::dilate, cv::erode and cv::morphologyEx(MORPH_CLOSE) of an 8-bit one-channel image in place,
// with a 3 x 3 structuring element anchored at its centre, one iteration and OpenCV's default
// border (pixels outside the image take no part): the same values, from one padded copy of the
// image that is kept between frames (OpenCV builds a filter engine and its buffers on every call).
// Images of other types, views into larger images (whose surrounding pixels OpenCV reads) and
// other kernels go to OpenCV itself. One instance per thread.
class Morphology3x3 {
  public:
    void Dilate(cv::Mat& image, const cv::Mat& kernel);
    void Erode(cv::Mat& image, const cv::Mat& kernel);
    // Dilate, then erode.
    void Close(cv::Mat& image, const cv::Mat& kernel);

  private:
    // Applies the maximum (dilate) or minimum over the kernel's neighbours; false when the case
    // is not one of ours.
    bool Apply(cv::Mat& image, const cv::Mat& kernel, bool dilate);

    std::vector<std::uint8_t> m_padded;
};

}  // namespace Orvo::OpenCV
