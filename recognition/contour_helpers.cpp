/*
 * Picks the largest negatively oriented contour around a point whose simplified outline is convex
 * with at most eight corners, and supplies small angle, containment, rounding and drawing helpers.
 * The selection filters on measures already stored in each entry before it simplifies an outline.
 * Its result points into the caller's list, so it holds only as long as that list is not changed.
 */
#include "recognition/contour_helpers.h"

#include "recognition/utilities.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Orvo::OpenCV {

bool RectContains(const cv::Rect& rect, cv::Point2d point) {
    return rect.x <= point.x && point.x < rect.x + rect.width && rect.y <= point.y &&
           point.y < rect.y + rect.height;
}

float CornerAngle(cv::Point2f previous, cv::Point2f at, cv::Point2f next) {
    const cv::Point2f toNext = Utilities::PointToVector2(at, next);
    const cv::Point2f toPrevious = Utilities::PointToVector2(at, previous);
    const float lengths = std::sqrt(toNext.x * toNext.x + toNext.y * toNext.y) *
                          std::sqrt(toPrevious.x * toPrevious.x + toPrevious.y * toPrevious.y);
    // A product of lengths near zero means at least one edge has collapsed, and dividing by it
    // would give no usable cosine.
    if (lengths < 1e-15f)
        return 0.0f;
    // Rounding can push the quotient just past 1, where acos gives NaN, hence the clamp. Edges (1,
    // 0) and (0, 1) give cosine 0 and so 90 degrees.
    const float cosine =
        std::clamp((toNext.x * toPrevious.x + toNext.y * toPrevious.y) / lengths, -1.0f, 1.0f);
    return std::acos(cosine) * (180.0f / static_cast<float>(CV_PI));
}

const ContourData* BoundingContour(const std::vector<ContourData>& contoursData, cv::Point2d centerPoint,
                                   double totalArea, PolygonScratch& scratch) {
    const ContourData* best = nullptr;
    float bestArea = 0.0f;
    // The outline must cover more than 0.2 percent of the total: for 640 by 480, 307200 pixels,
    // that is about 614.
    const double minimumArea = totalArea * static_cast<double>(0.002f);
    for (const ContourData& entry : contoursData) {
        // The cheap tests first; every test must hold, so their order does not change the result.
        if (entry.orientation != -1 || !(entry.area > bestArea) ||
            !RectContains(entry.boundingRect, centerPoint))
            continue;
        scratch.floatPoints.assign(entry.points.begin(), entry.points.end());
        // The tolerance grows with the outline: a perimeter of 400 pixels allows a deviation of 4.
        const double epsilon = 0.01 * cv::arcLength(scratch.floatPoints, true);
        scratch.approximator.Approximate(scratch.floatPoints, epsilon, true, scratch.approximation);
        scratch.integerApproximation.clear();
        for (const cv::Point2f& point : scratch.approximation)
            scratch.integerApproximation.emplace_back(cvRound(point.x), cvRound(point.y));
        if (scratch.integerApproximation.size() > 8 || !cv::isContourConvex(scratch.integerApproximation))
            continue;
        if (!(cv::contourArea(scratch.integerApproximation) > minimumArea))
            continue;
        best = &entry;
        // Keeps the contour's own area, not the simplified polygon's, because the test at the top
        // of the loop compares that measure. With equal areas the earlier entry stays.
        bestArea = entry.area;
    }
    return best;
}

void DrawPolygon(cv::Mat& image, const std::vector<cv::Point>& points, const cv::Scalar& colour,
                 int thickness) {
    // drawContours expects a list of contours, so the polygon is copied in as entry 0. A negative
    // thickness fills it.
    const std::vector<std::vector<cv::Point>> polygons{points};
    cv::drawContours(image, polygons, 0, colour, thickness);
}

std::vector<cv::Point> ToIntegerPoints(const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point> out;
    out.reserve(points.size());
    for (const cv::Point2f& point : points) out.emplace_back(cvRound(point.x), cvRound(point.y));
    return out;
}

}  // namespace Orvo::OpenCV
