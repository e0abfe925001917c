// Follows OpenCV 4.6's convexHull (convhull.cpp) and minAreaRect with its rotating calipers
// (rotcalipers.cpp), Apache License 2.0: the same steps in the same arithmetic, with kept buffers.

#include "recognition/min_area_rectangle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Orvo::OpenCV {
namespace {

int Sign(float value) {
    return (value > 0.0f) - (value < 0.0f);
}
int Sign(double value) {
    return (value > 0.0) - (value < 0.0);
}

// One chain of Sklansky's scan over the x-sorted points, from `start` towards `end` (either
// direction): the indices (into the sorted order) of the chain's hull points go to `stack`;
// returns their count. `nsign` skips steps whose y goes that way, `sign2` is the turn kept.
template <typename PointAt>
int SklanskyChain(const PointAt& at, int start, int end, int* stack, int nsign, int sign2) {
    const int step = end > start ? 1 : -1;
    int previous = start;
    int current = previous + step;
    int next = current + step;
    // The top of the stack is a candidate that is not yet accepted, so `size` runs one ahead of
    // the chain. When `start` and `end` are adjacent, `next` already lies past the end, the loop
    // does not run and the result is 2.
    int size = 3;

    if (start == end || (at(start).x == at(end).x && at(start).y == at(end).y)) {
        stack[0] = start;
        return 1;
    }
    stack[0] = previous;
    stack[1] = current;
    stack[2] = next;
    end += step;  // one past the end

    while (next != end) {
        const float currentY = at(current).y;
        const float nextY = at(next).y;
        const float by = nextY - currentY;
        if (Sign(by) != nsign) {
            const float ax = at(current).x - at(previous).x;
            const float bx = at(next).x - at(current).x;
            const float ay = currentY - at(previous).y;
            // The cross product of the two steps with its sign reversed. For (0,0), (1,3), (2,4)
            // it is 3*1 - 1*1 = 2, so with `sign2` 1 the middle point stays. Points in line give
            // 0, which matches neither turn, so the middle one is dropped.
            const double convexity = static_cast<double>(ay) * bx - static_cast<double>(ax) * by;
            if (Sign(convexity) == sign2 && (ax != 0 || ay != 0)) {
                previous = current;
                current = next;
                next += step;
                stack[size] = next;
                ++size;
            } else if (previous == start) {
                // There is no point before `previous` to go back to, so `next` takes the middle
                // place and the scan moves on.
                current = next;
                stack[1] = current;
                next += step;
                stack[2] = next;
            } else {
                // The top four entries are the point before `previous`, `previous`, `current` and
                // `next`. `next` overwrites `current` and the scan steps back without advancing,
                // because removing a point can spoil the turn before it, which must be tested
                // again.
                stack[size - 2] = next;
                current = previous;
                previous = stack[size - 4];
                --size;
            }
        } else {
            next += step;
            stack[size - 1] = next;
        }
    }
    // The top entry is the one-past-the-end index, so it is not counted. The caller may therefore
    // start its second chain on that very entry.
    return --size;
}

void RotateClockwise(const cv::Point2f& in, cv::Point2f& out) {
    out.x = in.y;
    out.y = -in.x;
}
void RotateCounterClockwise(const cv::Point2f& in, cv::Point2f& out) {
    out.x = -in.y;
    out.y = in.x;
}
void RotateHalfTurn(const cv::Point2f& in, cv::Point2f& out) {
    out.x = -in.x;
    out.y = -in.y;
}
// True when `first` points to the right of (clockwise from) `second`.
bool FirstIsRight(const cv::Point2f& first, const cv::Point2f& second) {
    // The dot product with the turned vector is the negated cross product: (1,0) against (0,1)
    // turns to (0,-1) and gives -1, so true. Parallel vectors give 0 and false.
    cv::Point2f turned;
    RotateClockwise(first, turned);
    return turned.x * second.x + turned.y * second.y < 0;
}

}  // namespace

