#include "recognition/polygon_approximation.h"

#include <cmath>
#include <cstddef>

namespace Orvo::OpenCV {

namespace {

// The simplification itself, step for step and type for type as approxPolyDP does it for float
// points: coordinate differences are taken in float and the distances in double, so that every
// kept point is the same.
int Simplify(const cv::Point2f* source, int count0, cv::Point2f* destination, bool closed0, double eps,
             std::vector<cv::Range>& stackBuffer) {
    using Point = cv::Point2f;
    int initIterations = 3;
    cv::Range slice(0, 0), rightSlice(0, 0);
    Point startPoint(-1000000.0f, -1000000.0f), endPoint(0, 0), point(0, 0);
    int i = 0, j = 0, pos = 0, writePos = 0, count = count0, newCount = 0;
    bool closed = closed0;
    bool withinEps = false;
    std::size_t top = 0;

    auto push = [&](const cv::Range& range) {
        if (top >= stackBuffer.size())
            stackBuffer.resize(stackBuffer.size() * 3 / 2 + 1);
        stackBuffer[top++] = range;
    };
    auto read = [&](Point& to, int& at) {
        to = source[at];
        if (++at >= count)
            at = 0;
    };
    auto readDestination = [&](Point& to, int& at) {
        to = destination[at];
        if (++at >= count)
            at = 0;
    };

    if (count == 0)
        return 0;
    eps *= eps;

    if (!closed) {
        rightSlice.start = count;
        endPoint = source[0];
        startPoint = source[count - 1];
        if (startPoint.x != endPoint.x || startPoint.y != endPoint.y) {
            slice.start = 0;
            slice.end = count - 1;
            push(slice);
        } else {
            closed = true;
            initIterations = 1;
        }
    }

    if (closed) {
        // Two roughly farthest points of the contour.
        rightSlice.start = 0;
        for (i = 0; i < initIterations; ++i) {
            double maxDist = 0;
            pos = (pos + rightSlice.start) % count;
            read(startPoint, pos);
            for (j = 1; j < count; ++j) {
                read(point, pos);
                const double dx = point.x - startPoint.x;
                const double dy = point.y - startPoint.y;
                const double dist = dx * dx + dy * dy;
                if (dist > maxDist) {
                    maxDist = dist;
                    rightSlice.start = j;
                }
            }
            withinEps = maxDist <= eps;
        }
        if (!withinEps) {
            rightSlice.end = slice.start = pos % count;
            slice.end = rightSlice.start = (rightSlice.start + slice.start) % count;
            push(rightSlice);
            push(slice);
        } else {
            destination[newCount++] = startPoint;
        }
    }

    while (top > 0) {
        slice = stackBuffer[--top];
        endPoint = source[slice.end];
        pos = slice.start;
        read(startPoint, pos);
        if (pos != slice.end) {
            double maxDist = 0;
            const double dx = endPoint.x - startPoint.x;
            const double dy = endPoint.y - startPoint.y;
            while (pos != slice.end) {
                read(point, pos);
                const double dist = std::fabs((point.y - startPoint.y) * dx - (point.x - startPoint.x) * dy);
                if (dist > maxDist) {
                    maxDist = dist;
                    rightSlice.start = (pos + count - 1) % count;
                }
            }
            withinEps = maxDist * maxDist <= eps * (dx * dx + dy * dy);
        } else {
            withinEps = true;
            startPoint = source[slice.start];
        }
        if (withinEps) {
            destination[newCount++] = startPoint;
        } else {
            rightSlice.end = slice.end;
            slice.end = rightSlice.start;
            push(rightSlice);
            push(slice);
        }
    }

    if (!closed)
        destination[newCount++] = source[count - 1];

    // Clean-up: points on nearly straight runs are dropped.
    closed = closed0;
    count = newCount;
    pos = closed ? count - 1 : 0;
    readDestination(startPoint, pos);
    writePos = pos;
    readDestination(point, pos);
    for (i = !closed; i < count - !closed && newCount > 2; ++i) {
        readDestination(endPoint, pos);
        const double dx = endPoint.x - startPoint.x;
        const double dy = endPoint.y - startPoint.y;
        const double dist = std::fabs((point.x - startPoint.x) * dy - (point.y - startPoint.y) * dx);
        const double successiveInnerProduct = (point.x - startPoint.x) * (endPoint.x - point.x) +
                                              (point.y - startPoint.y) * (endPoint.y - point.y);
        if (dist * dist <= 0.5 * eps * (dx * dx + dy * dy) && dx != 0 && dy != 0 &&
            successiveInnerProduct >= 0) {
            --newCount;
            destination[writePos] = startPoint = endPoint;
            if (++writePos >= count)
                writePos = 0;
            readDestination(point, pos);
            ++i;
            continue;
        }
        destination[writePos] = startPoint = point;
        if (++writePos >= count)
            writePos = 0;
        point = endPoint;
    }
    if (!closed)
        destination[writePos] = point;
    return newCount;
}

}  // namespace

bool PolygonApproximation::Approximate(const std::vector<cv::Point2f>& curve, double epsilon, bool closed,
                                       std::vector<cv::Point2f>& polygon) {
    polygon.clear();
    if (epsilon < 0.0 || !(epsilon < 1e30))
        return false;
    const int count = static_cast<int>(curve.size());
    if (count == 0)
        return true;
    if (m_points.size() < curve.size())
        m_points.resize(curve.size());
    if (m_stack.size() < curve.size())
        m_stack.resize(curve.size());
    const int kept = Simplify(curve.data(), count, m_points.data(), closed, epsilon, m_stack);
    polygon.assign(m_points.begin(), m_points.begin() + kept);
    return true;
}

}  // namespace Orvo::OpenCV
