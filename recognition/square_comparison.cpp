/*
 * Scores how far two grey squares differ while ignoring thin differences. Sum first writes all
 * absolute differences into the framed buffer that Prepare sizes, then takes the minimum over each
 * pixel's cross and adds these up row by row. The two passes stay separate because the erosion
 * also reads the row below.
 */
#include "recognition/square_comparison.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>

namespace Orvo::OpenCV {

void ErodedDifference::Prepare(int side) {
    // m_side starts at -1, so the first call allocates even for side 0.
    if (side == m_side)
        return;
    m_side = side;
    m_stride = side + 2;
    // The frame keeps 255 for good: only the inside is ever written.
    m_padded.assign(static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(side + 2), 255);
}

long long ErodedDifference::Sum(const cv::Mat& a, const cv::Mat& b, long long limit) {
    CV_Assert(a.type() == CV_8UC1 && b.type() == CV_8UC1 && a.size() == b.size() && a.rows == a.cols);
    const int n = a.rows;
    Prepare(n);
    const int stride = m_stride;
    std::uint8_t* padded = m_padded.data();

    for (int y = 0; y < n; ++y) {
        const std::uint8_t* pa = a.ptr<std::uint8_t>(y);
        const std::uint8_t* pb = b.ptr<std::uint8_t>(y);
        std::uint8_t* out = padded + static_cast<std::ptrdiff_t>(y + 1) * stride + 1;
        int x = 0;
#if CV_SIMD128
        for (; x + 16 <= n; x += 16)
            cv::v_store(out + x, cv::v_absdiff(cv::v_load(pa + x), cv::v_load(pb + x)));
#endif
        for (; x < n; ++x) out[x] = static_cast<std::uint8_t>(pa[x] > pb[x] ? pa[x] - pb[x] : pb[x] - pa[x]);
    }

    long long sum = 0;
    for (int y = 0; y < n; ++y) {
        const std::uint8_t* row = padded + static_cast<std::ptrdiff_t>(y + 1) * stride + 1;
        const std::uint8_t* above = row - stride;
        const std::uint8_t* below = row + stride;
        unsigned rowSum = 0;
        int x = 0;
#if CV_SIMD128
        const cv::v_uint8x16 zero = cv::v_setzero_u8();
        for (; x + 16 <= n; x += 16) {
            const cv::v_uint8x16 vertical = cv::v_min(cv::v_load(above + x), cv::v_load(below + x));
            const cv::v_uint8x16 horizontal = cv::v_min(cv::v_load(row + x - 1), cv::v_load(row + x + 1));
            const cv::v_uint8x16 eroded = cv::v_min(cv::v_load(row + x), cv::v_min(vertical, horizontal));
            // The sum of absolute differences against zero is simply the sum of the sixteen bytes.
            rowSum += cv::v_reduce_sad(eroded, zero);
        }
#endif
        for (; x < n; ++x) {
            // A lone difference of 200 among zeros contributes 0; a frame value of 255 can never
            // undercut a real one.
            rowSum += std::min({row[x], above[x], below[x], row[x - 1], row[x + 1]});
        }
        sum += rowSum;
        // Checked once per row, so the result may exceed the limit and then covers only the rows
        // so far.
        if (sum >= limit)
            return sum;
    }
    return sum;
}

}  // namespace Orvo::OpenCV
