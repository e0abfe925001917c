#include "book/page_blur.h"
#include "book/vector_loop.h"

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

// out[j] += weight * (a[j] + b[j]). The values are integers and every partial sum of the filter
// stays below 2^24 (at most 255 x 256 x 256), so float arithmetic is exact here.
TILEBOOK_VECTOR_LOOP void AddSymmetricTap(float* __restrict out, const float* __restrict a,
                                          const float* __restrict b, float weight, int count) {
    for (int j = 0; j < count; ++j) out[j] += weight * (a[j] + b[j]);
}

// The horizontal pass in 16-bit integers, twice as many lanes as floats: with 8-bit values and
// weights that add up to 256, every partial sum is at most 255 x 256 = 65280.
TILEBOOK_VECTOR_LOOP void ScaleWide(const std::uint16_t* __restrict in, std::uint16_t* __restrict out,
                                    std::uint16_t weight, int count) {
    for (int j = 0; j < count; ++j) out[j] = static_cast<std::uint16_t>(weight * in[j]);
}

TILEBOOK_VECTOR_LOOP void AddSymmetricTapWide(std::uint16_t* __restrict out,
                                              const std::uint16_t* __restrict a,
                                              const std::uint16_t* __restrict b, std::uint16_t weight,
                                              int count) {
    for (int j = 0; j < count; ++j) out[j] = static_cast<std::uint16_t>(out[j] + weight * (a[j] + b[j]));
}

TILEBOOK_VECTOR_LOOP void WideToFloat(const std::uint16_t* __restrict in, float* __restrict out, int count) {
    for (int j = 0; j < count; ++j) out[j] = in[j];
}

TILEBOOK_VECTOR_LOOP void Scale(const float* __restrict in, float* __restrict out, float weight, int count) {
    for (int j = 0; j < count; ++j) out[j] = weight * in[j];
}

TILEBOOK_VECTOR_LOOP void RoundFixedPoint(const float* __restrict sums, uchar* __restrict out, int count) {
    for (int j = 0; j < count; ++j) {
        const int value = (static_cast<int>(sums[j]) + 32768) >> 16;
        out[j] = static_cast<uchar>(value > 255 ? 255 : value);
    }
}

void SeparableFixedPoint(const cv::Mat& src, cv::Mat& dst, const std::vector<float>& kernel) {
    const int size = static_cast<int>(kernel.size());
    const int radius = size / 2;
    const int channels = src.channels();
    const int rows = src.rows;
    const int cols = src.cols;
    const int width = cols * channels;
    int first = 0;
    while (first < radius && kernel[static_cast<std::size_t>(first)] == 0.0f) ++first;

    std::vector<int> source(static_cast<std::size_t>(cols + 2 * radius));
    for (int x = 0; x < cols + 2 * radius; ++x)
        source[static_cast<std::size_t>(x)] = cv::borderInterpolate(x - radius, cols, cv::BORDER_REFLECT_101);
    std::vector<std::uint16_t> padded(static_cast<std::size_t>((cols + 2 * radius) * channels));
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(width));
    cv::Mat horizontal(rows, width, CV_32F);
    for (int y = 0; y < rows; ++y) {
        const uchar* in = src.ptr<uchar>(y);
        for (int at = 0; at < cols + 2 * radius; ++at) {
            const uchar* pixel = in + source[static_cast<std::size_t>(at)] * channels;
            for (int c = 0; c < channels; ++c) padded[static_cast<std::size_t>(at * channels + c)] = pixel[c];
        }
        const auto centre = static_cast<std::uint16_t>(kernel[static_cast<std::size_t>(radius)]);
        ScaleWide(padded.data() + radius * channels, wide.data(), centre, width);
        for (int i = first; i < radius; ++i) {
            const auto weight = static_cast<std::uint16_t>(kernel[static_cast<std::size_t>(i)]);
            if (weight != 0)
                AddSymmetricTapWide(wide.data(), padded.data() + i * channels,
                                    padded.data() + (size - 1 - i) * channels, weight, width);
        }
        WideToFloat(wide.data(), horizontal.ptr<float>(y), width);
    }

    cv::Mat result(rows, cols, src.type());
    std::vector<float> sums(static_cast<std::size_t>(width));
    for (int y = 0; y < rows; ++y) {
        Scale(horizontal.ptr<float>(y), sums.data(), kernel[static_cast<std::size_t>(radius)], width);
        for (int i = first; i < radius; ++i) {
            const float weight = kernel[static_cast<std::size_t>(i)];
            if (weight == 0.0f)
                continue;
            const int above = cv::borderInterpolate(y + i - radius, rows, cv::BORDER_REFLECT_101);
            const int below = cv::borderInterpolate(y + radius - i, rows, cv::BORDER_REFLECT_101);
            AddSymmetricTap(sums.data(), horizontal.ptr<float>(above), horizontal.ptr<float>(below), weight,
                            width);
        }
        RoundFixedPoint(sums.data(), result.ptr<uchar>(y), width);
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
    return sigma > 0 && KernelSize(sigma) >= 3 && SameAsOpenCV(sigma);
}

void PageBlur(const cv::Mat& src, cv::Mat& dst, double sigma) {
    const int size = sigma > 0 ? KernelSize(sigma) : 0;
    if (src.depth() != CV_8U || src.dims != 2 || src.isSubmatrix() || size < 3 || src.rows <= size / 2 ||
        src.cols <= size / 2 || !SameAsOpenCV(sigma)) {
        cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma);
        return;
    }
    SeparableFixedPoint(src, dst, FixedPointGaussian(size, sigma));
}

}  // namespace Orvo::OpenCV
