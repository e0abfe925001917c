/*
 * Paints an animated pattern into a matrix and passes it to the RawImage on the same object, doing
 * nothing when there is none. The picture follows from the game time and the size alone.
 */
#include "platform/widgets/pattern_source.h"

#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/raw_image.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace platform::widgets {

void PatternSource::OnFrame() {
    auto* raw = object().GetComponent<RawImage>();
    if (!raw)
        return;
    const int w = std::clamp(width, 8, 4096);
    const int h = std::clamp(height, 8, 4096);
    // Allocates again only when the size changes.
    m_frame.create(h, w, CV_8UC4);
    const double t = runtime().clock().GameTime();
    for (int y = 0; y < h; ++y) {
        auto* row = m_frame.ptr<cv::Vec4b>(y);
        for (int x = 0; x < w; ++x) {
            const double phase = (x + y * 0.5) / w * 6.283 + t * 1.5;
            // The sine terms keep the channels between 100 and 250, so the casts to a byte cannot
            // overflow.
            row[x] = cv::Vec4b(static_cast<uchar>(170 + 70 * std::sin(phase)),
                               static_cast<uchar>(190 + 55 * std::sin(phase + 2.1)),
                               static_cast<uchar>(200 + 50 * std::sin(phase + 4.2)), 255);
        }
    }
    for (int i = 0; i < 5; ++i) {
        // The centres swing between 15 and 85 percent of the width and 20 and 80 percent of the
        // height.
        const cv::Point centre(
            static_cast<int>(w * (0.15 + 0.7 * (0.5 + 0.5 * std::sin(t * (0.7 + i * 0.23) + i)))),
            static_cast<int>(h * (0.2 + 0.6 * (0.5 + 0.5 * std::cos(t * (0.9 + i * 0.17) + i * 2)))));
        cv::circle(m_frame, centre, std::max(4, h / 10), cv::Scalar(255, 255, 255, 255), cv::FILLED,
                   cv::LINE_AA);
    }
    raw->SetMatrix(m_frame);
}

}  // namespace platform::widgets
