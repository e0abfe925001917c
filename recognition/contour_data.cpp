/*
 * Takes over a contour's points and derives every measure from them once, at construction; an
 * empty contour gets area 0, orientation +1 and an empty rectangle.
 */
#include "recognition/contour_data.h"

#include "recognition/utilities.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace Orvo::OpenCV {

ContourData::ContourData(std::vector<cv::Point> contour) : points(std::move(contour)) {
    const float orientedArea = points.empty() ? 0.0f : static_cast<float>(cv::contourArea(points, true));
    orientation = orientedArea >= 0.0f ? 1 : -1;
    area = std::fabs(orientedArea);
    boundingRect = points.empty() ? cv::Rect() : cv::boundingRect(points);
    center = Utilities::GetCenterPoint(boundingRect);
}

}  // namespace Orvo::OpenCV
