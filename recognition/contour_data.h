#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// One measured contour: its points as found, the absolute area, the sign of its oriented area
// (+1 when zero or positive, -1 when negative), its bounding rectangle and that rectangle's centre.
struct ContourData {
    ContourData() = default;
    // Measures `contour`.
    explicit ContourData(std::vector<cv::Point> contour);

    std::vector<cv::Point> points;
    float area = 0.0f;
    int orientation = 1;
    cv::Rect boundingRect;
    cv::Point2d center;
};

}  // namespace Orvo::OpenCV
