/*
 * Copies a matrix into the texture's pixels and marks them updated.
 */
#include "platform/texture.h"

#include <opencv2/core.hpp>

namespace platform {

void Texture::CopyFrom(const cv::Mat& rgba, bool flipRows) {
    // Matching type and size lets both copies reuse the existing pixel buffer.
    CV_Assert(rgba.type() == CV_8UC4 && rgba.rows == m_pixels.rows && rgba.cols == m_pixels.cols);
    if (flipRows) {
        cv::flip(rgba, m_pixels, 0);
    } else {
        rgba.copyTo(m_pixels);
    }
    MarkUpdated();
}

}  // namespace platform