// Sorts the points, splits them at the highest and lowest one, and scans four chains from the two
// ends of the sorted order to those points. The chains are joined into one closed loop without
// repeating their shared ends. Chain entries are positions in the sorted order; `hull` holds
// indices into `points`.
void MinAreaRectangle::Hull(const std::vector<cv::Point2f>& points) {
    m_hull.clear();
    const int total = static_cast<int>(points.size());
    // convexHull refuses an empty set as well.
    CV_Assert(total > 0);
    m_order.resize(static_cast<std::size_t>(total));
    // Two chains share this buffer. If the split point is at sorted position h, they need at most
    // h + 1 and total - h entries, plus the past-the-end one, which is total + 2.
    m_stack.assign(static_cast<std::size_t>(total) + 4, 0);
    m_hullIndices.assign(static_cast<std::size_t>(total) + 4, 0);
    for (int i = 0; i < total; ++i) m_order[i] = i;
    // By x, then y, then the original position (convexHull compares the points' addresses).
    std::sort(m_order.begin(), m_order.end(), [&](int a, int b) {
        if (points[a].x != points[b].x)
            return points[a].x < points[b].x;
        if (points[a].y != points[b].y)
            return points[a].y < points[b].y;
        return a < b;
    });
    const auto at = [&](int sorted) -> const cv::Point2f& { return points[m_order[sorted]]; };
    int lowest = 0;
    int highest = 0;
    // Strict comparisons keep the first of equal y in sorted order, which is the one with the
    // smallest x.
    for (int i = 1; i < total; ++i) {
        const float y = at(i).y;
        if (at(lowest).y > y)
            lowest = i;
        if (at(highest).y < y)
            highest = i;
    }

    int* stack = m_stack.data();
    int* hull = m_hullIndices.data();
    int count = 0;
    if (at(0).x == at(total - 1).x && at(0).y == at(total - 1).y) {
        hull[count++] = 0;
    } else {
        // Upper half; the counter-clockwise order takes the right chain first.
        int* leftStack = stack;
        int leftCount = SklanskyChain(at, 0, highest, leftStack, -1, 1);
        int* rightStack = stack + leftCount;
        int rightCount = SklanskyChain(at, total - 1, highest, rightStack, -1, -1);
        // After the swap `leftStack` holds the chain from the last sorted point and `rightStack`
        // the one from the first. The loops below run from the last point up to the highest, then
        // down the other chain, stopping short of the first point, which the lower half supplies.
        std::swap(leftStack, rightStack);
        std::swap(leftCount, rightCount);
        for (int i = 0; i < leftCount - 1; ++i) hull[count++] = m_order[leftStack[i]];
        for (int i = rightCount - 1; i > 0; --i) hull[count++] = m_order[rightStack[i]];
        const int stopIndex = rightCount > 2 ? rightStack[1] : leftCount > 2 ? leftStack[leftCount - 2] : -1;

        // Lower half.
        int* bottomLeftStack = stack;
        int bottomLeftCount = SklanskyChain(at, 0, lowest, bottomLeftStack, 1, -1);
        int* bottomRightStack = stack + bottomLeftCount;
        int bottomRightCount = SklanskyChain(at, total - 1, lowest, bottomRightStack, 1, 1);
        if (stopIndex >= 0) {
            // Compares an inner point of the upper half with one of the lower half. The subscript
            // is 1 when the lower left chain has one entry and 0 when it has two. If both halves
            // pass through the same point, cutting the counts to 2 keeps the inner points from
            // being emitted twice.
            const int checkIndex = bottomLeftCount > 2 ? bottomLeftStack[1]
                                   : bottomLeftCount + bottomRightCount > 2
                                       ? bottomRightStack[2 - bottomLeftCount]
                                       : -1;
            if (checkIndex == stopIndex || (checkIndex >= 0 && at(checkIndex).x == at(stopIndex).x &&
                                            at(checkIndex).y == at(stopIndex).y)) {
                // All the points on one line: the lower half mirrors the upper one.
                bottomLeftCount = std::min(bottomLeftCount, 2);
                bottomRightCount = std::min(bottomRightCount, 2);
            }
        }
        for (int i = 0; i < bottomLeftCount - 1; ++i) hull[count++] = m_order[bottomLeftStack[i]];
        for (int i = bottomRightCount - 1; i > 0; --i) hull[count++] = m_order[bottomRightStack[i]];

        // Shift the hull cyclically so that its indices run up or down where they can.
        if (count >= 3) {
            int minPosition = 0;
            int maxPosition = 0;
            int rises = 0;
            for (int i = 1; i < count; ++i) {
                const int index = hull[i];
                rises += hull[i - 1] < index;
                // Two rises and two falls cannot come from a shifted run in one direction.
                // Stopping early leaves the positions half searched, but then `rises` is at least
                // 2 and at most count - 3, so the test below fails as well.
                if (rises > 1 && rises <= i - 2)
                    break;
                if (index < hull[minPosition])
                    minPosition = i;
                if (index > hull[maxPosition])
                    maxPosition = i;
            }
            const int distance = std::abs(maxPosition - minPosition);
            if ((distance == 1 || distance == count - 1) && (rises <= 1 || rises >= count - 2)) {
                // In a shifted rising run the smallest index directly follows the largest. For 3,
                // 4, 1, 2 the largest is at position 1 and the smallest at 2, so the order is
                // rising and starts at 2, giving 1, 2, 3, 4.
                const int ascending = (maxPosition + 1) % count == minPosition;
                const int first = ascending ? minPosition : maxPosition;
                int j = first;
                if (first > 0) {
                    int i = 0;
                    for (; i < count; ++i) {
                        // The chains are used up by now, so `stack` serves as scratch space.
                        // `hull` is replaced after a complete pass; a break on a wrong step leaves
                        // it as it was.
                        const int currentIndex = stack[i] = hull[j];
                        const int nextJ = j + 1 < count ? j + 1 : 0;
                        const int nextIndex = hull[nextJ];
                        if (i < count - 1 && (ascending != (currentIndex < nextIndex)))
                            break;
                        j = nextJ;
                    }
                    if (i == count)
                        std::memcpy(hull, stack, static_cast<std::size_t>(count) * sizeof(hull[0]));
                }
            }
        }
    }
    m_hull.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_hull[i] = points[hull[i]];
}

