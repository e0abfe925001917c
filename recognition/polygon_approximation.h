#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// Douglas-Peucker simplification of a float contour by cv::approxPolyDP, with the argument check
// that the recognizers rely on: an epsilon that approxPolyDP would throw on is refused instead.
// Stateless; any thread.
class PolygonApproximation {
  public:
    // Writes the simplified polygon to `polygon` (emptied for an empty curve). Returns false,
    // with `polygon` emptied, for an epsilon that is negative or not finite.
    bool Approximate(const std::vector<cv::Point2f>& curve, double epsilon, bool closed,
                     std::vector<cv::Point2f>& polygon) const;
};

}  // namespace Orvo::OpenCV
