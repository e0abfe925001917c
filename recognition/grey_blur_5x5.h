#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// cv::GaussianBlur(source, destination, Size(5, 5), 0) of an 8-bit grey image, with the same
// values and without OpenCV's per-call kernels, invoker buffers and (for in-place calls) copy of
// the whole source. For this kernel OpenCV's 8-bit blur is exact integer work: the weights
// 1 4 6 4 1 in each direction, the sum rounded as (sum + 128) >> 8, borders mirrored without
// repeating the edge pixel (BORDER_REFLECT_101). Keeps five rows of horizontal sums between calls.
// Other types and views into larger images (whose surrounding pixels OpenCV reads as the border)
// go to OpenCV itself. The arithmetic follows OpenCV 4.6's fixed-point smoothing for this kernel
// (smooth.simd.hpp), Apache License 2.0. One instance per thread.
class GreyBlur5x5 {
  public:
    // `source`: CV_8UC1. `destination` receives the blurred image (CV_8UC1, the source's size); it
    // may be `source` itself.
    void Run(const cv::Mat& source, cv::Mat& destination);

  private:
    // Horizontal 1 4 6 4 1 sums of one source row.
    void SumRow(const std::uint8_t* row, std::uint16_t* sums) const;

    int m_cols = 0;
    std::vector<std::uint16_t> m_rowSums;
};

}  // namespace Orvo::OpenCV