// The size of the hull decides the path: calipers for three or more points, a rectangle of no
// height for two, and a bare centre with zero size and angle for one. The angle is held in radians
// until the common conversion at the end.
cv::RotatedRect MinAreaRectangle::Of(const std::vector<cv::Point2f>& points) {
    Hull(points);
    cv::RotatedRect box;
    const int n = static_cast<int>(m_hull.size());
    const cv::Point2f* hull = m_hull.data();
    if (n > 2) {
        // Rotating calipers over the hull's edges; the smallest area wins, the last of equal ones.
        m_inverseLengths.resize(static_cast<std::size_t>(n));
        m_edges.resize(static_cast<std::size_t>(n));
        float* inverseLength = m_inverseLengths.data();
        cv::Point2f* edge = m_edges.data();
        int left = 0, bottom = 0, right = 0, top = 0;
        cv::Point2f start = hull[0];
        float leftX = start.x, rightX = start.x, topY = start.y, bottomY = start.y;
        for (int i = 0; i < n; ++i) {
            if (start.x < leftX)
                leftX = start.x, left = i;
            if (start.x > rightX)
                rightX = start.x, right = i;
            if (start.y > topY)
                topY = start.y, top = i;
            if (start.y < bottomY)
                bottomY = start.y, bottom = i;
            // Edge i runs from hull point i to the next one, and the last edge closes the loop.
            // One index in `sides` therefore names both a touching point and the edge leaving it.
            const cv::Point2f end = hull[i + 1 < n ? i + 1 : 0];
            const double dx = end.x - start.x;
            const double dy = end.y - start.y;
            edge[i].x = static_cast<float>(dx);
            edge[i].y = static_cast<float>(dy);
            inverseLength[i] = static_cast<float>(1. / std::sqrt(dx * dx + dy * dy));
            start = end;
        }

        float orientation = 0;
        {
            double ax = edge[n - 1].x;
            double ay = edge[n - 1].y;
            for (int i = 0; i < n; ++i) {
                const double bx = edge[i].x;
                const double by = edge[i].y;
                const double convexity = ax * by - ay * bx;
                if (convexity != 0) {
                    orientation = (convexity > 0) ? 1.f : (-1.f);
                    break;
                }
                ax = bx;
                ay = by;
            }
            CV_Assert(orientation != 0);
        }
        float baseA = orientation;
        float baseB = 0;

        int sides[4] = {bottom, right, top, left};
        float minArea = FLT_MAX;
        // The best rectangle so far: its leftmost and bottom hull points, base, width and height.
        int bestLeft = 0, bestBottom = 0;
        float bestA = 0, bestB = 0, bestWidth = 0, bestHeight = 0;
        cv::Point2f turned[4];
        for (int k = 0; k < n; ++k) {
            int mainSide = 0;
            // The edges leaving the bottom, right, top and left points are turned by 0, 90, 180
            // and 270 degrees clockwise, so that all four can be compared with one base direction.
            // The most clockwise one is met first as the calipers turn; on a tie the earlier side
            // stays.
            turned[0] = edge[sides[0]];
            RotateClockwise(edge[sides[1]], turned[1]);
            RotateHalfTurn(edge[sides[2]], turned[2]);
            RotateCounterClockwise(edge[sides[3]], turned[3]);
            for (int i = 1; i < 4; ++i) {
                if (FirstIsRight(turned[i], turned[mainSide]))
                    mainSide = i;
            }
            const int leading = sides[mainSide];
            const float leadX = edge[leading].x * inverseLength[leading];
            const float leadY = edge[leading].y * inverseLength[leading];
            switch (mainSide) {
                case 0:
                    baseA = leadX;
                    baseB = leadY;
                    break;
                case 1:
                    baseA = leadY;
                    baseB = -leadX;
                    break;
                case 2:
                    baseA = -leadX;
                    baseB = -leadY;
                    break;
                default:
                    baseA = -leadY;
                    baseB = leadX;
                    break;
            }
            // The touching point moves to the far end of the edge now lying on the rectangle. Each
            // pass moves one of the four points by one edge, and n passes cover the quarter turn
            // after which the rectangles repeat.
            sides[mainSide] += 1;
            sides[mainSide] = (sides[mainSide] == n) ? 0 : sides[mainSide];

            float dx = hull[sides[1]].x - hull[sides[3]].x;
            float dy = hull[sides[1]].y - hull[sides[3]].y;
            // The width is the right-to-left difference projected on the unit base vector; the
            // height below projects top-to-bottom on its normal, (-baseB, baseA).
            const float width = dx * baseA + dy * baseB;
            dx = hull[sides[2]].x - hull[sides[0]].x;
            dy = hull[sides[2]].y - hull[sides[0]].y;
            const float height = -dx * baseB + dy * baseA;
            const float area = width * height;
            // For the hull (1,1), (0,1), (0,0), (1,0) the area is 1 in all four passes. The first
            // has base (1,0) and the last (0,1), so the last one is kept and the angle comes out
            // as 90 degrees.
            if (area <= minArea) {
                minArea = area;
                bestLeft = sides[3];
                bestA = baseA;
                bestWidth = width;
                bestB = baseB;
                bestHeight = height;
                bestBottom = sides[0];
            }
        }

        const float a1 = bestA;
        const float b1 = bestB;
        const float a2 = -bestB;
        const float b2 = bestA;
        // The corner is where the line through the leftmost point along the height meets the line
        // through the bottom point along the base, solved by Cramer's rule. The determinant is
        // bestA² + bestB², which is 1 but for rounding.
        const float c1 = a1 * hull[bestLeft].x + hull[bestLeft].y * b1;
        const float c2 = a2 * hull[bestBottom].x + hull[bestBottom].y * b2;
        const float inverseDeterminant = 1.f / (a1 * b2 - a2 * b1);
        const cv::Point2f corner((c1 * b2 - c2 * b1) * inverseDeterminant,
                                 (a1 * c2 - a2 * c1) * inverseDeterminant);
        const cv::Point2f along(a1 * bestWidth, b1 * bestWidth);
        const cv::Point2f across(a2 * bestHeight, b2 * bestHeight);

        box.center.x = corner.x + (along.x + across.x) * 0.5f;
        box.center.y = corner.y + (along.y + across.y) * 0.5f;
        box.size.width = static_cast<float>(
            std::sqrt(static_cast<double>(along.x) * along.x + static_cast<double>(along.y) * along.y));
        box.size.height = static_cast<float>(
            std::sqrt(static_cast<double>(across.x) * across.x + static_cast<double>(across.y) * across.y));
        box.angle =
            static_cast<float>(std::atan2(static_cast<double>(along.y), static_cast<double>(along.x)));
    } else if (n == 2) {
        // Points on one line end here. (0,0), (1,1), (2,2) leave the hull (2,2), (0,0): centre
        // (1,1), width about 2.83, and an angle of -135 degrees, since the direction runs from the
        // first hull point to the second.
        box.center.x = (hull[0].x + hull[1].x) * 0.5f;
        box.center.y = (hull[0].y + hull[1].y) * 0.5f;
        const double dx = hull[1].x - hull[0].x;
        const double dy = hull[1].y - hull[0].y;
        box.size.width = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        box.size.height = 0;
        box.angle = static_cast<float>(std::atan2(dy, dx));
    } else if (n == 1) {
        box.center = hull[0];
    }
    box.angle = static_cast<float>(box.angle * 180 / CV_PI);
    return box;
}

}  // namespace Orvo::OpenCV
