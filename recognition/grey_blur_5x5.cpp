#include "recognition/grey_blur_5x5.h"
#include "recognition/border_index.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace Orvo::OpenCV {
namespace {

constexpr int kRingRows = 5;

}  // namespace

void GreyBlur5x5::SumRow(const std::uint8_t* row, std::uint16_t* sums) const {
    const int cols = m_cols;
    const auto sumAt = [&](int x) {
        const auto at = [&](int offset) {
            return static_cast<unsigned>(row[ReflectIndex(x + offset, cols)]);
        };
        sums[x] = static_cast<std::uint16_t>(at(-2) + 4 * (at(-1) + at(1)) + 6 * at(0) + at(2));
    };
    // The two pixels at each end reach past the border; the others read only their row.
    const int inner = cols - 2;
    int x = 0;
    for (; x < 2 && x < cols; ++x) sumAt(x);
#if CV_SIMD128
    for (; x + 8 <= inner; x += 8) {
        const cv::v_uint16x8 farLeft = cv::v_load_expand(row + x - 2);
        const cv::v_uint16x8 left = cv::v_load_expand(row + x - 1);
        const cv::v_uint16x8 centre = cv::v_load_expand(row + x);
        const cv::v_uint16x8 right = cv::v_load_expand(row + x + 1);
        const cv::v_uint16x8 farRight = cv::v_load_expand(row + x + 2);
        const cv::v_uint16x8 near = left + right;
        cv::v_store(sums + x, farLeft + farRight + (near << 2) + (centre << 2) + (centre << 1));
    }
#endif
    for (; x < cols; ++x) sumAt(x);
}

void GreyBlur5x5::Run(const cv::Mat& source, cv::Mat& destination) {
    if (source.type() != CV_8UC1 || source.empty() || source.isSubmatrix()) {
        cv::GaussianBlur(source, destination, cv::Size(5, 5), 0);
        return;
    }
    const int rows = source.rows;
    const int cols = source.cols;
    // `source` may be `destination`: keep a header to its pixels before destination is (re)made.
    const cv::Mat input = source;
    destination.create(rows, cols, CV_8UC1);
    m_cols = cols;
    m_rowSums.resize(static_cast<std::size_t>(kRingRows) * static_cast<std::size_t>(cols));
    const auto sumsOf = [&](int row) {
        return m_rowSums.data() + static_cast<std::size_t>(row % kRingRows) * static_cast<std::size_t>(cols);
    };

    // Row y is written only after the sums of rows up to y + 2 are taken, so the work may be in
    // place; the mirrored rows a border row needs lie within two rows of it, all in the ring.
    for (int row = 0; row < rows && row < 2; ++row) SumRow(input.ptr<std::uint8_t>(row), sumsOf(row));
    for (int y = 0; y < rows; ++y) {
        if (y + 2 < rows)
            SumRow(input.ptr<std::uint8_t>(y + 2), sumsOf(y + 2));
        const std::uint16_t* farUp = sumsOf(ReflectIndex(y - 2, rows));
        const std::uint16_t* up = sumsOf(ReflectIndex(y - 1, rows));
        const std::uint16_t* centre = sumsOf(y);
        const std::uint16_t* down = sumsOf(ReflectIndex(y + 1, rows));
        const std::uint16_t* farDown = sumsOf(ReflectIndex(y + 2, rows));
        std::uint8_t* out = destination.ptr<std::uint8_t>(y);
        int x = 0;
#if CV_SIMD128
        for (; x + 16 <= cols; x += 16) {
            cv::v_uint16x8 totals[2];
            for (int half = 0; half < 2; ++half) {
                const int at = x + 8 * half;
                const cv::v_uint16x8 middle = cv::v_load(centre + at);
                totals[half] = cv::v_load(farUp + at) + cv::v_load(farDown + at) +
                               ((cv::v_load(up + at) + cv::v_load(down + at)) << 2) + (middle << 2) +
                               (middle << 1);
            }
            cv::v_store(out + x, cv::v_rshr_pack<8>(totals[0], totals[1]));
        }
#endif
        for (; x < cols; ++x) {
            const unsigned total = farUp[x] + farDown[x] + 4u * (up[x] + down[x]) + 6u * centre[x];
            out[x] = static_cast<std::uint8_t>((total + 128u) >> 8);
        }
    }
}

}  // namespace Orvo::OpenCV
