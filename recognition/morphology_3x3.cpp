/*
 * Takes the maximum or minimum of an 8-bit image over the set cells of a 3 x 3 kernel. Apply
 * copies the image into a buffer with a one-pixel frame, turns the kernel into address offsets and
 * lets Extremes write the results over the image. Cases that Apply refuses are passed to OpenCV by
 * Dilate and Erode.
 */
#include "recognition/morphology_3x3.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Orvo::OpenCV {

namespace {

template <bool kDilate>
void Extremes(const std::uint8_t* padded, int stride, const int* offsets, int count, cv::Mat& image) {
    const int rows = image.rows;
    const int cols = image.cols;
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* centre = padded + static_cast<std::ptrdiff_t>(y + 1) * stride + 1;
        std::uint8_t* out = image.ptr<std::uint8_t>(y);
        int x = 0;
#if CV_SIMD128
        // Sixteen pixels at a time; the frame keeps the reads one pixel left and right inside the
        // buffer. With 20 columns one step covers 0 to 15 and the loop below does 16 to 19.
        for (; x + 16 <= cols; x += 16) {
            cv::v_uint8x16 value = cv::v_load(centre + x + offsets[0]);
            for (int k = 1; k < count; ++k) {
                const cv::v_uint8x16 other = cv::v_load(centre + x + offsets[k]);
                value = kDilate ? cv::v_max(value, other) : cv::v_min(value, other);
            }
            cv::v_store(out + x, value);
        }
#endif
        for (; x < cols; ++x) {
            std::uint8_t value = centre[x + offsets[0]];
            for (int k = 1; k < count; ++k) {
                const std::uint8_t other = centre[x + offsets[k]];
                value = kDilate ? std::max(value, other) : std::min(value, other);
            }
            out[x] = value;
        }
    }
}

}  // namespace

bool Morphology3x3::Apply(cv::Mat& image, const cv::Mat& kernel, bool dilate) {
    if (image.type() != CV_8UC1 || image.isSubmatrix() || image.empty() || kernel.type() != CV_8UC1 ||
        kernel.rows != 3 || kernel.cols != 3 || cv::countNonZero(kernel) == 0) {
        // Nothing has been written yet, so the caller can hand the untouched image to OpenCV. The
        // kernel test also guarantees at least one offset, which Extremes reads unconditionally.
        return false;
    }
    const int rows = image.rows;
    const int cols = image.cols;
    const int stride = cols + 2;
    // Outside pixels never win: the smallest value for a maximum, the largest for a minimum.
    const std::uint8_t outside = dilate ? 0 : 255;
    m_padded.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows + 2));
    std::uint8_t* padded = m_padded.data();
    std::fill_n(padded, stride, outside);
    std::fill_n(padded + static_cast<std::ptrdiff_t>(rows + 1) * stride, stride, outside);
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* row = padded + static_cast<std::ptrdiff_t>(y + 1) * stride;
        row[0] = outside;
        std::copy_n(image.ptr<std::uint8_t>(y), cols, row + 1);
        row[cols + 1] = outside;
    }

    int offsets[9];
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // With 640 columns the stride is 642, so the upper right neighbour has offset -642 + 1
            // = -641.
            if (kernel.at<std::uint8_t>(dy + 1, dx + 1) != 0)
                offsets[count++] = dy * stride + dx;
        }
    }
    if (dilate) {
        Extremes<true>(padded, stride, offsets, count, image);
    } else {
        Extremes<false>(padded, stride, offsets, count, image);
    }
    return true;
}

void Morphology3x3::Dilate(cv::Mat& image, const cv::Mat& kernel) {
    if (!Apply(image, kernel, true))
        cv::dilate(image, image, kernel);
}

void Morphology3x3::Erode(cv::Mat& image, const cv::Mat& kernel) {
    if (!Apply(image, kernel, false))
        cv::erode(image, image, kernel);
}

void Morphology3x3::Close(cv::Mat& image, const cv::Mat& kernel) {
    // These images take both steps in one OpenCV call; an unsuitable kernel is left to the
    // fallbacks in Dilate and Erode.
    if (image.type() != CV_8UC1 || image.isSubmatrix()) {
        cv::morphologyEx(image, image, cv::MORPH_CLOSE, kernel);
        return;
    }
    Dilate(image, kernel);
    Erode(image, kernel);
}

}  // namespace Orvo::OpenCV
