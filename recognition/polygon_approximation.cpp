#include "recognition/polygon_approximation.h"

#include <opencv2/imgproc.hpp>

namespace Orvo::OpenCV {

bool PolygonApproximation::Approximate(const std::vector<cv::Point2f>& curve, double epsilon, bool closed,
                                       std::vector<cv::Point2f>& polygon) const {
    polygon.clear();
    // approxPolyDP's own bounds on epsilon, checked here so that a bad value is an answer, not a throw.
    if (epsilon < 0.0 || !(epsilon < 1e30))
        return false;
    if (curve.empty())
        return true;
    cv::approxPolyDP(curve, polygon, epsilon, closed);
    return true;
}

}  // namespace Orvo::OpenCV
