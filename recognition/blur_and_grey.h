#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// The first two steps of the tile analysis in one pass over the frame:
// cv::GaussianBlur(frame, frame, Size(3, 3), 0) in place on an RGBA frame, and
// cv::cvtColor(frame, grey, COLOR_RGB2GRAY) of the blurred frame. The values are exactly those of
// the two OpenCV calls: for this kernel OpenCV's 8-bit blur is the integer sum with weights
// 1 2 1 / 2 4 2 / 1 2 1 rounded ((sum + 8) >> 4, mirrored borders without repeating the edge) and
// its grey conversion is fixed point with 15-bit weights; both are checked over every input in
// the tests. One instance per thread; it keeps three rows of scratch.
class BlurAndGrey {
  public:
    // `frame`: CV_8UC4, a whole matrix. Any other frame, and a view into a larger matrix (whose
    // surrounding pixels OpenCV reads as the border), is passed to the two OpenCV calls
    // themselves. `grey` receives CV_8UC1 of the frame's size.
    void Run(cv::Mat& frame, cv::Mat& grey);

  private:
    void SmoothRow(const std::uint8_t* row, int width, std::uint16_t* out) const;

    std::vector<std::uint16_t> m_rows;
};

}  // namespace Orvo::OpenCV
