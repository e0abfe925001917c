#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>

namespace Orvo::OpenCV {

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
    return AspectRatioOfRectangle(cv::minAreaRect(cp));
}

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

namespace {

// warpPerspective's sampling for 8-bit pictures (INTER_LINEAR, black constant border), pixel for
// pixel, into the kept output and without its worker tasks or maps: each output pixel's source
// position is computed in double per block of at most 32 x 32 pixels, as there, rounded to 1/32
// of a pixel, and the four neighbours are weighted with 15-bit fixed-point weights; neighbours
// outside the picture count as black.
constexpr int kTabBits = 5;
constexpr int kTabSize = 1 << kTabBits;
constexpr int kCoefBits = 15;

struct BilinearWeights {
    int w[kTabSize * kTabSize][4];
    BilinearWeights() {
        for (int i = 0; i < kTabSize; ++i) {
            for (int j = 0; j < kTabSize; ++j) {
                // (1 - f) and f in float, exact for multiples of 1/32, so the four weights
                // always add up to exactly 1 << 15.
                const float fy = 1.0f / kTabSize * static_cast<float>(i);
                const float fx = 1.0f / kTabSize * static_cast<float>(j);
                const float vy[2] = {1.0f - fy, fy};
                const float vx[2] = {1.0f - fx, fx};
                for (int k1 = 0; k1 < 2; ++k1)
                    for (int k2 = 0; k2 < 2; ++k2)
                        w[i * kTabSize + j][k1 * 2 + k2] =
                            cv::saturate_cast<short>(vy[k1] * vx[k2] * static_cast<float>(1 << kCoefBits));
            }
        }
    }
};

// One output pixel from its fixed-point source position.
template <int kChannels>
inline void SamplePixel(const cv::Mat& source, int fixedX, int fixedY,
                        const int (&table)[kTabSize * kTabSize][4], int channels, uchar* out) {
    const int n = kChannels > 0 ? kChannels : channels;
    const int sx = cv::saturate_cast<short>(fixedX >> kTabBits);
    const int sy = cv::saturate_cast<short>(fixedY >> kTabBits);
    const int* w4 = table[(fixedY & (kTabSize - 1)) * kTabSize + (fixedX & (kTabSize - 1))];
    if (sx >= 0 && sx + 1 < source.cols && sy >= 0 && sy + 1 < source.rows) {
        // All four neighbours inside: the common case, without the border tests.
        const uchar* p0 = source.ptr<uchar>(sy) + sx * n;
        const uchar* p1 = source.ptr<uchar>(sy + 1) + sx * n;
        for (int k = 0; k < n; ++k) {
            const int sum = p0[k] * w4[0] + p0[k + n] * w4[1] + p1[k] * w4[2] + p1[k + n] * w4[3];
            out[k] = cv::saturate_cast<uchar>((sum + (1 << (kCoefBits - 1))) >> kCoefBits);
        }
        return;
    }
    const bool left = sx >= 0 && sx < source.cols;
    const bool right = sx + 1 >= 0 && sx + 1 < source.cols;
    const bool top = sy >= 0 && sy < source.rows;
    const bool bottom = sy + 1 >= 0 && sy + 1 < source.rows;
    const uchar* row0 = top ? source.ptr<uchar>(sy) : nullptr;
    const uchar* row1 = bottom ? source.ptr<uchar>(sy + 1) : nullptr;
    for (int k = 0; k < n; ++k) {
        int sum = 0;
        if (top && left)
            sum += row0[sx * n + k] * w4[0];
        if (top && right)
            sum += row0[(sx + 1) * n + k] * w4[1];
        if (bottom && left)
            sum += row1[sx * n + k] * w4[2];
        if (bottom && right)
            sum += row1[(sx + 1) * n + k] * w4[3];
        out[k] = cv::saturate_cast<uchar>((sum + (1 << (kCoefBits - 1))) >> kCoefBits);
    }
}

template <int kChannels>
void StraightenLinearWith(const cv::Mat& source, cv::Mat& dest, const double m[9]) {
    static const BilinearWeights weights;
    constexpr int kBlock = 32;
    const int width = dest.cols;
    const int height = dest.rows;
    const int channels = kChannels > 0 ? kChannels : source.channels();
    int bh0 = std::min(kBlock / 2, height);
    const int bw0 = std::min(kBlock * kBlock / bh0, width);
    bh0 = std::min(kBlock * kBlock / bw0, height);
    for (int y = 0; y < height; y += bh0) {
        for (int x = 0; x < width; x += bw0) {
            const int bw = std::min(bw0, width - x);
            const int bh = std::min(bh0, height - y);
            for (int y1 = 0; y1 < bh; ++y1) {
                const double x0 = m[0] * x + m[1] * (y + y1) + m[2];
                const double yy0 = m[3] * x + m[4] * (y + y1) + m[5];
                const double w0 = m[6] * x + m[7] * (y + y1) + m[8];
                uchar* out = dest.ptr<uchar>(y + y1) + static_cast<std::size_t>(x) * channels;
                for (int x1 = 0; x1 < bw; ++x1, out += channels) {
                    double w = w0 + m[6] * x1;
                    w = w != 0.0 ? kTabSize / w : 0;
                    const double fx = std::max(static_cast<double>(INT_MIN),
                                               std::min(static_cast<double>(INT_MAX), (x0 + m[0] * x1) * w));
                    const double fy = std::max(static_cast<double>(INT_MIN),
                                               std::min(static_cast<double>(INT_MAX), (yy0 + m[3] * x1) * w));
                    SamplePixel<kChannels>(source, cv::saturate_cast<int>(fx), cv::saturate_cast<int>(fy),
                                           weights.w, channels, out);
                }
            }
        }
    }
}

void StraightenLinear(const cv::Mat& source, cv::Mat& dest, const double m[9]) {
    switch (source.channels()) {
        case 1:
            return StraightenLinearWith<1>(source, dest, m);
        case 3:
            return StraightenLinearWith<3>(source, dest, m);
        case 4:
            return StraightenLinearWith<4>(source, dest, m);
        default:
            return StraightenLinearWith<0>(source, dest, m);
    }
}

}  // namespace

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
    if (destMat.data == sourceMat.data)
        destMat.release();  // straightened into a picture of its own, never over the source
    destMat.create(size, size, sourceMat.type());
    // The straightening below gives warpPerspective's pixels without its working buffers, which is
    // what the per-frame squares (32 x 32) need. For large pictures (the page check's 256 x 256)
    // warpPerspective's vector code is about three times faster, and one picture a check
    // allocates little.
    constexpr int kLargestOwnStraightening = 64;
    if (sourceMat.depth() != CV_8U || size > kLargestOwnStraightening) {
        cv::warpPerspective(sourceMat, destMat, transform, cv::Size(size, size), cv::INTER_LINEAR);
        return true;
    }
    // The inverse mapping as warpPerspective takes it (LU, which for 3x3 is the closed form).
    cv::Matx33d inverse;
    cv::Mat transformHeader(3, 3, CV_64F, const_cast<double*>(transform.val));
    cv::Mat inverseHeader(3, 3, CV_64F, inverse.val);
    if (cv::invert(transformHeader, inverseHeader, cv::DECOMP_LU) == 0.0)
        inverse = cv::Matx33d::zeros();
    StraightenLinear(sourceMat, destMat, inverse.val);
    return true;
}

}  // namespace Orvo::OpenCV
