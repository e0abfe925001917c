/*
 * Blurs an RGBA frame in place and derives its grey image in a single walk down the rows.
 * Horizontal sums go into a three-row ring of 16-bit values. Each output row is then combined from
 * its three neighbouring sums, written back over the frame and turned to grey at once. The vector
 * loops handle the bulk of a row, and scalar loops with the same arithmetic finish it. Because the
 * ring is a member, one object cannot serve two simultaneous calls.
 */
#include "recognition/blur_and_grey.h"
#include "recognition/border_index.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace Orvo::OpenCV {
namespace {

constexpr int kChannels = 4;
// OpenCV's 8-bit grey weights (R, G, B) and their shift.
constexpr unsigned kRed = 9798;
constexpr unsigned kGreen = 19235;
constexpr unsigned kBlue = 3735;
// The three weights add up to 32768, which is 1 << 15, so white (255, 255, 255) stays exactly 255.
constexpr int kGreyShift = 15;

}  // namespace

// Leaves the sums undivided, at most 4 * 255 = 1020, so that rounding happens only once, after the
// vertical step.
void BlurAndGrey::SmoothRow(const std::uint8_t* row, int width, std::uint16_t* out) const {
    // Horizontal 1 2 1 per channel.
    const auto edge = [&](int x) {
        // At x = 0 in a row of 5 the left neighbour mirrors to pixel 1, giving 2 * row[0] + 2 *
        // row[1].
        const int left = ReflectIndex(x - 1, width);
        const int right = ReflectIndex(x + 1, width);
        for (int c = 0; c < kChannels; ++c) {
            out[x * kChannels + c] = static_cast<std::uint16_t>(
                row[left * kChannels + c] + 2 * row[x * kChannels + c] + row[right * kChannels + c]);
        }
    };
    edge(0);
    int x = 1;
#if CV_SIMD128
    // Four pixels (16 values) at a time.
    for (; x + 4 <= width - 1; x += 4) {
        cv::v_uint16x8 leftLow, leftHigh, midLow, midHigh, rightLow, rightHigh;
        cv::v_expand(cv::v_load(row + (x - 1) * kChannels), leftLow, leftHigh);
        cv::v_expand(cv::v_load(row + x * kChannels), midLow, midHigh);
        cv::v_expand(cv::v_load(row + (x + 1) * kChannels), rightLow, rightHigh);
        cv::v_store(out + x * kChannels, leftLow + midLow + midLow + rightLow);
        cv::v_store(out + x * kChannels + 8, leftHigh + midHigh + midHigh + rightHigh);
    }
#endif
    for (; x < width; ++x) edge(x);
}

