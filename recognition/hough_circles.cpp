// The gradient Hough circle search follows OpenCV 4.6.0's HoughCirclesGradient
// (modules/imgproc/src/hough.cpp), Apache License 2.0 (LICENSES/Apache-2.0-opencv.txt): the same
// Canny thresholds, centre votes, candidate order, radius histogram and distance test, with the
// same float expressions in the same order, so that every circle comes out bit for bit the same.
// OpenCV spreads the votes, the centre search and the radius estimation over its threads; each
// of those parts is independent of the split (integer sums, and lists that are sorted by a total
// order afterwards), so one thread here gives the same circles.

#include "recognition/hough_circles.h"
#include "recognition/opencv_copies.h"

#include <opencv2/imgproc.hpp>

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Orvo::OpenCV {
namespace {

// Radius histogram bins per accumulator cell.
constexpr int kBinsPerStep = 10;
// OpenCV's vector width for this search on x86-64 (its SSE2 baseline): the map gather below
// works out the first lanes' x offsets the way its four-lane loop does.
constexpr int kLanes = 4;

// The strongest candidate first; equal votes: the larger radius, then the smaller x, then y.
bool Stronger(const cv::Vec3f& leftCircle, int leftVotes, const cv::Vec3f& rightCircle, int rightVotes) {
    if (leftVotes != rightVotes)
        return leftVotes > rightVotes;
    if (leftCircle[2] != rightCircle[2])
        return leftCircle[2] > rightCircle[2];
    if (leftCircle[0] != rightCircle[0])
        return leftCircle[0] < rightCircle[0];
    return leftCircle[1] < rightCircle[1];
}

// True when no circle of circles[0, end) lies closer than sqrt(minDistance2) to `circle`.
bool FarFromAll(const std::vector<cv::Vec3f>& circles, std::size_t end, const cv::Vec3f& circle,
                float minDistance2) {
    for (std::size_t j = 0; j < end; ++j) {
        const cv::Vec3f other = circles[j];
        const float distX = circle[0] - other[0], distY = circle[1] - other[1];
        if (distX * distX + distY * distY < minDistance2)
            return false;
    }
    return true;
}

bool FitsInt(double value) {
    return value > -2147483648.0 && value < 2147483647.0;
}

// The radii beyond which the radius histogram and the squared radii no longer fit.
constexpr int kLargestRadius = 32767;

// OpenCV's own checks (where it throws), and values whose conversions would overflow.
bool Acceptable(const HoughCircleSettings& settings) {
    if (!(std::isfinite(settings.resolutionDivisor) && settings.resolutionDivisor > 0.0 &&
          settings.resolutionDivisor <= 1e6))
        return false;
    if (!(settings.minCentreDistance > 0.0))
        return false;
    if (!(settings.cannyThreshold > 0.0 && FitsInt(settings.cannyThreshold)))
        return false;
    if (!(settings.accumulatorThreshold > 0.0 && FitsInt(settings.accumulatorThreshold)))
        return false;
    return settings.minRadius <= kLargestRadius && settings.maxRadius <= kLargestRadius;
}

bool GradientsFit(const cv::Mat& dx, const cv::Mat& dy) {
    return !dx.empty() && dx.dims == 2 && dx.type() == CV_16SC1 && dy.type() == CV_16SC1 &&
           dx.size() == dy.size();
}

}  // namespace

bool HoughCircleSearch::Find(const cv::Mat& grey, const HoughCircleSettings& settings,
                             std::vector<cv::Vec3f>& circles) {
    circles.clear();
    if (grey.empty() || grey.type() != CV_8UC1 || grey.dims != 2)
        return false;
    if (!kOpenCvCopies) {
        // Another OpenCV version: its own search, whose results this one need not match.
        if (!Acceptable(settings))
            return false;
        try {
            cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, settings.resolutionDivisor,
                             settings.minCentreDistance, settings.cannyThreshold,
                             settings.accumulatorThreshold, settings.minRadius, settings.maxRadius);
        } catch (const cv::Exception&) {
            circles.clear();
            return false;
        }
        return true;
    }
    SobelPair(grey, m_dx, m_dy);
    return FindFromGradients(m_dx, m_dy, settings, circles);
}

