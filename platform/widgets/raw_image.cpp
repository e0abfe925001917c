/*
 * Checks a matrix and copies it into the widget's texture, expanding grey and RGB to RGBA. Nothing
 * is changed when the matrix is refused.
 */
#include "platform/widgets/raw_image.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace platform {

bool RawImage::SetMatrix(const cv::Mat& matrix, bool flipRows) {
    if (matrix.empty() || matrix.depth() != CV_8U)
        return false;
    const int channels = matrix.channels();
    if (channels != 1 && channels != 3 && channels != 4)
        return false;
    if (!m_texture || m_texture->Width() != matrix.cols || m_texture->Height() != matrix.rows) {
        m_texture = std::make_shared<Texture>(matrix.cols, matrix.rows);
    }
    // Four channels need no conversion, so the copy and the flip are left to the texture.
    if (channels == 4) {
        m_texture->CopyFrom(matrix, flipRows);
        return true;
    }
    cv::Mat& pixels = m_texture->Pixels();
    cv::cvtColor(matrix, pixels, channels == 1 ? cv::COLOR_GRAY2RGBA : cv::COLOR_RGB2RGBA);
    if (flipRows)
        cv::flip(pixels, pixels, 0);
    // The pixels were written directly, so the change has to be reported here.
    m_texture->MarkUpdated();
    return true;
}

}  // namespace platform
