#include "book/page_blur.h"
#include "book/vector_loop.h"
#include "recognition/opencv_copies.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace Orvo::OpenCV {

namespace {

// OpenCV's fixed-point Gaussian for 8-bit images: the sampled Gaussian, normalised, scaled to
// 8 fractional bits and rounded with the rounding error carried from each weight to the next,
// symmetric, the centre weight taking what is left of 256.
std::vector<float> FixedPointGaussian(int size, double sigma) {
    std::vector<double> values(static_cast<std::size_t>(size));
    const double scale = -0.5 / (sigma * sigma);
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        const double x = i - (size - 1) * 0.5;
        values[static_cast<std::size_t>(i)] = std::exp(scale * x * x);
        sum += values[static_cast<std::size_t>(i)];
    }
    std::vector<float> kernel(static_cast<std::size_t>(size));
    const int half = size / 2;
    double error = 0.0;
    int total = 0;
    for (int i = 0; i < half; ++i) {
        const double adjusted = values[static_cast<std::size_t>(i)] / sum * 256.0 + error;
        const int weight = cvRound(adjusted);
        error = adjusted - weight;
        kernel[static_cast<std::size_t>(i)] = kernel[static_cast<std::size_t>(size - 1 - i)] =
            static_cast<float>(weight);
        total += weight;
    }
    kernel[static_cast<std::size_t>(half)] = static_cast<float>(256 - 2 * total);
    return kernel;
}

// The filter as a sum of boxes. For a symmetric kernel k (k[0] its centre, k[i] at distance i,
// zero past the radius R), with d[i] = k[i] - k[i + 1]:
//     sum over |t| <= R of k[|t|] x[t]  =  sum over i of d[i] x box_i,   box_i = sum over |t| <= i of x[t],
// and a box is the difference of two running sums. The Gaussian's weights are small integers that
// step down by one at a time, so about a dozen boxes (plain differences, no products) replace some
// fifty taps. All of it is integer arithmetic modulo 2^16 (rows) and 2^32 (columns), which is
// exact here: every result lies in range (at most 255 x 256 after the rows, 255 x 256 x 256 after
// the columns) whatever the partial sums wrap to.
struct Box {
    int radius = 0;
    int weight = 0;  // d[radius]
};

std::vector<Box> Boxes(const std::vector<float>& kernel) {
    const int radius = static_cast<int>(kernel.size()) / 2;
    std::vector<Box> boxes;
    for (int i = 0; i <= radius; ++i) {
        const int here = static_cast<int>(kernel[static_cast<std::size_t>(radius + i)]);
        const int next = i < radius ? static_cast<int>(kernel[static_cast<std::size_t>(radius + i + 1)]) : 0;
        if (here != next)
            boxes.push_back({i, here - next});
    }
    return boxes;
}

// out[j] (+)= weight x (running[j + ahead] - running[j]) over a row.
template <typename T, bool kFirst>
TILEBOOK_VECTOR_LOOP void AddBox(const T* __restrict running, int ahead, T weight, T* __restrict out,
                                 int count) {
    for (int j = 0; j < count; ++j) {
        const T box = static_cast<T>(running[j + ahead] - running[j]);
        if constexpr (kFirst)
            out[j] = static_cast<T>(weight * box);
        else
            out[j] = static_cast<T>(out[j] + weight * box);
    }
}

template <typename T>
void AddBoxes(const std::vector<Box>& boxes, const T* running, int centre, int unit, T* out, int count) {
    bool first = true;
    for (const Box& box : boxes) {
        // box_i of the value at `centre` units on: running[centre + i + 1] - running[centre - i].
        const T* from = running + (centre - box.radius) * unit;
        const int ahead = (2 * box.radius + 1) * unit;
        const T weight = static_cast<T>(box.weight);
        if (first)
            AddBox<T, true>(from, ahead, weight, out, count);
        else
            AddBox<T, false>(from, ahead, weight, out, count);
        first = false;
    }
    if (first)
        std::fill(out, out + count, T{0});
}

// running[(m + 1) x channels + c] = running[m x channels + c] + values[m x channels + c], from 0: the
// running sums of each channel along a row of `pixels` pixels, the sums of a pixel's channels kept
// in registers (a chain through memory would cost a store and a load each step).
void RunningSums(const std::uint16_t* values, std::uint16_t* running, int pixels, int channels) {
    std::uint16_t sum[4] = {0, 0, 0, 0};
    for (int c = 0; c < channels; ++c) running[c] = 0;
    if (channels == 4) {
        std::uint16_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int m = 0; m < pixels; ++m) {
            const std::uint16_t* in = values + 4 * m;
            std::uint16_t* out = running + 4 * (m + 1);
            out[0] = s0 = static_cast<std::uint16_t>(s0 + in[0]);
            out[1] = s1 = static_cast<std::uint16_t>(s1 + in[1]);
            out[2] = s2 = static_cast<std::uint16_t>(s2 + in[2]);
            out[3] = s3 = static_cast<std::uint16_t>(s3 + in[3]);
        }
        return;
    }
    for (int m = 0; m < pixels; ++m) {
        for (int c = 0; c < channels; ++c) {
            sum[c] = static_cast<std::uint16_t>(sum[c] + values[m * channels + c]);
            running[(m + 1) * channels + c] = sum[c];
        }
    }
}

