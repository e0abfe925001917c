/*
 * Computes Sobel gradients and turns one gradient pair into one or two Canny edge images.
 * SobelPair makes the dx and dy that Run takes; Run sizes the buffers through Prepare, fills in
 * the magnitudes, marks local maxima as weak or strong for each threshold pair, lets Follow
 * promote weak pixels that touch an edge, and has WriteEdges translate the maps to 0 and 255.
 * Magnitudes and maps share one layout with a one-cell frame, so pixel (x, y) sits at cell (y + 1)
 * * stride + x + 1. Vector loops take whole blocks where available, and scalar loops finish each
 * row with the same tests.
 */
#include "recognition/shared_gradient_canny.h"
#include "recognition/opencv_copies.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace Orvo::OpenCV {
namespace {

// tan(22.5 degrees) in 15-bit fixed point, as Canny's direction test uses it.
constexpr int kTan22 = 13573;

// After ToIntegers low <= high holds, so a magnitude above high is also above low; the strong test
// relies on this by being nested in the weak one.
struct IntegerThresholds {
    int low;
    int high;
};

// Magnitudes are whole numbers, so m > floor(t) answers the same as m > t: for t = 50.7 the floor
// is 50, and 51 passes both tests while 50 fails both. A reversed pair is swapped first, so (100,
// 50) acts as (50, 100).
IntegerThresholds ToIntegers(SharedGradientCanny::Thresholds thresholds) {
    double low = thresholds.low;
    double high = thresholds.high;
    if (low > high)
        std::swap(low, high);
    return {cvFloor(low), cvFloor(high)};
}

// Meant for a map that Follow has finished: a cell still at 0 is then a weak pixel no edge
// reached, and it comes out as 0 just like a cell at 1. The start offset skips the frame row and
// the frame column.
void WriteEdges(const std::vector<std::uint8_t>& map, int stride, cv::Mat& edges) {
    for (int y = 0; y < edges.rows; ++y) {
        const std::uint8_t* from = map.data() + static_cast<std::ptrdiff_t>(y + 1) * stride + 1;
        std::uint8_t* to = edges.ptr<std::uint8_t>(y);
        int x = 0;
#if CV_SIMD128
        const cv::v_uint8x16 edge = cv::v_setall_u8(2);
        // Equal lanes compare to all ones, which is 255.
        for (; x + 16 <= edges.cols; x += 16) cv::v_store(to + x, cv::v_load(from + x) == edge);
#endif
        for (; x < edges.cols; ++x) to[x] = static_cast<std::uint8_t>(from[x] == 2 ? 255 : 0);
    }
}

}  // namespace

