#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// Douglas-Peucker simplification of a float contour, point for point what cv::approxPolyDP
// returns, with its work buffers kept from call to call (approxPolyDP allocates them on every
// call past a hundred points or so).
class PolygonApproximation {
  public:
    // Writes the simplified polygon to `polygon` (emptied for an empty curve). Returns false,
    // with `polygon` emptied, for an epsilon that is negative or not finite.
    bool Approximate(const std::vector<cv::Point2f>& curve, double epsilon, bool closed,
                     std::vector<cv::Point2f>& polygon);

  private:
    std::vector<cv::Point2f> m_points;
    std::vector<cv::Range> m_stack;
};

}  // namespace Orvo::OpenCV