bool HoughCircleSearch::FindFromGradients(const cv::Mat& dx, const cv::Mat& dy,
                                          const HoughCircleSettings& settings,
                                          std::vector<cv::Vec3f>& circles) {
    circles.clear();
    if (!kOpenCvCopies || !GradientsFit(dx, dy) || !Acceptable(settings))
        return false;
    m_canny.Run(dx, dy, EdgeThresholds(settings), m_edges);
    return Search(m_edges, dx, dy, settings, circles);
}

bool HoughCircleSearch::FindFromEdges(const cv::Mat& edges, const cv::Mat& dx, const cv::Mat& dy,
                                      const HoughCircleSettings& settings, std::vector<cv::Vec3f>& circles) {
    circles.clear();
    if (!kOpenCvCopies || !GradientsFit(dx, dy) || edges.type() != CV_8UC1 || edges.size() != dx.size() ||
        !Acceptable(settings))
        return false;
    return Search(edges, dx, dy, settings, circles);
}

SharedGradientCanny::Thresholds HoughCircleSearch::EdgeThresholds(const HoughCircleSettings& settings) {
    const int cannyThreshold = cvRound(settings.cannyThreshold);
    return {static_cast<double>(std::max(1, cannyThreshold / 2)), static_cast<double>(cannyThreshold)};
}

bool HoughCircleSearch::Search(const cv::Mat& edges, const cv::Mat& dx, const cv::Mat& dy,
                               const HoughCircleSettings& settings, std::vector<cv::Vec3f>& circles) {
    const int accumulatorThreshold = cvRound(settings.accumulatorThreshold);
    const int minRadius = std::max(0, settings.minRadius);
    int maxRadius = settings.maxRadius;
    const bool centresOnly = maxRadius < 0;
    if (maxRadius <= 0)
        maxRadius = std::max(dx.rows, dx.cols);
    else if (maxRadius <= minRadius)
        maxRadius = minRadius + 2;
    if (maxRadius > kLargestRadius)
        return false;
    m_rows = edges.rows;
    m_cols = edges.cols;
    const float divisor = std::max(static_cast<float>(settings.resolutionDivisor), 1.f);
    const float inverseDivisor = 1.f / divisor;
    const float minDistance = static_cast<float>(settings.minCentreDistance);

    Accumulate(edges, dx, dy, minRadius, maxRadius, inverseDivisor);
    if (m_edgePoints.empty())
        return true;
    FindCentres(accumulatorThreshold);
    if (m_centres.empty())
        return true;
    const int* votes = m_accumulator.data();
    std::sort(m_centres.begin(), m_centres.end(), [votes](int left, int right) {
        return votes[left] > votes[right] || (votes[left] == votes[right] && left < right);
    });

    const float minDistance2 = minDistance * minDistance;
    if (centresOnly) {
        for (const int centre : m_centres) {
            const int y = centre / m_accumulatorStride;
            const int x = centre - y * m_accumulatorStride;
            const cv::Vec3f circle((x + 0.5f) * divisor, (y + 0.5f) * divisor, 0);
            if (FarFromAll(circles, circles.size(), circle, minDistance2))
                circles.push_back(circle);
        }
        return true;
    }

    EstimateRadii(accumulatorThreshold, minRadius, maxRadius, divisor);
    std::sort(m_candidates.begin(), m_candidates.end(), [](const Candidate& left, const Candidate& right) {
        return Stronger(left.circle, left.votes, right.circle, right.votes);
    });
    for (const Candidate& candidate : m_candidates) circles.push_back(candidate.circle);
    // The first circle stays; each later one stays if it is far enough from those kept before it.
    if (circles.size() > 1) {
        std::size_t kept = 1;
        for (std::size_t i = 1; i < circles.size(); ++i) {
            const cv::Vec3f circle = circles[i];
            if (FarFromAll(circles, kept, circle, minDistance2))
                circles[kept++] = circle;
        }
        circles.resize(kept);
    }
    return true;
}