// Each derivative weighs its three rows or columns 1, 2, 1. A clean step from 0 to 255 gives 255 +
// 2 * 255 + 255 = 1020, the largest size possible, so neither the casts to short nor the 16-bit
// vector lanes lose anything.
void SobelPair(const cv::Mat& grey, cv::Mat& dx, cv::Mat& dy) {
    CV_Assert(grey.type() == CV_8UC1);
    if (!kOpenCvCopies || grey.isSubmatrix()) {
        // OpenCV's filters read the pixels round a view as its border; leave such cases to it.
        cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        return;
    }
    const int rows = grey.rows;
    const int cols = grey.cols;
    dx.create(grey.size(), CV_16SC1);
    dy.create(grey.size(), CV_16SC1);
    if (rows == 0 || cols == 0)
        return;
    // Replicated borders: the row above the first is the first, and so on.
    const auto at = [cols](const std::uint8_t* row, int x) { return int(row[std::clamp(x, 0, cols - 1)]); };
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* up = grey.ptr<std::uint8_t>(std::max(y - 1, 0));
        const std::uint8_t* mid = grey.ptr<std::uint8_t>(y);
        const std::uint8_t* down = grey.ptr<std::uint8_t>(std::min(y + 1, rows - 1));
        short* gx = dx.ptr<short>(y);
        short* gy = dy.ptr<short>(y);
        // Clamps the columns it reads, so it is valid at both ends of a row; the row pointers
        // above are already clamped. In column 0 the left neighbour is column 0 itself, and in an
        // image one column wide gx comes out 0.
        const auto edge = [&](int x) {
            const int l = x - 1;
            const int r = x + 1;
            gx[x] = static_cast<short>((at(up, r) - at(up, l)) + 2 * (at(mid, r) - at(mid, l)) +
                                       (at(down, r) - at(down, l)));
            gy[x] = static_cast<short>((at(down, l) + 2 * at(down, x) + at(down, r)) -
                                       (at(up, l) + 2 * at(up, x) + at(up, r)));
        };
        edge(0);
        int x = 1;
#if CV_SIMD128
        // The loads for the right neighbours reach byte x + 8, which must not pass cols - 1. With
        // 20 columns the blocks start at 1 and 9, and edge() finishes columns 17 to 19.
        for (; x + 8 <= cols - 1; x += 8) {
            const cv::v_int16x8 upLeft = cv::v_reinterpret_as_s16(cv::v_load_expand(up + x - 1));
            const cv::v_int16x8 upMid = cv::v_reinterpret_as_s16(cv::v_load_expand(up + x));
            const cv::v_int16x8 upRight = cv::v_reinterpret_as_s16(cv::v_load_expand(up + x + 1));
            const cv::v_int16x8 midLeft = cv::v_reinterpret_as_s16(cv::v_load_expand(mid + x - 1));
            const cv::v_int16x8 midRight = cv::v_reinterpret_as_s16(cv::v_load_expand(mid + x + 1));
            const cv::v_int16x8 downLeft = cv::v_reinterpret_as_s16(cv::v_load_expand(down + x - 1));
            const cv::v_int16x8 downMid = cv::v_reinterpret_as_s16(cv::v_load_expand(down + x));
            const cv::v_int16x8 downRight = cv::v_reinterpret_as_s16(cv::v_load_expand(down + x + 1));
            const cv::v_int16x8 middle = midRight - midLeft;
            cv::v_store(gx + x, (upRight - upLeft) + (middle + middle) + (downRight - downLeft));
            cv::v_store(gy + x,
                        (downLeft + downMid + downMid + downRight) - (upLeft + upMid + upMid + upRight));
        }
#endif
        for (; x < cols; ++x) edge(x);
    }
}

// Must run before the maps or magnitudes are indexed, as it sets m_stride. A 640 x 480 picture
// gets 642 * 482 = 309444 cells. The frame lets border pixels read all eight neighbours without a
// bounds test; a call with an unchanged size keeps the old contents, so Run has to reset the maps
// itself.
void SharedGradientCanny::Prepare(cv::Size size) {
    if (size == m_size)
        return;
    m_size = size;
    m_stride = size.width + 2;
    const std::size_t cells = static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(size.height + 2);
    // The frame of the magnitude stays 0 and is never written.
    m_magnitude.assign(cells, 0);
    m_firstMap.assign(cells, 1);
    m_secondMap.assign(cells, 1);
}

void SharedGradientCanny::Follow(std::vector<std::uint8_t>& map, std::vector<std::int32_t>& stack) {
    // `stack` holds the strong pixels of this map; grow the edges from them into weak pixels.
    const std::ptrdiff_t stride = m_stride;
    std::uint8_t* cells = map.data();
    // Offsets of the eight neighbours in the framed map. They stay inside it because frame cells
    // hold 1 and are never pushed, so each index taken from the stack has a full ring of cells
    // round it.
    const std::ptrdiff_t neighbours[8] = {-stride - 1, -stride,    -stride + 1, -1,
                                          1,           stride - 1, stride,      stride + 1};
    while (!stack.empty()) {
        const std::ptrdiff_t at = stack.back();
        stack.pop_back();
        for (const std::ptrdiff_t offset : neighbours) {
            std::uint8_t& cell = cells[at + offset];
            if (cell == 0) {
                // Marked before the push, so a weak cell enters the stack at most once and the
                // loop must end. The order in which cells are popped does not change the final
                // map.
                cell = 2;
                stack.push_back(static_cast<std::int32_t>(at + offset));
            }
        }
    }
}

