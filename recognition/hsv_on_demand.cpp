#include "recognition/hsv_on_demand.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Orvo::OpenCV {

void HsvOnDemand::Start(const cv::Mat& rgb, cv::Mat& hsv) {
    CV_Assert(rgb.depth() == CV_8U && (rgb.channels() == 3 || rgb.channels() == 4));
    m_source = &rgb;
    m_hsv = &hsv;
    hsv.create(rgb.size(), CV_8UC3);
    m_converted.clear();
    m_converted.reserve(kMaxRegions);
    m_all = false;
}

void HsvOnDemand::CoverAll() {
    if (m_all)
        return;
    cv::cvtColor(*m_source, *m_hsv, cv::COLOR_RGB2HSV);
    m_all = true;
}

void HsvOnDemand::Cover(cv::Rect region) {
    if (m_all)
        return;
    region &= cv::Rect(0, 0, m_source->cols, m_source->rows);
    if (region.empty())
        return;
    for (const cv::Rect& done : m_converted) {
        if ((done & region) == region)
            return;
    }
    // OpenCV converts 32 pixels of a row at a time and the rest one by one, far more slowly: widen
    // the region to whole groups of 32 where the frame allows.
    const int width = std::min(m_source->cols, (region.width + kGroup - 1) / kGroup * kGroup);
    region.x = std::max(0, std::min(region.x, m_source->cols - width));
    region.width = width;
    // One call per region: a call costs microseconds before its first pixel, so converting a
    // partly converted region again (to the same values) is cheaper than cutting it up.
    cv::Mat target = (*m_hsv)(region);
    cv::cvtColor((*m_source)(region), target, cv::COLOR_RGB2HSV);
    if (m_converted.size() < kMaxRegions) {
        m_converted.push_back(region);
    } else {
        CoverAll();
    }
}

bool HsvOnDemand::WarpReadRegion(const std::vector<cv::Point>& corners, cv::Rect& region) {
    if (corners.size() != 4)
        return false;
    // Strictly convex: every turn has the same, non-zero sign (exact in 64-bit integers).
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const cv::Point& a = corners[k];
        const cv::Point& b = corners[(k + 1) % 4];
        const cv::Point& c = corners[(k + 2) % 4];
        const long long cross =
            static_cast<long long>(b.x - a.x) * (c.y - b.y) - static_cast<long long>(b.y - a.y) * (c.x - b.x);
        const int turn = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (turn == 0 || (sign != 0 && turn != sign))
            return false;
        sign = turn;
    }
    // A projective map that takes the square onto a convex quadrilateral takes the square's inside
    // into the quadrilateral's, so every sample position lies within the corners' bounding box;
    // bilinear interpolation reads the pixel on either side (one more) and the warp rounds
    // positions to 1/32 pixel (one more for safety).
    int left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const cv::Point& corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    constexpr int kMargin = 2;
    region = cv::Rect(left - kMargin, top - kMargin, right - left + 1 + 2 * kMargin,
                      bottom - top + 1 + 2 * kMargin);
    return true;
}

}  // namespace Orvo::OpenCV
