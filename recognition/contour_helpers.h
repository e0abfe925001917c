#pragma once

#include "recognition/contour_data.h"
#include "recognition/polygon_approximation.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// Small measures and drawings on contours that several recognizers share. Stateless; any thread.

// Colours of the debug preview (RGBA frames).
inline const cv::Scalar kPreviewRed(255, 0, 0, 255);
inline const cv::Scalar kPreviewGreen(0, 255, 0, 255);
inline const cv::Scalar kPreviewBlue(0, 0, 255, 255);

// OpenCV's containment rule (x <= px < x + width, likewise y), without rounding the point.
bool RectContains(const cv::Rect& rect, cv::Point2d point);

// The unsigned angle in degrees at `at` between the edges towards `next` and towards `previous`
// (the inside corner angle), computed in float; 0 when an edge has no length.
float CornerAngle(cv::Point2f previous, cv::Point2f at, cv::Point2f next);

// Reusable buffers of BoundingContour.
struct PolygonScratch {
    std::vector<cv::Point2f> floatPoints;
    std::vector<cv::Point2f> approximation;
    std::vector<cv::Point> integerApproximation;
    PolygonApproximation approximator;
};

// The play area's outline: the same entry as RecognizerBaseClass::GetBoundingContour, working in
// `scratch`, whose vectors are kept from frame to frame.
const ContourData* BoundingContour(const std::vector<ContourData>& contoursData, cv::Point2d centerPoint,
                                   double totalArea, PolygonScratch& scratch);

// Draws the closed polygon `points` into `image` (the debug preview).
void DrawPolygon(cv::Mat& image, const std::vector<cv::Point>& points, const cv::Scalar& colour,
                 int thickness);

// The points rounded to the nearest integers.
std::vector<cv::Point> ToIntegerPoints(const std::vector<cv::Point2f>& points);

}  // namespace Orvo::OpenCV