// next[j] = running[j] + values[j]: one more row of the running sums down the columns.
TILEBOOK_VECTOR_LOOP void AddRow(const std::uint32_t* __restrict running,
                                 const std::uint16_t* __restrict values, std::uint32_t* __restrict next,
                                 int count) {
    for (int j = 0; j < count; ++j) next[j] = running[j] + values[j];
}

TILEBOOK_VECTOR_LOOP void Widen(const uchar* __restrict in, std::uint16_t* __restrict out, int count) {
    for (int j = 0; j < count; ++j) out[j] = in[j];
}

TILEBOOK_VECTOR_LOOP void RoundFixedPoint(const std::uint32_t* __restrict sums, uchar* __restrict out,
                                          int count) {
    for (int j = 0; j < count; ++j) {
        const std::uint32_t value = (sums[j] + 32768u) >> 16;
        out[j] = static_cast<uchar>(value > 255u ? 255u : value);
    }
}

void SeparableFixedPoint(const cv::Mat& src, cv::Mat& dst, const std::vector<float>& kernel) {
    const int radius = static_cast<int>(kernel.size()) / 2;
    const std::vector<Box> boxes = Boxes(kernel);
    const int channels = src.channels();
    const int rows = src.rows;
    const int cols = src.cols;
    const int width = cols * channels;
    const int paddedCols = cols + 2 * radius;

    // Along the rows: each row with its mirrored border, its running sums (entry m: the sum of the
    // first m pixels, per channel), and the boxes' differences of them.
    std::vector<std::uint16_t> padded(static_cast<std::size_t>(paddedCols) * channels);
    std::vector<std::uint16_t> running(static_cast<std::size_t>(paddedCols + 1) * channels);
    cv::Mat horizontal(rows, width, CV_16U);
    for (int y = 0; y < rows; ++y) {
        const uchar* in = src.ptr<uchar>(y);
        for (int at = 0; at < radius; ++at) {
            const int left = cv::borderInterpolate(at - radius, cols, cv::BORDER_REFLECT_101);
            const int right = cv::borderInterpolate(cols + at, cols, cv::BORDER_REFLECT_101);
            for (int c = 0; c < channels; ++c) {
                padded[static_cast<std::size_t>(at * channels + c)] = in[left * channels + c];
                padded[static_cast<std::size_t>((radius + cols + at) * channels + c)] =
                    in[right * channels + c];
            }
        }
        Widen(in, padded.data() + radius * channels, width);
        RunningSums(padded.data(), running.data(), paddedCols, channels);
        AddBoxes<std::uint16_t>(boxes, running.data(), radius, channels, horizontal.ptr<std::uint16_t>(y),
                                width);
    }

    // Down the columns, in strips narrow enough for their running sums to stay in the cache: the
    // running sums over the rows with their mirrored border, then the boxes again.
    constexpr int kStrip = 256;
    const int paddedRows = rows + 2 * radius;
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(paddedRows + 1) * kStrip);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(kStrip));
    cv::Mat result(rows, cols, src.type());
    for (int first = 0; first < width; first += kStrip) {
        const int strip = std::min(kStrip, width - first);
        std::fill(sums.begin(), sums.begin() + strip, 0u);
        for (int at = 0; at < paddedRows; ++at) {
            const int y = cv::borderInterpolate(at - radius, rows, cv::BORDER_REFLECT_101);
            AddRow(sums.data() + static_cast<std::size_t>(at) * kStrip,
                   horizontal.ptr<std::uint16_t>(y) + first,
                   sums.data() + static_cast<std::size_t>(at + 1) * kStrip, strip);
        }
        for (int y = 0; y < rows; ++y) {
            // A step down the rows is kStrip entries of `sums`.
            AddBoxes<std::uint32_t>(boxes, sums.data(), y + radius, kStrip, out.data(), strip);
            RoundFixedPoint(out.data(), result.ptr<uchar>(y) + first, strip);
        }
    }
    dst = result;
}

int KernelSize(double sigma) {
    return cvRound(sigma * 3 * 2 + 1) | 1;
}

// Whether our filter gives OpenCV's pixels for this sigma, tried once per sigma on a probe image.
bool SameAsOpenCV(double sigma) {
    static std::mutex lock;
    static std::map<double, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    if (auto found = known.find(sigma); found != known.end())
        return found->second;
    const int side = KernelSize(sigma) + 8;
    cv::Mat probe(side, side + 5, CV_8UC4);
    cv::RNG random(20261223);
    random.fill(probe, cv::RNG::UNIFORM, 0, 256);
    cv::Mat expected, ours;
    cv::GaussianBlur(probe, expected, cv::Size(0, 0), sigma);
    SeparableFixedPoint(probe, ours, FixedPointGaussian(KernelSize(sigma), sigma));
    const bool same = cv::norm(expected, ours, cv::NORM_INF) == 0.0;
    return known.emplace(sigma, same).first->second;
}

}  // namespace

bool PageBlurFiltersItself(double sigma) {
    return kOpenCvCopies && sigma > 0 && KernelSize(sigma) >= 3 && SameAsOpenCV(sigma);
}

void PageBlur(const cv::Mat& src, cv::Mat& dst, double sigma) {
    const int size = sigma > 0 ? KernelSize(sigma) : 0;
    if (!kOpenCvCopies || src.depth() != CV_8U || src.dims != 2 || src.isSubmatrix() || size < 3 ||
        src.rows <= size / 2 || src.cols <= size / 2 || !SameAsOpenCV(sigma)) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma);
        return;
    }
    SeparableFixedPoint(src, dst, FixedPointGaussian(size, sigma));
}

}  // namespace Orvo::OpenCV
