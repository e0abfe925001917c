#include "book/picture_search.h"
#include "book/vector_loop.h"
#include "recognition/opencv_copies.h"

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace Orvo::OpenCV {

namespace {

std::atomic<long> g_decidedSearches{0};
std::atomic<long> g_directSearches{0};

// acc = the sum over the N channels of page x conj(picture), value by value over rows of spectra
// (what mulSpectrums(page, picture, product, 0, true) per channel and their sum give), in one pass.
template <int N>
TILEBOOK_VECTOR_LOOP void ConjugateProductSum(const double* const* __restrict pageRe,
                                              const double* const* __restrict pageIm,
                                              const double* const* __restrict pictureRe,
                                              const double* const* __restrict pictureIm, std::size_t start,
                                              double* __restrict accRe, double* __restrict accIm, int count) {
    for (int j = 0; j < count; ++j) {
        double re = 0.0, im = 0.0;
        for (int c = 0; c < N; ++c) {
            const std::size_t at = start + static_cast<std::size_t>(j);
            re += pageRe[c][at] * pictureRe[c][at] + pageIm[c][at] * pictureIm[c][at];
            im += pageIm[c][at] * pictureRe[c][at] - pageRe[c][at] * pictureIm[c][at];
        }
        accRe[j] = re;
        accIm[j] = im;
    }
}

// The sum of pages[c] x conj(pictures[c]) over the channels given (one to four), row by row
// straight into the inverse transform's input, which then gives the correlation.
void InverseOfConjugateProducts(const std::vector<const RealSpectrum*>& pages,
                                const std::vector<RealSpectrum>& pictures, RealDft& dft, cv::Mat& correlation,
                                int outputRows) {
    const double* pageRe[4];
    const double* pageIm[4];
    const double* pictureRe[4];
    const double* pictureIm[4];
    const int channels = static_cast<int>(pages.size());
    for (int c = 0; c < channels; ++c) {
        pageRe[c] = pages[static_cast<std::size_t>(c)]->re.data();
        pageIm[c] = pages[static_cast<std::size_t>(c)]->im.data();
        pictureRe[c] = pictures[static_cast<std::size_t>(c)].re.data();
        pictureIm[c] = pictures[static_cast<std::size_t>(c)].im.data();
    }
    const RealSpectrum& shape = *pages.front();
    dft.StartInverse(cv::Size(shape.cols, shape.rows));
    for (int k = 0; k < shape.rows; ++k) {
        const RealDft::SpectrumRow row = dft.InverseRow(k);
        const std::size_t start = static_cast<std::size_t>(k) * shape.width;
        switch (channels) {
            case 1:
                ConjugateProductSum<1>(pageRe, pageIm, pictureRe, pictureIm, start, row.re, row.im,
                                       shape.width);
                break;
            case 2:
                ConjugateProductSum<2>(pageRe, pageIm, pictureRe, pictureIm, start, row.re, row.im,
                                       shape.width);
                break;
            case 3:
                ConjugateProductSum<3>(pageRe, pageIm, pictureRe, pictureIm, start, row.re, row.im,
                                       shape.width);
                break;
            default:
                ConjugateProductSum<4>(pageRe, pageIm, pictureRe, pictureIm, start, row.re, row.im,
                                       shape.width);
                break;
        }
    }
    dft.FinishInverse(correlation, outputRows);
}

// sums[j] += row[j], squares[j] += row[j]^2 for sign 1, the same subtracted for sign -1: the
// column sums of a window, in 32-bit integers (eight lanes where doubles take four; exact for
// windows up to kMaxSearchedRows high).
TILEBOOK_VECTOR_LOOP void AddPixelRow(const uchar* __restrict row, int sign, std::int32_t* __restrict sums,
                                      std::int32_t* __restrict squares, int count) {
    if (sign > 0) {
        for (int j = 0; j < count; ++j) {
            const std::int32_t v = row[j];
            sums[j] += v;
            squares[j] += v * v;
        }
    } else {
        for (int j = 0; j < count; ++j) {
            const std::int32_t v = row[j];
            sums[j] -= v;
            squares[j] -= v * v;
        }
    }
}

// squares[c] = the sum of the squares of channel c over a row of `pixels` RGBA pixels, in integers
// (at most 65025 a pixel: 64-bit sums are exact for any row).
TILEBOOK_VECTOR_LOOP void RowSquares(const uchar* __restrict in, int pixels,
                                     std::int64_t* __restrict squares) {
    // Eight pixels a step, their 32 values side by side, in 32-bit lanes that cannot overflow
    // within a block of 4096 pixels (4096 / 8 x 65025 < 2^32).
    std::int64_t totals[4] = {0, 0, 0, 0};
    for (int start = 0; start < pixels; start += 4096) {
        const int end = std::min(pixels, start + 4096);
        std::uint32_t lanes[32] = {};
        int x = start;
        for (; x + 8 <= end; x += 8) {
            const uchar* block = in + 4 * x;
            for (int i = 0; i < 32; ++i) lanes[i] += static_cast<std::uint32_t>(block[i]) * block[i];
        }
        for (; x < end; ++x) {
            for (int c = 0; c < 4; ++c) lanes[c] += static_cast<std::uint32_t>(in[4 * x + c]) * in[4 * x + c];
        }
        for (int i = 0; i < 32; ++i) totals[i % 4] += lanes[i];
    }
    for (int c = 0; c < 4; ++c) squares[c] = totals[c];
}

// out[x] = in[4 x]: one channel of a row of RGBA pixels as doubles.
TILEBOOK_VECTOR_LOOP void ChannelRow(const uchar* __restrict in, double* __restrict out, int pixels) {
    for (int x = 0; x < pixels; ++x) out[x] = in[4 * x];
}

// steps[j] = values[j + reach] - values[j]: what a window's sums change by from one window to
// the next along a row of column sums.
template <typename Sum>
TILEBOOK_VECTOR_LOOP void WindowSteps(const std::int32_t* __restrict values, int reach, Sum* __restrict steps,
                                      int count) {
    for (int j = 0; j < count; ++j) steps[j] = static_cast<Sum>(values[j + reach]) - values[j];
}

// out[j + 4] = out[j] + steps[j] for j + 4 < count: each window's sums from the one before it,
// the four channels of a pixel side by side (a chain four values wide: one vector of them).
template <typename Sum>
TILEBOOK_VECTOR_LOOP void FollowSteps(const Sum* __restrict steps, Sum* __restrict out, int count) {
    for (int j = 0; j + 4 < count; ++j) out[j + 4] = out[j] + steps[j];
}

// The sums of every window of `reach` values along a row of column sums, per channel (`reach`
// and `count` multiples of 4, the four channels of a pixel side by side): out[j] = values[j] +
// values[j + 4] + ... + values[j + reach - 4].
template <typename Sum>
void SlideWindows(const std::int32_t* values, int reach, Sum* out, std::vector<Sum>& steps, int count) {
    Sum first[4] = {0, 0, 0, 0};
    for (int j = 0; j < reach; j += 4) {
        for (int c = 0; c < 4; ++c) first[c] += values[j + c];
    }
    for (int c = 0; c < 4; ++c) out[c] = first[c];
    // The steps to the windows after the first (the last window takes none: past it, values ends).
    steps.resize(static_cast<std::size_t>(count));
    WindowSteps(values, reach, steps.data(), count - 4);
    FollowSteps(steps.data(), out, count);
}

// The squared norms of a row of windows (-1 for a flat one) from their sums and sums of squares
// per channel, as matchTemplate works them out before its square root (the sums over channels are exact
// integers, so their order does not matter, and so are these doubles: the same values as matchTemplate's
// integral sums give).
TILEBOOK_VECTOR_LOOP void SquaredWindowNormsOfRow(const std::int32_t* __restrict sums,
                                                  const std::int64_t* __restrict squares, double invArea,
                                                  double* __restrict out, int cols) {
    for (int x = 0; x < cols; ++x) {
        const std::int32_t* t = sums + 4 * x;
        const std::int64_t* u = squares + 4 * x;
        const double t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
        const double wndMean2 = (t0 * t0 + t1 * t1 + t2 * t2 + t3 * t3) * invArea;
        const double wndSum2 = static_cast<double>(u[0] + u[1] + u[2] + u[3]);
        const double diff2 = std::max(wndSum2 - wndMean2, 0.0);
        out[x] = diff2 <= std::min(0.5, 10 * FLT_EPSILON * wndSum2) ? -1.0 : diff2;
    }
}

// Whether a cell of the row may pass the first test of a search's decision: a window that is not
// flat (squared norm >= 0) with num + margin >= below x sqrt(squared norm) x pictureNorm. Compared
// squared, without the square roots, and with room for their rounding: a row this lets through is
// decided cell by cell with the exact expressions; one it holds back has no cell that passes.
TILEBOOK_VECTOR_LOOP bool AnyCellNearOrAbove(const double* __restrict numerators,
                                             const double* __restrict squaredNorms, double pictureNorm,
                                             double margin, double below, int cols) {
    const double limit = below * below * pictureNorm * pictureNorm * (1 - 1e-9);
    int count = 0;
    for (int x = 0; x < cols; ++x) {
        const double reach = numerators[x] + margin;
        count += (squaredNorms[x] >= 0.0) & (reach >= 0.0) & (reach * reach >= limit * squaredNorms[x]);
    }
    return count > 0;
}

// re += mr x c - mi x s, im += mr x s + mi x c: one row of values turned by (c, s) and added.
TILEBOOK_VECTOR_LOOP void AddTurned(const double* __restrict mr, const double* __restrict mi, double c,
                                    double s, double* __restrict re, double* __restrict im, int count) {
    for (int j = 0; j < count; ++j) {
        re[j] += mr[j] * c - mi[j] * s;
        im[j] += mr[j] * s + mi[j] * c;
    }
}

// spectrum += moved x exp(-2 pi i ky dy / rows): for the spectrum `moved` of an image whose rows
// were moved up by dy before the transform, the spectrum of the image where it was.
void AddMovedDown(const RealSpectrum& moved, int dy, RealSpectrum& spectrum) {
    const int rows = moved.rows;
    for (int k = 0; k < rows; ++k) {
        const double angle = -2.0 * CV_PI * static_cast<double>(static_cast<long long>(k) * dy % rows) / rows;
        const std::size_t at = static_cast<std::size_t>(k) * moved.width;
        AddTurned(moved.re.data() + at, moved.im.data() + at, std::cos(angle), std::sin(angle),
                  spectrum.re.data() + at, spectrum.im.data() + at, moved.width);
    }
}

TILEBOOK_VECTOR_LOOP void AddRows(const double* __restrict a, const double* __restrict b,
                                  double* __restrict out, int count) {
    for (int j = 0; j < count; ++j) out[j] = a[j] + b[j];
}

// matchTemplate's float transforms of the four channels of an RGBA image, each padded with zeros
// to dftSize and transformed in place (the first `nonzeroRows` rows hold the image), appended to
// `out`.
void FloatChannelSpectra(const cv::Mat& image, cv::Size dftSize, int nonzeroRows, std::vector<cv::Mat>& out) {
    const cv::Ptr<cv::hal::DFT2D> forward = cv::hal::DFT2D::create(dftSize.width, dftSize.height, CV_32F, 1,
                                                                   1, CV_HAL_DFT_IS_INPLACE, nonzeroRows);
    cv::Mat channel;
    for (int c = 0; c < 4; ++c) {
        cv::Mat spectrum = cv::Mat::zeros(dftSize, CV_32F);
        cv::extractChannel(image, channel, c);
        channel.convertTo(spectrum(cv::Rect(0, 0, image.cols, image.rows)), CV_32F);
        forward->apply(spectrum.data, static_cast<int>(spectrum.step), spectrum.data,
                       static_cast<int>(spectrum.step));
        out.push_back(spectrum);
    }
}

// A picture's key in the cache of prepared pictures: the standard library's byte hash (eight
// bytes a step) of each row, chained.
std::uint64_t PixelHash(const cv::Mat& picture) {
    std::uint64_t hash = 14695981039346656037ull;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.cols) * picture.elemSize();
    for (int row = 0; row < picture.rows; ++row) {
        const std::string_view bytes(reinterpret_cast<const char*>(picture.ptr<uchar>(row)), rowBytes);
        hash = (hash ^ std::hash<std::string_view>{}(bytes)) * 1099511628211ull;
    }
    return hash;
}

bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type())
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(a.cols) * a.elemSize();
    for (int row = 0; row < a.rows; ++row) {
        if (std::memcmp(a.ptr(row), b.ptr(row), rowBytes) != 0)
            return false;
    }
    return true;
}

}  // namespace