#if CV_SIMD128
// Reads sixteen gradients but one magnitude more on either side (current[-1] to current[16],
// likewise above and below), which the frame covers at the row ends. Unlike the scalar path it
// writes all sixteen map cells, the 1s included.
void SharedGradientCanny::SuppressSixteen(const short* gx, const short* gy, const int* current,
                                          const int* above, const int* below, std::ptrdiff_t cell, int low1,
                                          int high1, int low2, int high2, bool useSecond) {
    // The scalar test of Run, lane by lane without branches: which neighbours count depends on
    // the direction, and each map gets 1 (no edge), 0 (weak) or 2 (strong).
    const cv::v_int32x4 zero = cv::v_setzero_s32();
    const cv::v_int32x4 none = cv::v_setall_s32(1);
    const cv::v_int32x4 strongMark = cv::v_setall_s32(2);
    const cv::v_int32x4 tan22 = cv::v_setall_s32(kTan22);
    // Every lane gets exactly one mark. With low 50 and high 100, a peak of 80 gives 0, a peak of
    // 120 gives 2, and a peak of 40 or a non-peak of 120 gives 1.
    const auto mapOf = [&](const cv::v_int32x4& peak, const cv::v_int32x4& m, int low, int high) {
        const cv::v_int32x4 weak = peak & (m > cv::v_setall_s32(low));
        const cv::v_int32x4 strong = weak & (m > cv::v_setall_s32(high));
        return cv::v_select(weak, cv::v_select(strong, strongMark, zero), none);
    };
    cv::v_int32x4 dxs[4], dys[4];
    cv::v_expand(cv::v_load(gx), dxs[0], dxs[1]);
    cv::v_expand(cv::v_load(gx + 8), dxs[2], dxs[3]);
    cv::v_expand(cv::v_load(gy), dys[0], dys[1]);
    cv::v_expand(cv::v_load(gy + 8), dys[2], dys[3]);
    cv::v_int32x4 first[4], second[4];
    for (int group = 0; group < 4; ++group) {
        const int at = group * 4;
        const cv::v_int32x4 m = cv::v_load(current + at);
        const cv::v_int32x4 ax = cv::v_reinterpret_as_s32(cv::v_abs(dxs[group]));
        const cv::v_int32x4 ay = cv::v_reinterpret_as_s32(cv::v_abs(dys[group])) << 15;
        const cv::v_int32x4 tg22x = ax * tan22;
        // The comparisons yield lanes of all ones or all zeros, so they serve as masks below. All
        // four peak tests are worked out for every lane and the direction masks then pick one.
        const cv::v_int32x4 horizontal = ay < tg22x;
        const cv::v_int32x4 vertical = ay > (tg22x + (ax << 16));
        const cv::v_int32x4 peakAcross =
            (m > cv::v_load(current + at - 1)) & (m >= cv::v_load(current + at + 1));
        const cv::v_int32x4 peakDown = (m > cv::v_load(above + at)) & (m >= cv::v_load(below + at));
        const cv::v_int32x4 rising = (m > cv::v_load(above + at - 1)) & (m > cv::v_load(below + at + 1));
        const cv::v_int32x4 falling = (m > cv::v_load(above + at + 1)) & (m > cv::v_load(below + at - 1));
        const cv::v_int32x4 opposite = (dxs[group] ^ dys[group]) < zero;
        // The nesting mirrors the scalar if/else: vertical counts only where horizontal failed,
        // and the sign test only where both did.
        const cv::v_int32x4 peak =
            cv::v_select(horizontal, peakAcross,
                         cv::v_select(vertical, peakDown, cv::v_select(opposite, falling, rising)));
        first[group] = mapOf(peak, m, low1, high1);
        second[group] = mapOf(peak, m, low2, high2);
    }
    const auto store = [&](cv::v_int32x4* marks, std::vector<std::uint8_t>& map,
                           std::vector<std::int32_t>& stack) {
        // Narrows 32-bit marks to 8 bits in two steps, keeping lane order. The packs saturate,
        // which cannot alter marks of 0, 1 or 2.
        const cv::v_int8x16 packed =
            cv::v_pack(cv::v_pack(marks[0], marks[1]), cv::v_pack(marks[2], marks[3]));
        cv::v_store(reinterpret_cast<schar*>(map.data() + cell), packed);
        // One bit per strong lane, lowest lane first. If lanes 3 and 10 are strong, the mask is 8
        // + 1024 = 1032: the first turn pushes cell + 3 and clears that bit, the second pushes
        // cell + 10.
        unsigned strong = static_cast<unsigned>(cv::v_signmask(packed == cv::v_setall_s8(2)));
        while (strong != 0) {
            stack.push_back(static_cast<std::int32_t>(cell + __builtin_ctz(strong)));
            strong &= strong - 1;
        }
    };
    store(first, m_firstMap, m_firstStack);
    if (useSecond)
        store(second, m_secondMap, m_secondStack);
}
#endif

