#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// Both 3 x 3 Sobel derivatives of an 8-bit grey image in one pass, the same values as
// cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, BORDER_REPLICATE) and its dy twin: integer sums, so
// exact. dx and dy are (re)allocated only when their size or type does not fit. For a view into a
// larger image (whose surrounding pixels OpenCV reads as the border), and when built against an
// OpenCV other than 4.6.0 (recognition/opencv_copies.h), it calls cv::Sobel itself.
void SobelPair(const cv::Mat& grey, cv::Mat& dx, cv::Mat& dy);

// Two Canny edge images of one picture from one pair of gradient images, the same pixels as two
// calls of cv::Canny(dx, dy, edges, low, high) with the L1 gradient: the gradient magnitude and the
// non-maximum suppression are worked out once for both, then each threshold pair keeps its weak
// and strong edge pixels and follows them from the strong ones (8-neighbours). It follows OpenCV
// 4.6.0's canny.cpp (Apache License 2.0: its fixed-point direction test, thresholds and edge
// following); built against any other OpenCV version it calls cv::Canny once per image instead.
// Reuses its buffers from frame to frame. One instance per thread.
class SharedGradientCanny {
  public:
    struct Thresholds {
        double low = 0.0;
        double high = 0.0;
    };

    // dx, dy: CV_16SC1 gradients of the same size, each of magnitude below 16384 (as cv::Sobel
    // gives them for 8-bit images with aperture 3 or 5; far larger ones overflow Canny's direction
    // test, in OpenCV as here).
    // first and second receive CV_8UC1 edge images (0 or 255) of that size; they must not share
    // memory with each other or with dx and dy.
    void Run(const cv::Mat& dx, const cv::Mat& dy, Thresholds firstThresholds, cv::Mat& first,
             Thresholds secondThresholds, cv::Mat& second);

    // One edge image: cv::Canny(dx, dy, edges, low, high) with the L1 gradient.
    void Run(const cv::Mat& dx, const cv::Mat& dy, Thresholds thresholds, cv::Mat& edges);

  private:
    void Run(const cv::Mat& dx, const cv::Mat& dy, Thresholds firstThresholds, cv::Mat& first,
             Thresholds secondThresholds, cv::Mat* second);
    void Prepare(cv::Size size);
    // Non-maximum suppression and thresholds for sixteen pixels of a row starting at map cell `cell`.
    void SuppressSixteen(const short* gx, const short* gy, const int* current, const int* above,
                         const int* below, std::ptrdiff_t cell, int low1, int high1, int low2, int high2,
                         bool useSecond);
    void Follow(std::vector<std::uint8_t>& map, std::vector<std::int32_t>& stack);

    cv::Size m_size;
    int m_stride = 0;
    // |dx| + |dy| with a frame of zeros round it.
    std::vector<int> m_magnitude;
    // Per threshold pair: 1 = no edge, 0 = weak edge pixel, 2 = edge; a frame of 1 round it.
    std::vector<std::uint8_t> m_firstMap;
    std::vector<std::uint8_t> m_secondMap;
    // Pixels (cell indices) still to follow from, per threshold pair.
    std::vector<std::int32_t> m_firstStack;
    std::vector<std::int32_t> m_secondStack;
};

}  // namespace Orvo::OpenCV