void BlurAndGrey::Run(cv::Mat& frame, cv::Mat& grey) {
    if (frame.type() != CV_8UC4 || frame.isSubmatrix()) {
        cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0);
        cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
        return;
    }
    grey.create(frame.size(), CV_8UC1);
    const int rows = frame.rows;
    const int cols = frame.cols;
    if (rows == 0 || cols == 0)
        return;
    const std::size_t rowValues = static_cast<std::size_t>(cols) * kChannels;
    m_rows.resize(3 * rowValues);
    // Any three consecutive rows fall in different slots; storing row y + 1 replaces row y - 2,
    // which is no longer needed.
    const auto smoothed = [&](int y) { return m_rows.data() + static_cast<std::size_t>(y % 3) * rowValues; };

    // Each row's horizontal sums are taken before the row is overwritten: row y + 1's before row y
    // is written.
    SmoothRow(frame.ptr<std::uint8_t>(0), cols, smoothed(0));
    if (rows > 1)
        SmoothRow(frame.ptr<std::uint8_t>(1), cols, smoothed(1));
    for (int y = 0; y < rows; ++y) {
        // Rows 0 and 1 are already loaded when y is 0. On the last row nothing new is read, as the
        // mirrored row below is still in the ring.
        if (y >= 1 && y + 1 < rows)
            SmoothRow(frame.ptr<std::uint8_t>(y + 1), cols, smoothed(y + 1));
        const std::uint16_t* up = smoothed(ReflectIndex(y - 1, rows));
        const std::uint16_t* mid = smoothed(y);
        const std::uint16_t* down = smoothed(ReflectIndex(y + 1, rows));
        std::uint8_t* out = frame.ptr<std::uint8_t>(y);
        std::size_t i = 0;
#if CV_SIMD128
        const cv::v_uint16x8 half = cv::v_setall_u16(8);
        // The largest total is 4 * 1020 + 8 = 4088, which fits 16 bits and shifts down to 255, so
        // packing loses nothing.
        for (; i + 16 <= rowValues; i += 16) {
            const cv::v_uint16x8 low = (cv::v_load(up + i) + cv::v_load(mid + i) + cv::v_load(mid + i) +
                                        cv::v_load(down + i) + half) >>
                                       4;
            const cv::v_uint16x8 high = (cv::v_load(up + i + 8) + cv::v_load(mid + i + 8) +
                                         cv::v_load(mid + i + 8) + cv::v_load(down + i + 8) + half) >>
                                        4;
            cv::v_store(out + i, cv::v_pack(low, high));
        }
#endif
        for (; i < rowValues; ++i)
            out[i] = static_cast<std::uint8_t>((up[i] + 2 * mid[i] + down[i] + 8) >> 4);

        // The grey value of each blurred pixel.
        std::uint8_t* greyRow = grey.ptr<std::uint8_t>(y);
        int x = 0;
#if CV_SIMD128
        // Pairs (red, green) and (blue, 1) against (red weight, green weight) and (blue weight,
        // rounding): two multiply-adds per pixel in 32 bits, exact.
        const cv::v_int16x8 redGreen = cv::v_reinterpret_as_s16(cv::v_setall_u32(kRed | (kGreen << 16)));
        // The rounding term 1 << 14 and each weight stay below 32768, so they remain positive when
        // reinterpreted as signed 16-bit values.
        const cv::v_int16x8 blueRounding =
            cv::v_reinterpret_as_s16(cv::v_setall_u32(kBlue | ((1u << (kGreyShift - 1)) << 16)));
        const cv::v_uint16x8 ones = cv::v_setall_u16(1);
        for (; x + 16 <= cols; x += 16) {
            cv::v_uint8x16 r, g, b, a;
            // Reads the row just written, so grey comes from blurred pixels; alpha is loaded but
            // unused.
            cv::v_load_deinterleave(out + x * kChannels, r, g, b, a);
            cv::v_uint16x8 r16[2], g16[2], b16[2];
            cv::v_expand(r, r16[0], r16[1]);
            cv::v_expand(g, g16[0], g16[1]);
            cv::v_expand(b, b16[0], b16[1]);
            cv::v_uint16x8 packed[2];
            for (int h = 0; h < 2; ++h) {
                cv::v_uint16x8 rg[2], b1[2];
                cv::v_zip(r16[h], g16[h], rg[0], rg[1]);
                cv::v_zip(b16[h], ones, b1[0], b1[1]);
                cv::v_int32x4 sums[2];
                for (int q = 0; q < 2; ++q) {
                    sums[q] = (cv::v_dotprod(cv::v_reinterpret_as_s16(rg[q]), redGreen) +
                               cv::v_dotprod(cv::v_reinterpret_as_s16(b1[q]), blueRounding)) >>
                              kGreyShift;
                }
                packed[h] = cv::v_pack(cv::v_reinterpret_as_u32(sums[0]), cv::v_reinterpret_as_u32(sums[1]));
            }
            cv::v_store(greyRow + x, cv::v_pack(packed[0], packed[1]));
        }
#endif
        // Pure red (255, 0, 0) gives (2498490 + 16384) >> 15 = 76.
        for (; x < cols; ++x) {
            const std::uint8_t* pixel = out + x * kChannels;
            greyRow[x] = static_cast<std::uint8_t>(
                (pixel[0] * kRed + pixel[1] * kGreen + pixel[2] * kBlue + (1u << (kGreyShift - 1))) >>
                kGreyShift);
        }
    }
}

}  // namespace Orvo::OpenCV