void PagePictureSearch::SetPage(const cv::Mat& page) {
    page.copyTo(m_page);
    m_pending = false;
    m_usable = page.type() == CV_8UC4 && !page.empty();
    if (!m_usable)
        return;
    const cv::Size dftSize(cv::getOptimalDFTSize(page.cols), cv::getOptimalDFTSize(page.rows));
    if (dftSize != m_dftSize)
        m_pictures.clear();
    m_dftSize = dftSize;
    // The spectra's storage is kept from page to page: only whether each is made is reset.
    m_pageSpectra.resize(4);
    for (bool& ready : m_pageSpectrumReady) ready = false;
    m_floatPageSpectra.clear();
    m_windowNorms.clear();
    m_integralsFrom = 0;
    for (std::int64_t& squares : m_channelSquares) squares = 0;
    AddChannelSquares(m_page, 0, m_page.rows, 1);
    ComputeChannelNorms();
}

void PagePictureSearch::PrepareChannel(int c) {
    m_padded.create(m_dftSize, CV_64F);
    if (m_dftSize != m_page.size())
        m_padded.setTo(0);
    for (int y = 0; y < m_page.rows; ++y)
        ChannelRow(m_page.ptr<uchar>(y) + c, m_padded.ptr<double>(y), m_page.cols);
    m_dft.Forward(m_padded, m_pageSpectra[static_cast<std::size_t>(c)], m_page.rows);
    m_pageSpectrumReady[c] = true;
}

