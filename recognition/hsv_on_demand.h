#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// The HSV copy of a frame, converted only where it is read. Each pixel's HSV value depends on
// that pixel alone, so converting the frame region by region, when a region is first needed, gives
// exactly the values of one whole-frame cvtColor(COLOR_RGB2HSV); the tile analysis reads the copy
// only inside the few squares that it straightens. One instance per thread.
class HsvOnDemand {
  public:
    // Starts a frame: `rgb` (RGB or RGBA, 8 bits) is the source, `hsv` is sized to it (CV_8UC3)
    // and counts as not converted anywhere. Both must outlive the frame's calls.
    void Start(const cv::Mat& rgb, cv::Mat& hsv);
    // Converts every pixel of `region` (clipped to the frame) that is not converted yet.
    void Cover(cv::Rect region);
    // Converts the whole frame.
    void CoverAll();

    // The pixels that the perspective warp of the quadrilateral `corners` (integer frame points,
    // as the tile analysis straightens them) can read with bilinear interpolation: the corners'
    // bounding box with a margin of two pixels. Returns false when the quadrilateral is not
    // strictly convex: then the warp may read anywhere and the whole frame must be covered.
    static bool WarpReadRegion(const std::vector<cv::Point>& corners, cv::Rect& region);

  private:
    // Past this many regions in a frame the whole frame is converted (the region list stops growing).
    static constexpr std::size_t kMaxRegions = 256;
    static constexpr int kGroup = 32;

    const cv::Mat* m_source = nullptr;
    cv::Mat* m_hsv = nullptr;
    bool m_all = false;
    // The regions converted in this frame.
    std::vector<cv::Rect> m_converted;
};

}  // namespace Orvo::OpenCV
