#include "recognition/contour_tracer.h"
#include "recognition/opencv_copies.h"

#include "recognition/utilities.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace Orvo::OpenCV {
namespace {

// Marks of a traced border pixel: on the border's right-hand bound, or elsewhere on it.
constexpr std::int8_t kRightBound = static_cast<std::int8_t>(2 | -128);
constexpr std::int8_t kVisited = 2;

// The eight neighbour directions, counter-clockwise from "right" (y grows downwards).
const cv::Point kSteps[8] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

}  // namespace

const cv::Point* ContourTracer::begin(std::size_t index) const {
    const Span& span = m_spans[m_spans.size() - 1 - index];
    return m_points.data() + span.first;
}

const cv::Point* ContourTracer::end(std::size_t index) const {
    const Span& span = m_spans[m_spans.size() - 1 - index];
    return m_points.data() + span.first + span.count;
}

void ContourTracer::Follow(std::int8_t* start, cv::Point origin, bool hole) {
    const int stride = m_stride;
    const int deltas[16] = {1, -stride + 1, -stride, -stride - 1, -1, stride - 1, stride, stride + 1,
                            1, -stride + 1, -stride, -stride - 1, -1, stride - 1, stride, stride + 1};
    const std::size_t first = m_points.size();
    cv::Point point = origin;

    // Look round the start, clockwise from the side the scan came from, for the border's next pixel.
    int s = hole ? 0 : 4;
    int searchEnd = s;
    std::int8_t* next = nullptr;
    do {
        s = (s - 1) & 7;
        next = start + deltas[s];
    } while (*next == 0 && s != searchEnd);

    if (s == searchEnd) {
        // A pixel on its own.
        *start = kRightBound;
        m_points.push_back(point);
    } else {
        std::int8_t* const second = next;
        std::int8_t* at = start;
        std::int8_t* ahead = nullptr;
        int previousStep = s ^ 4;
        for (;;) {
            searchEnd = s;
            s = std::min(s, 15);
            while (s < 15) {
                ahead = at + deltas[++s];
                if (*ahead != 0)
                    break;
            }
            s &= 7;
            if (static_cast<unsigned>(s - 1) < static_cast<unsigned>(searchEnd)) {
                *at = kRightBound;
            } else if (*at == 1) {
                *at = kVisited;
            }
            // Only the points where the direction changes are kept.
            if (s != previousStep) {
                m_points.push_back(point);
                previousStep = s;
            }
            point += kSteps[s];
            if (ahead == start && at == second)
                break;
            at = ahead;
            s = (s + 4) & 7;
        }
    }
    m_spans.push_back({first, m_points.size() - first});
}