void HoughCircleSearch::Accumulate(const cv::Mat& edgeImage, const cv::Mat& dx, const cv::Mat& dy,
                                   int minRadius, int maxRadius, float inverseDivisor) {
    const int rows = m_rows;
    const int cols = m_cols;
    m_accumulatorColumns = cvCeil(cols * inverseDivisor);
    m_accumulatorRows = cvCeil(rows * inverseDivisor);
    m_accumulatorStride = m_accumulatorColumns + 2;
    m_accumulator.assign(
        static_cast<std::size_t>(m_accumulatorRows + 2) * static_cast<std::size_t>(m_accumulatorStride), 0);
    m_edgePoints.clear();
    const int columns = m_accumulatorColumns;
    const int gridRows = m_accumulatorRows;
    const int stride = m_accumulatorStride;
    int* votes = m_accumulator.data();
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* edges = edgeImage.ptr<std::uint8_t>(y);
        const short* gx = dx.ptr<short>(y);
        const short* gy = dy.ptr<short>(y);
        int x = 0;
        while (x < cols) {
#if CV_SIMD128
            // Most pixels are no edge: skip them sixteen at a time.
            const cv::v_uint8x16 zero = cv::v_setzero_u8();
            while (x + 16 <= cols && !cv::v_check_any(cv::v_load(edges + x) != zero)) x += 16;
#endif
            for (; x < cols && !edges[x]; ++x) {
            }
            if (x == cols)
                break;
            const float vx = gx[x];
            const float vy = gy[x];
            const int px = x++;
            if (vx == 0 && vy == 0)
                continue;
            const float magnitude = std::sqrt(vx * vx + vy * vy);
            if (magnitude < 1.0f)
                continue;
            m_edgePoints.emplace_back(px, y);
            // Votes along the gradient in both directions, in 10-bit fixed point.
            int sx = cvRound((vx * inverseDivisor) * 1024 / magnitude);
            int sy = cvRound((vy * inverseDivisor) * 1024 / magnitude);
            const int x0 = cvRound((px * inverseDivisor) * 1024);
            const int y0 = cvRound((y * inverseDivisor) * 1024);
            for (int direction = 0; direction < 2; ++direction) {
                int x1 = x0 + minRadius * sx;
                int y1 = y0 + minRadius * sy;
                for (int r = minRadius; r <= maxRadius; x1 += sx, y1 += sy, ++r) {
                    const int x2 = x1 >> 10, y2 = y1 >> 10;
                    if (static_cast<unsigned>(x2) >= static_cast<unsigned>(columns) ||
                        static_cast<unsigned>(y2) >= static_cast<unsigned>(gridRows))
                        break;
                    ++votes[y2 * stride + x2];
                }
                sx = -sx;
                sy = -sy;
            }
        }
    }
}

void HoughCircleSearch::FindCentres(int accumulatorThreshold) {
    // Local maxima above the threshold: strictly above the left and upper neighbours, at least the
    // right and lower ones. Row and column 0 never take part.
    m_centres.clear();
    const int stride = m_accumulatorStride;
    const int* votes = m_accumulator.data();
    for (int y = 1; y < m_accumulatorRows + 1; ++y) {
        int base = y * stride + 1;
        for (int x = 1; x < stride - 1; ++x, ++base) {
#if CV_SIMD128
            // Most cells hold fewer votes than the threshold: pass over them four at a time.
            const cv::v_int32x4 threshold = cv::v_setall_s32(accumulatorThreshold);
            while (x + 4 <= stride - 1 && !cv::v_check_any(cv::v_load(votes + base) > threshold)) {
                x += 4;
                base += 4;
            }
            if (x >= stride - 1)
                break;
#endif
            const int v = votes[base];
            if (v > accumulatorThreshold && v > votes[base - 1] && v >= votes[base + 1] &&
                v > votes[base - stride] && v >= votes[base + stride])
                m_centres.push_back(base);
        }
    }
}

void HoughCircleSearch::GatherFromList(cv::Point2f centre, float minRadius2, float maxRadius2) {
    for (const cv::Point& point : m_edgePoints) {
        const float dx = centre.x - point.x, dy = centre.y - point.y;
        const float r2 = dx * dx + dy * dy;
        if (minRadius2 <= r2 && r2 <= maxRadius2)
            m_distances.push_back(r2);
    }
}

