/*
 * Stateless image and geometry helpers: masks, colour ranges, angles, distances and the
 * straightening of a quadrilateral. Results depend only on the arguments, and the matrix functions
 * write into buffers supplied by the caller so that these can be reused between frames. Degenerate
 * input gets a fixed answer, such as infinity, 0 or false, instead of a division by zero.
 */
#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvo::OpenCV {

// With size 10 and padding 2, rows and columns 3 to 7 become 1 and the rest stay 0. If the padding
// leaves no room, as with size 5, the mask is all zero.
cv::Mat Utilities::GenerateMask(int size, int padding) {
    if (size <= 0)
        return cv::Mat();
    cv::Mat mask = cv::Mat::zeros(size, size, CV_8UC1);
    const int first = padding + 1;
    const int last = size - padding - 1;
    for (int row = std::max(first, 0); row <= last && row < size; ++row) {
        auto* line = mask.ptr<uchar>(row);
        for (int column = std::max(first, 0); column <= last && column < size; ++column) line[column] = 1;
    }
    return mask;
}

void Utilities::MatInRange(const cv::Mat& sourceMat, platform::Vec3 minColorRange,
                           platform::Vec3 maxColorRange, cv::Mat& destMat, cv::Mat& tempMat) {
    const cv::Scalar lower(minColorRange.x, minColorRange.y, minColorRange.z);
    // Red lies at both ends of the hue scale. A range of 160 to 190 is split into 160 to 180 and 0
    // to 10, and the maximum of the two masks joins them. tempMat is written only in this case.
    if (maxColorRange.x > 180.0f) {
        cv::inRange(sourceMat, lower, cv::Scalar(180, maxColorRange.y, maxColorRange.z), tempMat);
        const float wrappedHue = maxColorRange.x - 180.0f;
        cv::inRange(sourceMat, cv::Scalar(0, minColorRange.y, minColorRange.z),
                    cv::Scalar(wrappedHue, maxColorRange.y, maxColorRange.z), destMat);
        cv::max(tempMat, destMat, destMat);
    } else {
        cv::inRange(sourceMat, lower, cv::Scalar(maxColorRange.x, maxColorRange.y, maxColorRange.z), destMat);
    }
}

cv::Point2f Utilities::PointToVector2(cv::Point2d a, cv::Point2d b) {
    return cv::Point2f(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
}

// Measures the change of direction at b, not the inner angle: three points in a straight line give
// 0, and a square's corner gives 90.
float Utilities::Angle(cv::Point2d a, cv::Point2d b, cv::Point2d c) {
    const cv::Point2f first = PointToVector2(a, b);
    const cv::Point2f second = PointToVector2(b, c);
    const float lengths = std::sqrt(first.x * first.x + first.y * first.y) *
                          std::sqrt(second.x * second.x + second.y * second.y);
    if (lengths < 1e-15f)
        return 0.0f;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    const float cosine = std::clamp((first.x * second.x + first.y * second.y) / lengths, -1.0f, 1.0f);
    return std::acos(cosine) * (180.0f / static_cast<float>(CV_PI));
}

float Utilities::GetAspectRatio(const std::vector<cv::Point2f>& cp) {
    if (cp.empty())
        return std::numeric_limits<float>::infinity();
    return AspectRatioOfRectangle(cv::minAreaRect(cp));
}

// The longer side is divided by the shorter, so 40 by 20 and 20 by 40 both give 2.
float Utilities::AspectRatioOfRectangle(const cv::RotatedRect& rectangle) {
    const double width = rectangle.size.width;
    const double height = rectangle.size.height;
    const double shorter = std::min(width, height);
    if (shorter <= 0.0)
        return std::numeric_limits<float>::infinity();
    return static_cast<float>(std::max(width, height) / shorter);
}

float Utilities::Distance(cv::Point2d a, cv::Point2d b) {
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

cv::Point2d Utilities::GetCenterPoint(const cv::Rect& rect) {
    return cv::Point2d((rect.x + (rect.x + rect.width)) * 0.5, (rect.y + (rect.y + rect.height)) * 0.5);
}

bool Utilities::PerspectiveToSquareMat(const cv::Mat& sourceMat, cv::Mat& destMat,
                                       const std::vector<cv::Point>& approxPt, int size, float orientation) {
    if (approxPt.size() != 4 || size <= 0 || sourceMat.empty()) {
        spdlog::error(
            "PerspectiveToSquareMat needs 4 corners, a positive size and a picture (got {} corners, size {})",
            approxPt.size(), size);
        return false;
    }
    cv::Point2f source[4];
    for (int k = 0; k < 4; ++k)
        source[k] = cv::Point2f(static_cast<float>(approxPt[k].x), static_cast<float>(approxPt[k].y));
    const auto s = static_cast<float>(size);
    const cv::Point2f clockwise[4] = {{0, 0}, {s, 0}, {s, s}, {0, s}};
    // Corner 1 goes to the bottom left instead of the top right, so corners listed the other way
    // round do not give a mirrored picture. In both orders corner 0 lands at the top left.
    const cv::Point2f anticlockwise[4] = {{0, 0}, {0, s}, {s, s}, {s, 0}};
    const cv::Mat transform =
        cv::getPerspectiveTransform(source, orientation < 0 ? anticlockwise : clockwise);
    if (destMat.data == sourceMat.data)
        destMat.release();  // straightened into a picture of its own, never over the source
    cv::warpPerspective(sourceMat, destMat, transform, cv::Size(size, size), cv::INTER_LINEAR);
    return true;
}

}  // namespace Orvo::OpenCV