void ContourTracer::Trace(const cv::Mat& image) {
    CV_Assert(image.type() == CV_8UC1);
    const int rows = image.rows;
    const int cols = image.cols;
    if (image.size() != m_size) {
        // A new layout: the frame of zeros must be where this size puts it.
        m_size = image.size();
        m_stride = cols + 2;
        m_marks.assign(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(rows + 2), 0);
    }
    m_points.clear();
    m_spans.clear();
    if (rows == 0 || cols == 0)
        return;

    // 0 or 1 inside a frame of zeros (the frame is never written).
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* from = image.ptr<std::uint8_t>(y);
        auto* to = reinterpret_cast<std::uint8_t*>(m_marks.data() +
                                                   static_cast<std::ptrdiff_t>(y + 1) * m_stride + 1);
        int x = 0;
#if CV_SIMD128
        const cv::v_uint8x16 one = cv::v_setall_u8(1);
        for (; x + 16 <= cols; x += 16) cv::v_store(to + x, cv::v_min(cv::v_load(from + x), one));
#endif
        for (; x < cols; ++x) to[x] = from[x] != 0 ? 1 : 0;
    }

    // Scan the rows (frame coordinates: 1 ... rows, 1 ... cols) for the starts of borders: an outer
    // border where a set pixel follows an unset one, a hole border where an unset pixel follows a
    // pixel that is set and not a traced right-hand bound. Whether a pixel starts a border depends
    // only on it and its left neighbour as they are marked when the scan reaches it, so sixteen
    // pixels are tested at once and tested again after each border traced from among them (the
    // tracing marks pixels further along the row).
    const int width = cols + 1;
    const auto startsAt = [](int left, int here) {
        return (left == 0 && here == 1) || (here == 0 && left > 0);
    };
    for (int y = 1; y <= rows; ++y) {
        std::int8_t* row = m_marks.data() + static_cast<std::ptrdiff_t>(y) * m_stride;
        const auto traceFrom = [&](int x) {
            const bool hole = row[x] == 0;
            const int startX = x - (hole ? 1 : 0);
            Follow(row + startX, cv::Point(startX - 1, y - 1), hole);
        };
        int x = 1;
#if CV_SIMD128
        const cv::v_int8x16 zero = cv::v_setzero_s8();
        const cv::v_int8x16 one = cv::v_setall_s8(1);
        const auto startMask = [&](int from) {
            const cv::v_int8x16 left = cv::v_load(row + from - 1);
            const cv::v_int8x16 here = cv::v_load(row + from);
            const cv::v_int8x16 outer = (left == zero) & (here == one);
            const cv::v_int8x16 hole = (here == zero) & (left > zero);
            return static_cast<unsigned>(cv::v_signmask(outer | hole));
        };
        for (; x + 16 <= width; x += 16) {
            unsigned starts = startMask(x);
            while (starts != 0) {
                const int offset = __builtin_ctz(starts);
                traceFrom(x + offset);
                // Test the rest of the block again with the new marks.
                const unsigned after = offset == 15 ? 0u : ~((2u << offset) - 1u);
                starts = startMask(x) & after & 0xFFFFu;
            }
        }
#endif
        for (; x < width; ++x) {
            if (startsAt(row[x - 1], row[x]))
                traceFrom(x);
        }
    }
}

void ContourTracer::TraceAndMeasure(const cv::Mat& image, std::vector<ContourData>& out,
                                    std::vector<std::vector<cv::Point>>& spare) {
    if (!kOpenCvCopies) {
        // Another OpenCV version: its own contours, in its own order.
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(image, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        out.clear();
        out.reserve(contours.size());
        for (std::vector<cv::Point>& contour : contours) out.emplace_back(std::move(contour));
        return;
    }
    Trace(image);
    const std::size_t count = size();
    // Buffers of entries this frame does not need go to `spare`, last first, so that entries made
    // again later take back the buffers they had (each index keeps the capacity it grew to).
    for (std::size_t i = out.size(); i > count; --i) spare.push_back(std::move(out[i - 1].points));
    if (out.size() > count)
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(count), out.end());
    while (out.size() < count) {
        out.emplace_back();
        if (!spare.empty()) {
            out.back().points = std::move(spare.back());
            spare.pop_back();
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        ContourData& data = out[i];
        data.points.assign(begin(i), end(i));
        // The measures of ContourData's constructor, computed here as cv::contourArea (oriented)
        // and cv::boundingRect compute them: a contour has thousands of siblings in a frame and
        // the two calls cost more than the sums.
        const std::vector<cv::Point>& points = data.points;
        const std::size_t n = points.size();  // every traced contour has a point
        double twiceArea = 0.0;
        int left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
        cv::Point2f previous(static_cast<float>(points[n - 1].x), static_cast<float>(points[n - 1].y));
        for (const cv::Point& point : points) {
            const cv::Point2f p(static_cast<float>(point.x), static_cast<float>(point.y));
            twiceArea += static_cast<double>(previous.x) * p.y - static_cast<double>(previous.y) * p.x;
            previous = p;
            left = std::min(left, point.x);
            right = std::max(right, point.x);
            top = std::min(top, point.y);
            bottom = std::max(bottom, point.y);
        }
        const float orientedArea = static_cast<float>(twiceArea * 0.5);
        data.orientation = orientedArea >= 0.0f ? 1 : -1;
        data.area = std::fabs(orientedArea);
        data.boundingRect = cv::Rect(left, top, right - left + 1, bottom - top + 1);
        data.center = Utilities::GetCenterPoint(data.boundingRect);
    }
}

}  // namespace Orvo::OpenCV