void SharedGradientCanny::Run(const cv::Mat& dx, const cv::Mat& dy, Thresholds thresholds, cv::Mat& edges) {
    // The nullptr selects the private overload that takes a pointer, since it cannot bind to a
    // cv::Mat reference.
    Run(dx, dy, thresholds, edges, {}, nullptr);
}

void SharedGradientCanny::Run(const cv::Mat& dx, const cv::Mat& dy, Thresholds firstThresholds,
                              cv::Mat& first, Thresholds secondThresholds, cv::Mat& second) {
    Run(dx, dy, firstThresholds, first, secondThresholds, &second);
}

void SharedGradientCanny::Run(const cv::Mat& dx, const cv::Mat& dy, Thresholds firstThresholds,
                              cv::Mat& first, Thresholds secondThresholds, cv::Mat* second) {
    CV_Assert(dx.type() == CV_16SC1 && dy.type() == CV_16SC1 && dx.size() == dy.size());
    // Passes the caller's thresholds on as they are and leaves the member buffers untouched.
    if (!kOpenCvCopies) {
        cv::Canny(dx, dy, first, firstThresholds.low, firstThresholds.high);
        if (second)
            cv::Canny(dx, dy, *second, secondThresholds.low, secondThresholds.high);
        return;
    }
    const cv::Size size = dx.size();
    Prepare(size);
    first.create(size, CV_8UC1);
    if (second)
        second->create(size, CV_8UC1);
    const IntegerThresholds one = ToIntegers(firstThresholds);
    // Without a second image no pixel passes its thresholds.
    const IntegerThresholds two =
        second ? ToIntegers(secondThresholds)
               : IntegerThresholds{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    // A magnitude at or below both low thresholds cannot be marked in either map, so this one
    // value rejects it. For low thresholds 50 and 30 it is 30; without a second image it is simply
    // the first low threshold.
    const int lowest = std::min(one.low, two.low);
    const int stride = m_stride;

    for (int y = 0; y < size.height; ++y) {
        const short* gx = dx.ptr<short>(y);
        const short* gy = dy.ptr<short>(y);
        int* magnitude = m_magnitude.data() + static_cast<std::ptrdiff_t>(y + 1) * stride + 1;
        int x = 0;
#if CV_SIMD128
        for (; x + 8 <= size.width; x += 8) {
            // |dx| and |dy| as unsigned 16-bit values (32768 included), summed in 32 bits.
            cv::v_uint32x4 xLow, xHigh, yLow, yHigh;
            cv::v_expand(cv::v_abs(cv::v_load(gx + x)), xLow, xHigh);
            cv::v_expand(cv::v_abs(cv::v_load(gy + x)), yLow, yHigh);
            cv::v_store(magnitude + x, cv::v_reinterpret_as_s32(xLow + yLow));
            cv::v_store(magnitude + x + 4, cv::v_reinterpret_as_s32(xHigh + yHigh));
        }
#endif
        for (; x < size.width; ++x) magnitude[x] = std::abs(int(gx[x])) + std::abs(int(gy[x]));
    }
    // Needed on each run: the suppression skips quiet pixels without writing them, so marks from
    // the previous picture would otherwise stay and be followed or drawn.
    std::fill(m_firstMap.begin(), m_firstMap.end(), std::uint8_t{1});
    if (second)
        std::fill(m_secondMap.begin(), m_secondMap.end(), std::uint8_t{1});

    // Non-maximum suppression along the gradient's direction (horizontal, vertical or one of the
    // diagonals), with the same strict and non-strict comparisons as OpenCV's Canny.
    m_firstStack.clear();
    m_secondStack.clear();
    for (int y = 0; y < size.height; ++y) {
        const short* gx = dx.ptr<short>(y);
        const short* gy = dy.ptr<short>(y);
        const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(y + 1) * stride + 1;
        const int* current = m_magnitude.data() + rowStart;
        const int* above = current - stride;
        const int* below = current + stride;
        // Scalar form of SuppressSixteen for one pixel. It writes only weak and strong marks and
        // relies on the fill above for the 1s. All magnitudes must be complete by now, because it
        // looks at the row below.
        const auto visit = [&](int x) {
            const int m = current[x];
            const short xs = gx[x];
            const short ys = gy[x];
            const int ax = std::abs(int(xs));
            const int ay = std::abs(int(ys)) << 15;
            // Compares |dy| / |dx| with tan(22.5 degrees) without dividing, both sides scaled by
            // 32768. For dx = 100 and dy = 30, ay is 983040 and tg22x is 1357300, so the gradient
            // counts as horizontal.
            const int tg22x = ax * kTan22;
            bool peak;
            if (ay < tg22x) {
                // Strict on one side only, so a plateau two pixels wide keeps one of them: in 5,
                // 9, 9, 5 the first 9 passes and the second fails against its left neighbour.
                peak = m > current[x - 1] && m >= current[x + 1];
            } else {
                // tan(67.5 degrees) equals tan(22.5 degrees) + 2, and 2 in this scale is 1 << 16.
                // For dx = 100 the limit is 7910900: dy = 300 gives 9830400 and is vertical, dy =
                // 100 gives 3276800 and is diagonal.
                const int tg67x = tg22x + (ax << 16);
                if (ay > tg67x) {
                    peak = m > above[x] && m >= below[x];
                } else {
                    // Gradients of equal sign run from upper left to lower right, as y grows
                    // downwards; opposite signs take the other diagonal. Both comparisons are
                    // strict here, so a tie along a diagonal drops the pixel.
                    const int s = (xs ^ ys) < 0 ? -1 : 1;
                    peak = m > above[x - s] && m > below[x + s];
                }
            }
            if (!peak)
                return;
            const auto cell = static_cast<std::int32_t>(rowStart + x);
            // The pairs are judged independently, as one pixel can differ between them: a peak of
            // 95 is weak for (50, 100) and strong for (30, 90).
            if (m > one.low) {
                if (m > one.high) {
                    m_firstMap[cell] = 2;
                    m_firstStack.push_back(cell);
                } else {
                    m_firstMap[cell] = 0;
                }
            }
            if (m > two.low) {
                if (m > two.high) {
                    m_secondMap[cell] = 2;
                    m_secondStack.push_back(cell);
                } else {
                    m_secondMap[cell] = 0;
                }
            }
        };
        int x = 0;
#if CV_SIMD128
        // Most of a frame lies below the lower threshold: skip such runs of 16 pixels at once.
        const cv::v_int32x4 floor = cv::v_setall_s32(lowest);
        for (; x + 16 <= size.width; x += 16) {
            // A true comparison is -1 in its lane and signed packing keeps it -1, so sixteen
            // results fit one vector and a single check covers them.
            const cv::v_int16x8 firstHalf =
                cv::v_pack(cv::v_load(current + x) > floor, cv::v_load(current + x + 4) > floor);
            const cv::v_int16x8 secondHalf =
                cv::v_pack(cv::v_load(current + x + 8) > floor, cv::v_load(current + x + 12) > floor);
            if (!cv::v_check_any(cv::v_pack(firstHalf, secondHalf)))
                continue;
            SuppressSixteen(gx + x, gy + x, current + x, above + x, below + x, rowStart + x, one.low,
                            one.high, two.low, two.high, second != nullptr);
        }
#endif
        for (; x < size.width; ++x) {
            if (current[x] > lowest)
                visit(x);
        }
    }
    // Follow may start only when all rows are marked, since an edge can lead into rows below its
    // strong pixel and a cell not yet judged would still read 1 and stop it.
    Follow(m_firstMap, m_firstStack);
    if (second)
        Follow(m_secondMap, m_secondStack);
    WriteEdges(m_firstMap, stride, first);
    if (second)
        WriteEdges(m_secondMap, stride, *second);
}

}  // namespace Orvo::OpenCV