void PagePictureSearch::PageChanged(const cv::Mat& page) {
    if (!m_usable || page.size() != m_page.size() || page.type() != m_page.type())
        return;
    // Taken into account when a search follows (after the last picture of a check none does).
    page.copyTo(m_pendingPage);
    m_pending = true;
}

void PagePictureSearch::ApplyPendingChange() {
    m_pending = false;
    const cv::Mat& page = m_pendingPage;
    // The rows that the marks changed since the last state of the page.
    int first = -1, last = -1;
    const std::size_t rowBytes = static_cast<std::size_t>(page.cols) * page.elemSize();
    for (int y = 0; y < page.rows; ++y) {
        if (std::memcmp(page.ptr(y), m_page.ptr(y), rowBytes) != 0) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return;
    // The transforms are linear: each transformed channel takes the transform of its change. The
    // changed rows are moved to the top, so that the transform skips the rows below them, and
    // moved back in the spectrum.
    const int height = last - first + 1;
    for (int c = 0; c < 4; ++c) {
        if (!m_pageSpectrumReady[c])
            continue;
        RealSpectrum& spectrum = m_pageSpectra[static_cast<std::size_t>(c)];
        // Zero but for the rows written here (cleared again after use).
        if (m_change.size() != m_dftSize || m_change.type() != CV_64F)
            m_change = cv::Mat::zeros(m_dftSize, CV_64F);
        for (int y = 0; y < height; ++y) {
            const uchar* now = page.ptr<uchar>(first + y) + c;
            const uchar* before = m_page.ptr<uchar>(first + y) + c;
            double* out = m_change.ptr<double>(y);
            for (int x = 0; x < page.cols; ++x) out[x] = static_cast<double>(now[4 * x]) - before[4 * x];
        }
        m_dft.Forward(m_change, m_shiftedChange, height);
        m_change(cv::Rect(0, 0, m_change.cols, height)).setTo(0);
        AddMovedDown(m_shiftedChange, first, spectrum);
    }
    AddChannelSquares(m_page, first, last + 1, -1);
    page.rowRange(first, last + 1).copyTo(m_page.rowRange(first, last + 1));  // the others are the same
    AddChannelSquares(m_page, first, last + 1, 1);
    m_floatPageSpectra.clear();
    m_integralsFrom = std::min(m_integralsFrom, first);
    ComputeChannelNorms();
    // Only the windows that reach into the changed rows have other norms now.
    for (auto& [size, norms] : m_windowNorms) {
        const int windowHeight = size.second;
        ComputeSquaredWindowNorms(cv::Size(size.first, windowHeight), std::max(0, first - windowHeight + 1),
                                  std::min(norms.rows, last + 1), norms);
    }
}

PagePictureSearch::Picture& PagePictureSearch::Prepare(const cv::Mat& picture) {
    // Keyed by the picture's pixels, so that a picture replaced by another (even at the same
    // address) is never searched with the old one's spectrum.
    const auto key = std::make_tuple(PixelHash(picture), picture.rows, picture.cols);
    if (auto found = m_pictures.find(key); found != m_pictures.end())
        return found->second;
    // Start afresh rather than grow without bound.
    if (m_pictures.size() >= kKeptPictures)
        m_pictures.clear();
    Picture prepared;
    prepared.rows = picture.rows;
    prepared.cols = picture.cols;
    // The template statistics exactly as matchTemplate takes them.
    cv::Scalar deviation;
    cv::meanStdDev(picture, prepared.mean, deviation);
    const double invArea = 1.0 / (static_cast<double>(picture.rows) * picture.cols);
    double norm = deviation[0] * deviation[0] + deviation[1] * deviation[1] + deviation[2] * deviation[2] +
                  deviation[3] * deviation[3];
    prepared.flat = norm < DBL_EPSILON;
    norm = std::sqrt(norm);
    norm /= std::sqrt(invArea);
    prepared.norm = norm;
    std::vector<cv::Mat> planes;
    cv::split(picture, planes);
    for (int c = 0; c < 4; ++c) {
        const cv::Mat& plane = planes[static_cast<std::size_t>(c)];
        prepared.rawNorms[c] = cv::norm(plane, cv::NORM_L2);
        double low = 0.0, high = 0.0;
        cv::minMaxLoc(plane, &low, &high);
        if (low == high)
            continue;  // a constant channel adds nothing to any score
        prepared.channels.push_back(c);
        // The picture's own mean taken out: the correlation then is the score's numerator.
        cv::Mat centred;
        plane.convertTo(centred, CV_64F, 1.0, -prepared.mean[c]);
        cv::Mat padded = cv::Mat::zeros(m_dftSize, CV_64F);
        centred.copyTo(padded(cv::Rect(0, 0, picture.cols, picture.rows)));
        RealSpectrum transformed;
        m_dft.Forward(padded, transformed, picture.rows);
        prepared.spectra.push_back(std::move(transformed));
    }
    return m_pictures.emplace(key, std::move(prepared)).first->second;
}

void PagePictureSearch::PreparePicture(const cv::Mat& picture, cv::Size pageSize) {
    if (picture.type() != CV_8UC4 || picture.empty() || picture.rows > pageSize.height ||
        picture.cols > pageSize.width || pageSize.height > kMaxSearchedRows ||
        static_cast<std::size_t>(pageSize.area()) > kMaxSearchedPixels) {
        return;
    }
    const cv::Size dftSize(cv::getOptimalDFTSize(pageSize.width), cv::getOptimalDFTSize(pageSize.height));
    if (dftSize != m_dftSize) {
        // The pictures and the page state belong to the old size; the next check sets its page.
        m_pictures.clear();
        m_dftSize = dftSize;
        m_usable = false;
    }
    Prepare(picture);
}

void PagePictureSearch::ReservePictures(std::size_t count) {
    if (m_pictures.size() + count > kKeptPictures)
        m_pictures.clear();
}

bool PagePictureSearch::IsPrepared(const cv::Mat& picture) const {
    if (picture.empty() || picture.type() != CV_8UC4)
        return false;
    return m_pictures.count(std::make_tuple(PixelHash(picture), picture.rows, picture.cols)) > 0;
}

std::pair<long, long> PagePictureSearch::AllSearches() {
    return {g_decidedSearches.load(), g_directSearches.load()};
}

const cv::Mat& PagePictureSearch::SquaredWindowNorms(cv::Size window) {
    const auto key = std::make_pair(window.width, window.height);
    if (auto found = m_windowNorms.find(key); found != m_windowNorms.end())
        return found->second;
    cv::Mat norms(m_page.rows - window.height + 1, m_page.cols - window.width + 1, CV_64F);
    ComputeSquaredWindowNorms(window, 0, norms.rows, norms);
    return m_windowNorms.emplace(key, std::move(norms)).first->second;
}

void PagePictureSearch::ComputeSquaredWindowNorms(cv::Size window, int firstRow, int endRow, cv::Mat& norms) {
    // Each window's sum of squared deviations over all channels (its squared norm), exactly as
    // matchTemplate computes it from its integral images; -1 where matchTemplate takes the window
    // as flat. Its window sums are exact integers (doubles of integral sums, far below 2^53), and
    // so are these, taken by sliding the window down the page and along each row: the same
    // doubles, in whatever order they are added.
    if (firstRow >= endRow)
        return;
    const int cols = norms.cols;
    const int width = m_page.cols * 4;
    const int reach = window.width * 4;
    const double invArea = 1.0 / (static_cast<double>(window.height) * window.width);
    m_columnSums.assign(static_cast<std::size_t>(width), 0);
    m_columnSquares.assign(static_cast<std::size_t>(width), 0);
    m_windowSums.resize(static_cast<std::size_t>(cols) * 4);
    m_windowSquares.resize(static_cast<std::size_t>(cols) * 4);
    for (int y = firstRow; y < firstRow + window.height; ++y)
        AddPixelRow(m_page.ptr<uchar>(y), 1, m_columnSums.data(), m_columnSquares.data(), width);
    for (int y = firstRow; y < endRow; ++y) {
        if (y > firstRow) {
            AddPixelRow(m_page.ptr<uchar>(y + window.height - 1), 1, m_columnSums.data(),
                        m_columnSquares.data(), width);
            AddPixelRow(m_page.ptr<uchar>(y - 1), -1, m_columnSums.data(), m_columnSquares.data(), width);
        }
        SlideWindows(m_columnSums.data(), reach, m_windowSums.data(), m_sumSteps, cols * 4);
        SlideWindows(m_columnSquares.data(), reach, m_windowSquares.data(), m_squareSteps, cols * 4);
        SquaredWindowNormsOfRow(m_windowSums.data(), m_windowSquares.data(), invArea, norms.ptr<double>(y),
                                cols);
    }
}

void PagePictureSearch::ComputeChannelNorms() {
    for (int c = 0; c < 4; ++c) m_channelNorms[c] = std::sqrt(static_cast<double>(m_channelSquares[c]));
}

void PagePictureSearch::AddChannelSquares(const cv::Mat& page, int firstRow, int endRow, int sign) {
    for (int y = firstRow; y < endRow; ++y) {
        std::int64_t row[4];
        RowSquares(page.ptr<uchar>(y), page.cols, row);
        for (int c = 0; c < 4; ++c) m_channelSquares[c] += sign * row[c];
    }
}

void PagePictureSearch::UpdateIntegrals(const cv::Mat& page, int firstRow) {
    // The sums of the pixels above and left of each point, per channel, as cv::integral gives
    // them (exact integers in doubles); rows above firstRow + 1 are kept.
    if (m_sums.rows != page.rows + 1 || m_sums.cols != page.cols + 1 || m_sums.type() != CV_64FC4) {
        m_sums = cv::Mat::zeros(page.rows + 1, page.cols + 1, CV_64FC4);
        m_squareSums = cv::Mat::zeros(page.rows + 1, page.cols + 1, CV_64FC4);
        firstRow = 0;
    }
    const int width = page.cols * 4;
    m_rowSums.resize(static_cast<std::size_t>(width));
    m_rowSquares.resize(static_cast<std::size_t>(width));
    for (int y = std::max(firstRow, 0); y < page.rows; ++y) {
        const uchar* in = page.ptr<uchar>(y);
        double running[4] = {0, 0, 0, 0}, runningSquares[4] = {0, 0, 0, 0};
        for (int j = 0; j < width; j += 4) {
            for (int c = 0; c < 4; ++c) {
                const double v = in[j + c];
                running[c] += v;
                runningSquares[c] += v * v;
                m_rowSums[static_cast<std::size_t>(j + c)] = running[c];
                m_rowSquares[static_cast<std::size_t>(j + c)] = runningSquares[c];
            }
        }
        AddRows(m_sums.ptr<double>(y) + 4, m_rowSums.data(), m_sums.ptr<double>(y + 1) + 4, width);
        AddRows(m_squareSums.ptr<double>(y) + 4, m_rowSquares.data(), m_squareSums.ptr<double>(y + 1) + 4,
                width);
    }
}

bool PagePictureSearch::Direct(const cv::Mat& page, const cv::Mat& picture, cv::Mat& result) {
    if (!m_usable || !SamePixels(page, m_page) || picture.type() != CV_8UC4 || picture.empty() ||
        picture.rows > page.rows || picture.cols > page.cols || !MatchTemplateScores(picture, result)) {
        cv::matchTemplate(page, picture, result, cv::TM_CCOEFF_NORMED);
    }
    ++m_direct;
    ++g_directSearches;
    return true;
}

bool PagePictureSearch::MatchTemplateScores(const cv::Mat& picture, cv::Mat& result) {
    // Its steps are those of OpenCV 4.6.0's matchTemplate; another version's own call decides.
    if (!kOpenCvCopies)
        return false;
    if (m_pending)
        ApplyPendingChange();
    // matchTemplate's own steps for 8-bit RGBA without an accelerator: a float correlation by
    // transforms, channel by channel, then the normalisation from the integral images. Done with
    // the same calls in the same order, it gives the same floats; the transforms of the page (per
    // state) and of each picture turn are kept.
    const cv::Size corr(m_page.cols - picture.cols + 1, m_page.rows - picture.rows + 1);
    const double blockScale = 4.5;
    const int minBlockSize = 256;
    cv::Size block(cvRound(picture.cols * blockScale), cvRound(picture.rows * blockScale));
    block.width = std::min(std::max(block.width, minBlockSize - picture.cols + 1), corr.width);
    block.height = std::min(std::max(block.height, minBlockSize - picture.rows + 1), corr.height);
    const cv::Size dftSize(std::max(cv::getOptimalDFTSize(block.width + picture.cols - 1), 2),
                           cv::getOptimalDFTSize(block.height + picture.rows - 1));
    block.width = std::min(dftSize.width - picture.cols + 1, corr.width);
    block.height = std::min(dftSize.height - picture.rows + 1, corr.height);
    // Only the one-block layout (any page up to the transform size) is done here.
    if (block != corr)
        return false;
    Picture& prepared = Prepare(picture);
    if (prepared.flat)
        return false;
    if (prepared.floatSpectra.empty() || prepared.floatDftSize != dftSize) {
        prepared.floatSpectra.clear();
        prepared.floatDftSize = dftSize;
        FloatChannelSpectra(picture, dftSize, picture.rows, prepared.floatSpectra);
    }
    if (m_floatPageSpectra.empty() || m_floatDftSize != dftSize) {
        m_floatPageSpectra.clear();
        m_floatDftSize = dftSize;
        FloatChannelSpectra(m_page, dftSize, block.height + picture.rows - 1, m_floatPageSpectra);
    }
    const cv::Ptr<cv::hal::DFT2D> inverse =
        cv::hal::DFT2D::create(dftSize.width, dftSize.height, CV_32F, 1, 1,
                               CV_HAL_DFT_IS_INPLACE | CV_HAL_DFT_INVERSE | CV_HAL_DFT_SCALE, block.height);
    result.create(corr, CV_32F);
    cv::Mat product;
    for (int c = 0; c < 4; ++c) {
        cv::mulSpectrums(m_floatPageSpectra[static_cast<std::size_t>(c)],
                         prepared.floatSpectra[static_cast<std::size_t>(c)], product, 0, true);
        inverse->apply(product.data, static_cast<int>(product.step), product.data,
                       static_cast<int>(product.step));
        const cv::Mat correlation = product(cv::Rect(0, 0, corr.width, corr.height));
        if (c == 0)
            correlation.copyTo(result);
        else
            cv::add(correlation, result, result);
    }

    // The normalisation, as matchTemplate writes it, from the very integral images it takes.
    if (m_integralsFrom < m_page.rows)
        UpdateIntegrals(m_page, m_integralsFrom);
    m_integralsFrom = m_page.rows;
    const double invArea = 1.0 / (static_cast<double>(picture.rows) * picture.cols);
    const double templNorm = prepared.norm;
    const double* p0 = m_sums.ptr<double>(0);
    const double* p1 = p0 + picture.cols * 4;
    const double* p2 = m_sums.ptr<double>(picture.rows);
    const double* p3 = p2 + picture.cols * 4;
    const double* q0 = m_squareSums.ptr<double>(0);
    const double* q1 = q0 + picture.cols * 4;
    const double* q2 = m_squareSums.ptr<double>(picture.rows);
    const double* q3 = q2 + picture.cols * 4;
    const int sumStep = static_cast<int>(m_sums.step / sizeof(double));
    const int squareStep = static_cast<int>(m_squareSums.step / sizeof(double));
    for (int i = 0; i < result.rows; ++i) {
        float* row = result.ptr<float>(i);
        int idx = i * sumStep;
        int idx2 = i * squareStep;
        for (int j = 0; j < result.cols; ++j, idx += 4, idx2 += 4) {
            double num = row[j], t;
            double wndMean2 = 0, wndSum2 = 0;
            for (int k = 0; k < 4; ++k) {
                t = p0[idx + k] - p1[idx + k] - p2[idx + k] + p3[idx + k];
                wndMean2 += t * t;
                num -= t * prepared.mean[k];
            }
            wndMean2 *= invArea;
            for (int k = 0; k < 4; ++k) {
                t = q0[idx2 + k] - q1[idx2 + k] - q2[idx2 + k] + q3[idx2 + k];
                wndSum2 += t;
            }
            const double diff2 = std::max(wndSum2 - wndMean2, 0.0);
            if (diff2 <= std::min(0.5, 10 * FLT_EPSILON * wndSum2))
                t = 0;
            else
                t = std::sqrt(diff2) * templNorm;
            if (std::fabs(num) < t)
                num /= t;
            else if (std::fabs(num) < t * 1.125)
                num = num > 0 ? 1 : -1;
            else
                num = 0;
            row[j] = static_cast<float>(num);
        }
    }
    return true;
}

bool PagePictureSearch::Search(const cv::Mat& page, const cv::Mat& picture, float threshold,
                               cv::Mat& result) {
    if (!m_usable || page.size() != m_page.size() || page.type() != CV_8UC4 || picture.type() != CV_8UC4 ||
        page.rows > kMaxSearchedRows || page.total() > kMaxSearchedPixels || picture.empty() ||
        picture.rows > page.rows || picture.cols > page.cols || !(threshold > 0.0f) || !(threshold < 1.0f)) {
        return Direct(page, picture, result);
    }
    // Any other page than the one of SetPage with the reported changes starts afresh.
    if (!SamePixels(page, m_pending ? m_pendingPage : m_page))
        SetPage(page);
    else if (m_pending)
        ApplyPendingChange();
    const Picture& prepared = Prepare(picture);
    if (prepared.flat || prepared.channels.empty())
        return Direct(page, picture, result);
    const int rows = page.rows - picture.rows + 1;
    const int cols = page.cols - picture.cols + 1;

    // The numerator of every score on the page as it was given: the correlation of the page with
    // the zero-mean picture, summed over the picture's varying channels.
    m_channelSpectra.clear();
    for (const int c : prepared.channels) {
        if (!m_pageSpectrumReady[c])
            PrepareChannel(c);
        m_channelSpectra.push_back(&m_pageSpectra[static_cast<std::size_t>(c)]);
    }
    InverseOfConjugateProducts(m_channelSpectra, prepared.spectra, m_dft, m_correlation, rows);

    // How far matchTemplate's numerator may be from ours (see kFloatErrorScale), plus the rounding
    // of its double arithmetic after the transform.
    double scale = 0.0;
    for (int c = 0; c < 4; ++c) scale += m_channelNorms[c] * prepared.rawNorms[c];
    const double margin = kFloatErrorScale * FLT_EPSILON * scale + 1e-9 * scale + 1.0;

    // Each cell decided against the threshold with that margin round the numerator. Cells below
    // it get 0, which is what thresholding makes of them anyway.
    const cv::Mat& squaredNorms = SquaredWindowNorms(picture.size());
    const double above = static_cast<double>(threshold) + 1e-6;
    const double below = static_cast<double>(threshold) - 1e-6;
    result.create(rows, cols, CV_32F);
    for (int y = 0; y < rows; ++y) {
        const double* numerators = m_correlation.ptr<double>(y);
        const double* norms = squaredNorms.ptr<double>(y);
        float* out = result.ptr<float>(y);
        // Most rows hold no cell anywhere near the threshold: one vector pass tells.
        if (!AnyCellNearOrAbove(numerators, norms, prepared.norm, margin, below, cols)) {
            std::fill(out, out + cols, 0.0f);
            continue;
        }
        for (int x = 0; x < cols; ++x) {
            out[x] = 0.0f;
            // A flat window scores 0 in matchTemplate, whatever its rounding.
            if (norms[x] < 0.0)
                continue;
            const double t = std::sqrt(norms[x]) * prepared.norm;
            const double num = numerators[x];
            if (num + margin < below * t)
                continue;
            const double low = num - margin;
            const double clampLimit = 1.125 * t;
            if (low > clampLimit * (1 + 1e-9))
                continue;  // matchTemplate gives such a window 0
            if (low > above * t && num + margin < clampLimit * (1 - 1e-9)) {
                out[x] = static_cast<float>(std::min(1.0, num / t));
                continue;
            }
            // So near the threshold that matchTemplate's rounding decides.
            return Direct(page, picture, result);
        }
    }
    ++m_decided;
    ++g_decidedSearches;
    return false;
}

}  // namespace Orvo::OpenCV