void HoughCircleSearch::GatherFromMap(cv::Point2f centre, int maxRadius, float minRadius2, float maxRadius2) {
    const int cols = m_cols;
    const int rows = m_rows;
    const int outer = maxRadius + 1;
    const int xStart = std::max(int(centre.x - outer), 0);
    const int xEnd = std::min(int(centre.x + outer), cols);
    const int yStart = std::max(int(centre.y - outer), 0);
    const int yEnd = std::min(int(centre.y + outer), rows);
    // In groups of four, lane i measures from centre.x - i to the group's first x, as OpenCV's
    // vector loop does; the rest of the row from the centre to each x.
    float laneCentre[kLanes];
    for (int i = 0; i < kLanes; ++i) laneCentre[i] = centre.x - static_cast<float>(i);
    for (int y = yStart; y < yEnd; ++y) {
        const std::uint8_t* row = m_edgeMap.data() + static_cast<std::ptrdiff_t>(y) * cols;
        const float dy = centre.y - y;
        const float dy2 = dy * dy;
        int x = xStart;
        for (; x <= xEnd - kLanes; x += kLanes) {
            std::uint32_t any;
            std::memcpy(&any, row + x, sizeof any);
            if (any == 0)
                continue;
            const float groupX = static_cast<float>(x);
            for (int i = 0; i < kLanes; ++i) {
                if (!row[x + i])
                    continue;
                const float dx = groupX - laneCentre[i];
                const float r2 = dx * dx + dy2;
                if (minRadius2 <= r2 && r2 <= maxRadius2)
                    m_distances.push_back(r2);
            }
        }
        for (; x < xEnd; ++x) {
            if (!row[x])
                continue;
            const float dx = centre.x - x;
            const float r2 = dx * dx + dy2;
            if (minRadius2 <= r2 && r2 <= maxRadius2)
                m_distances.push_back(r2);
        }
    }
}

void HoughCircleSearch::EstimateRadii(int accumulatorThreshold, int minRadius, int maxRadius, float divisor) {
    m_candidates.clear();
    const int bins = cvRound((maxRadius - minRadius) / divisor * kBinsPerStep);
    if (bins <= 0)
        return;  // no radius can collect a vote
    const float minRadius2 = (float)minRadius * minRadius;
    const float maxRadius2 = (float)maxRadius * maxRadius;
    // With few edge points a list of them is shorter to walk than the square round each centre.
    const bool fromList =
        static_cast<long long>(m_edgePoints.size()) < static_cast<long long>(maxRadius) * maxRadius;
    const int cols = m_cols;
    if (!fromList) {
        m_edgeMap.resize(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(cols), 0);
        for (const cv::Point& point : m_edgePoints)
            m_edgeMap[static_cast<std::size_t>(point.y) * cols + point.x] = 1;
    }
    m_bins.resize(static_cast<std::size_t>(bins));
    for (const int centreCell : m_centres) {
        const int y = centreCell / m_accumulatorStride;
        const int x = centreCell - y * m_accumulatorStride;
        const cv::Point2f centre((x + 0.5f) * divisor, (y + 0.5f) * divisor);
        m_distances.clear();
        if (fromList)
            GatherFromList(centre, minRadius2, maxRadius2);
        else
            GatherFromMap(centre, maxRadius, minRadius2, maxRadius2);

        int maxCount = 0;
        float bestRadius = 0;
        if (!m_distances.empty()) {
            std::fill(m_bins.begin(), m_bins.end(), 0);
            for (const float r2 : m_distances) {
                const float distance = std::sqrt(r2);
                const int bin =
                    std::max(0, std::min(bins - 1, cvRound((distance - minRadius) / divisor * kBinsPerStep)));
                ++m_bins[bin];
            }
            // From the largest radius down: the count of each window of kBinsPerStep bins that
            // starts at a filled bin, and the radius at the window's middle. A window wins when its
            // count per radius is at least the best one's.
            for (int j = bins - 1; j > 0; j--) {
                if (m_bins[j]) {
                    const int upperBin = j;
                    int count = 0;
                    for (; j > upperBin - kBinsPerStep && j >= 0; j--) count += m_bins[j];
                    const float radius = (upperBin + j) / 2.f / kBinsPerStep * divisor + minRadius;
                    if ((count * bestRadius >= maxCount * radius) ||
                        (bestRadius < FLT_EPSILON && count >= maxCount)) {
                        bestRadius = radius;
                        maxCount = count;
                    }
                }
            }
        }
        if (maxCount > accumulatorThreshold)
            m_candidates.push_back({cv::Vec3f(centre.x, centre.y, bestRadius), maxCount});
    }
    if (!fromList) {
        for (const cv::Point& point : m_edgePoints)
            m_edgeMap[static_cast<std::size_t>(point.y) * cols + point.x] = 0;
    }
}

}  // namespace Orvo::OpenCV
