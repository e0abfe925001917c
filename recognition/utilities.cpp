#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvo::OpenCV {

namespace {

// cv::inRange(source, lower, upper, dest) for an 8-bit 3-channel source and scalar bounds, written
// out so that it allocates nothing (inRange allocates a scratch buffer on every call): each bound
// rounded to an integer, an empty or out-of-range interval made empty, then clamped to 0..255.
void InRangeThreeChannels(const cv::Mat& source, const cv::Scalar& lower, const cv::Scalar& upper,
                          cv::Mat& dest) {
    int low[3];
    int high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = cvRound(lower[c]);
        high[c] = cvRound(upper[c]);
        if (low[c] > high[c] || low[c] > 255 || high[c] < 0) {
            low[c] = 1;
            high[c] = 0;
        }
        low[c] = std::clamp(low[c], 0, 255);
        high[c] = std::clamp(high[c], 0, 255);
    }
    dest.create(source.size(), CV_8UC1);
    for (int y = 0; y < source.rows; ++y) {
        const uchar* from = source.ptr<uchar>(y);
        uchar* to = dest.ptr<uchar>(y);
        for (int x = 0; x < source.cols; ++x, from += 3) {
            const bool inside = low[0] <= from[0] && from[0] <= high[0] && low[1] <= from[1] &&
                                from[1] <= high[1] && low[2] <= from[2] && from[2] <= high[2];
            to[x] = inside ? 255 : 0;
        }
    }
}

void InRange(const cv::Mat& source, const cv::Scalar& lower, const cv::Scalar& upper, cv::Mat& dest) {
    if (source.type() == CV_8UC3 && dest.data != source.data) {
        InRangeThreeChannels(source, lower, upper, dest);
    } else {
        cv::inRange(source, lower, upper, dest);
    }
}

}  // namespace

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
    if (maxColorRange.x > 180.0f) {
        InRange(sourceMat, lower, cv::Scalar(180, maxColorRange.y, maxColorRange.z), tempMat);
        const float wrappedHue = maxColorRange.x - 180.0f;
        InRange(sourceMat, cv::Scalar(0, minColorRange.y, minColorRange.z),
                cv::Scalar(wrappedHue, maxColorRange.y, maxColorRange.z), destMat);
        cv::max(tempMat, destMat, destMat);
    } else {
        InRange(sourceMat, lower, cv::Scalar(maxColorRange.x, maxColorRange.y, maxColorRange.z), destMat);
    }
}

cv::Point2f Utilities::PointToVector2(cv::Point2d a, cv::Point2d b) {
    return cv::Point2f(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y));
}

float Utilities::Angle(cv::Point2d a, cv::Point2d b, cv::Point2d c) {
    const cv::Point2f first = PointToVector2(a, b);
    const cv::Point2f second = PointToVector2(b, c);
    const float lengths = std::sqrt(first.x * first.x + first.y * first.y) *
                          std::sqrt(second.x * second.x + second.y * second.y);
    if (lengths < 1e-15f)
        return 0.0f;
    const float cosine = std::clamp((first.x * second.x + first.y * second.y) / lengths, -1.0f, 1.0f);
    return std::acos(cosine) * (180.0f / static_cast<float>(CV_PI));
}

float Utilities::GetAspectRatio(const std::vector<cv::Point2f>& cp) {
    if (cp.empty())
        return std::numeric_limits<float>::infinity();
    const cv::RotatedRect rect = cv::minAreaRect(cp);
    const double width = rect.size.width;
    const double height = rect.size.height;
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

cv::Matx33d Utilities::SquareTransform(const cv::Point2f source[4], const cv::Point2f destination[4]) {
    // getPerspectiveTransform's linear system and its LU solution, written into fixed-size
    // matrices so that nothing is allocated (getPerspectiveTransform returns a new matrix).
    cv::Matx<double, 8, 8> a;
    cv::Matx<double, 8, 1> b;
    for (int i = 0; i < 4; ++i) {
        a(i, 0) = a(i + 4, 3) = source[i].x;
        a(i, 1) = a(i + 4, 4) = source[i].y;
        a(i, 2) = a(i + 4, 5) = 1;
        a(i, 3) = a(i, 4) = a(i, 5) = a(i + 4, 0) = a(i + 4, 1) = a(i + 4, 2) = 0;
        // The products are taken in float, as there.
        a(i, 6) = -source[i].x * destination[i].x;
        a(i, 7) = -source[i].y * destination[i].x;
        a(i + 4, 6) = -source[i].x * destination[i].y;
        a(i + 4, 7) = -source[i].y * destination[i].y;
        b(i) = destination[i].x;
        b(i + 4) = destination[i].y;
    }
    cv::Matx<double, 8, 1> x;
    cv::solve(a, b, x, cv::DECOMP_LU);
    return cv::Matx33d(x(0), x(1), x(2), x(3), x(4), x(5), x(6), x(7), 1.0);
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
    const cv::Point2f anticlockwise[4] = {{0, 0}, {0, s}, {s, s}, {s, 0}};
    const cv::Matx33d transform = SquareTransform(source, orientation < 0 ? anticlockwise : clockwise);
    cv::warpPerspective(sourceMat, destMat, transform, cv::Size(size, size), cv::INTER_LINEAR);
    return true;
}

}  // namespace Orvo::OpenCV
