#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// cv::minAreaRect of a float point set, the same rectangle to the last bit, with its work buffers
// kept from call to call (minAreaRect allocates the convex hull as a fresh matrix on every call).
// It follows OpenCV 4.6's convexHull (Sklansky's scan, convhull.cpp) and its rotating calipers
// (rotcalipers.cpp) step for step, in the same float and double arithmetic, so that ties between
// equal areas are decided as OpenCV decides them. Apache License 2.0. One instance per thread.
class MinAreaRectangle {
  public:
    // The minimum-area rectangle round `points`. Throws cv::Exception where minAreaRect does (an
    // empty set; a hull of three or more points with no turn).
    cv::RotatedRect Of(const std::vector<cv::Point2f>& points);

  private:
    // The convex hull's points, counter-clockwise in OpenCV's sense, as convexHull returns them.
    void Hull(const std::vector<cv::Point2f>& points);

    std::vector<int> m_order;
    std::vector<int> m_stack;
    std::vector<int> m_hullIndices;
    std::vector<cv::Point2f> m_hull;
    std::vector<float> m_inverseLengths;
    std::vector<cv::Point2f> m_edges;
};

}  // namespace Orvo::OpenCV
