#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// The difference score of the tile comparison for one pair of squares, in one pass that can stop
// early (see Sum): the sum over all pixels of the absolute difference of two 8-bit squares eroded
// with the 3 x 3 cross (a neighbour outside the square does not take part, as with OpenCV's
// default border for erosion). Exactly what absdiff, erode with the cross kernel and the sum of
// the elements give, computed with 128-bit vector instructions where the platform has them (SSE on
// x86, NEON on ARM) and plain loops otherwise.
// Holds scratch memory; one instance per thread.
class ErodedDifference {
  public:
    // The sum for squares `a` and `b` (CV_8UC1, same square size; need not be continuous). Works
    // through the rows in order and stops once the running sum reaches `limit`, returning what it
    // has then: a value that is at least `limit`, so a caller looking for the smallest sum can pass
    // the best sum it has seen and lose nothing.
    long long Sum(const cv::Mat& a, const cv::Mat& b, long long limit);

  private:
    void Prepare(int side);

    // |a - b| with a frame of 255 round it: erosion then needs no special case at the edges.
    std::vector<std::uint8_t> m_padded;
    int m_side = -1;
    int m_stride = 0;
};

}  // namespace Orvo::OpenCV
