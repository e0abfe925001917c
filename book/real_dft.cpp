#include "book/real_dft.h"
#include "book/vector_loop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvo::OpenCV {

namespace {

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// One butterfly down `width` columns: (a, b) <- (a + w b, a - w b).
TILEBOOK_VECTOR_LOOP void Butterfly(double* __restrict ar, double* __restrict ai, double* __restrict br,
                                    double* __restrict bi, double wr, double wi, int width) {
    for (int j = 0; j < width; ++j) {
        const double tr = wr * br[j] - wi * bi[j];
        const double ti = wr * bi[j] + wi * br[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

// The same with w = 1.
TILEBOOK_VECTOR_LOOP void PlainButterfly(double* __restrict ar, double* __restrict ai, double* __restrict br,
                                         double* __restrict bi, int width) {
    for (int j = 0; j < width; ++j) {
        const double tr = br[j];
        const double ti = bi[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

// Two radix-2 stages in one pass down `width` columns (a radix-4 butterfly), on the rows a,
// b = a + h, c = a + 2h and d = a + 3h of a block of 4h rows at offset k < h, whose quarters hold
// four transforms of length h: with w = W^k of the block's length, b, c and d are turned by w^2, w
// and w^3, and the four-point transform of (a, b, c, d) follows (its quarter turn -i forward, +i
// inverse). Three twiddle products where two radix-2 stages take four.
template <bool kInverse>
TILEBOOK_VECTOR_LOOP void RadixFourButterfly(double* __restrict ar, double* __restrict ai,
                                             double* __restrict br, double* __restrict bi,
                                             double* __restrict cr, double* __restrict ci,
                                             double* __restrict dr, double* __restrict di, double w1r,
                                             double w1i, double w2r, double w2i, double w3r, double w3i,
                                             int width) {
    for (int j = 0; j < width; ++j) {
        const double tbr = w1r * br[j] - w1i * bi[j];
        const double tbi = w1r * bi[j] + w1i * br[j];
        const double tcr = w2r * cr[j] - w2i * ci[j];
        const double tci = w2r * ci[j] + w2i * cr[j];
        const double tdr = w3r * dr[j] - w3i * di[j];
        const double tdi = w3r * di[j] + w3i * dr[j];
        const double s0r = ar[j] + tbr, s0i = ai[j] + tbi;
        const double s1r = ar[j] - tbr, s1i = ai[j] - tbi;
        const double s2r = tcr + tdr, s2i = tci + tdi;
        const double s3r = tcr - tdr, s3i = tci - tdi;
        ar[j] = s0r + s2r;
        ai[j] = s0i + s2i;
        cr[j] = s0r - s2r;
        ci[j] = s0i - s2i;
        if constexpr (kInverse) {
            br[j] = s1r - s3i;
            bi[j] = s1i + s3r;
            dr[j] = s1r + s3i;
            di[j] = s1i - s3r;
        } else {
            br[j] = s1r + s3i;
            bi[j] = s1i - s3r;
            dr[j] = s1r - s3i;
            di[j] = s1i + s3r;
        }
    }
}

// body(i0, i1, j0, j1) over the tiles [i0, i1) x [j0, j1) of rows x cols, 8 x 8: the loops that
// move values between rows and columns then touch few cache lines at a time. Each body runs its
// own tight loops over the tile.
template <typename Body>
void ForTiles(int rows, int cols, Body&& body) {
    constexpr int kTile = 8;
    for (int i0 = 0; i0 < rows; i0 += kTile) {
        const int iEnd = std::min(rows, i0 + kTile);
        for (int j0 = 0; j0 < cols; j0 += kTile) body(i0, iEnd, j0, std::min(cols, j0 + kTile));
    }
}

// The row length of a buffer whose rows hold `width` values: a power of two (times 8 bytes) would
// put the rows that a transform's stages and the transposes touch together into the same cache
// sets, which evicts them from one another.
int Stride(int width) {
    return width % 8 == 0 ? width + 8 : width;
}

}  // namespace

bool RealDft::Handles(cv::Size size) {
    return IsPowerOfTwo(size.width) && IsPowerOfTwo(size.height) && size.width >= 4 && size.height >= 4;
}

const RealDft::Table& RealDft::TableFor(int n) {
    // Kept by length, never replaced: a transform holds the tables of its two lengths while it
    // works, and the lengths are powers of two, so there are few.
    if (auto found = m_tables.find(n); found != m_tables.end())
        return found->second;
    Table& table = m_tables[n];
    table.n = n;
    table.cosines.resize(static_cast<std::size_t>(n / 2));
    table.sines.resize(static_cast<std::size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k) {
        const double angle = 2.0 * CV_PI * k / n;
        table.cosines[static_cast<std::size_t>(k)] = std::cos(angle);
        table.sines[static_cast<std::size_t>(k)] = std::sin(angle);
    }
    table.reversed.resize(static_cast<std::size_t>(n));
    for (int i = 0, j = 0; i < n; ++i) {
        table.reversed[static_cast<std::size_t>(i)] = j;
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
    }
    return table;
}

void RealDft::TransformColumns(const Table& table, double* re, double* im, int width, int stride,
                               bool inverse, int done) {
    const int n = table.n;
    const std::vector<double>& cosines = table.cosines;
    const std::vector<double>& sines = table.sines;
    const double sign = inverse ? 1.0 : -1.0;
    // Strips of columns, each transformed through every stage while it stays in the cache (a
    // whole 256 x 129 transform does not fit in a core's second-level cache).
    constexpr int kStrip = 64;
    for (int first = 0; first < width; first += kStrip) {
        const int strip = std::min(kStrip, width - first);
        double* const stripRe = re + first;
        double* const stripIm = im + first;
        const auto row = [&](double* plane, int index) {
            return plane + static_cast<std::ptrdiff_t>(index) * stride;
        };
        // Two stages at a time while at least two remain, then a single one if one is left.
        int half = done;
        for (; 4 * half <= n; half *= 4) {
            const int step1 = n / (2 * half);  // twiddle steps of the two stages
            const int step2 = n / (4 * half);
            for (int start = 0; start < n; start += 4 * half) {
                for (int k = 0; k < half; ++k) {
                    const int a = start + k;
                    // w = W^(k step2) and its square and cube (W^m = -W^(m - n/2) past the table).
                    const auto t1 = static_cast<std::size_t>(k * step1);
                    const auto t2 = static_cast<std::size_t>(k * step2);
                    auto t3 = static_cast<std::size_t>(3 * k * step2);
                    double w3r = 1.0, w3i = 0.0;
                    if (t3 >= static_cast<std::size_t>(n / 2)) {
                        t3 -= static_cast<std::size_t>(n / 2);
                        w3r = -cosines[t3];
                        w3i = -sign * sines[t3];
                    } else {
                        w3r = cosines[t3];
                        w3i = sign * sines[t3];
                    }
                    const auto butterfly = inverse ? RadixFourButterfly<true> : RadixFourButterfly<false>;
                    butterfly(row(stripRe, a), row(stripIm, a), row(stripRe, a + half),
                              row(stripIm, a + half), row(stripRe, a + 2 * half), row(stripIm, a + 2 * half),
                              row(stripRe, a + 3 * half), row(stripIm, a + 3 * half), cosines[t1],
                              sign * sines[t1], cosines[t2], sign * sines[t2], w3r, w3i, strip);
                }
            }
        }
        for (; half < n; half *= 2) {
            const int step = n / (2 * half);
            for (int start = 0; start < n; start += 2 * half) {
                for (int k = 0; k < half; ++k) {
                    const int a = start + k;
                    const int b = a + half;
                    if (k == 0) {
                        PlainButterfly(row(stripRe, a), row(stripIm, a), row(stripRe, b), row(stripIm, b),
                                       strip);
                    } else {
                        const auto t = static_cast<std::size_t>(k * step);
                        Butterfly(row(stripRe, a), row(stripIm, a), row(stripRe, b), row(stripIm, b),
                                  cosines[t], sign * sines[t], strip);
                    }
                }
            }
        }
    }
}

void RealSpectrum::Create(cv::Size size) {
    if (rows == size.height && cols == size.width)
        return;
    rows = size.height;
    cols = size.width;
    width = cols / 2 + 1;
    re.assign(static_cast<std::size_t>(rows) * width, 0.0);
    im.assign(static_cast<std::size_t>(rows) * width, 0.0);
}

void RealDft::Forward(const cv::Mat& src, RealSpectrum& dst, int nonzeroRows) {
    CV_Assert(src.type() == CV_64FC1);
    const int rows = src.rows;
    const int cols = src.cols;
    dst.Create(src.size());
    const int spectrumWidth = dst.width;
    if (!Handles(src.size())) {
        cv::dft(src, m_full, cv::DFT_COMPLEX_OUTPUT, nonzeroRows);
        for (int k = 0; k < rows; ++k) {
            const double* in = m_full.ptr<double>(k);
            for (int l = 0; l < spectrumWidth; ++l) {
                dst.re[static_cast<std::size_t>(k) * spectrumWidth + l] = in[2 * l];
                dst.im[static_cast<std::size_t>(k) * spectrumWidth + l] = in[2 * l + 1];
            }
        }
        return;
    }
    const int used = nonzeroRows > 0 ? std::min(nonzeroRows, rows) : rows;
    const int half = cols / 2;

    // The rows' transforms, two rows at a time as one complex row (y0 + i y1), the rows laid
    // down the columns of a buffer so that one loop does them all. (Each value goes straight to
    // its bit-reversed row.)
    const Table& rowTable = TableFor(cols);
    const Table& columnTable = TableFor(rows);
    const int pairs = (used + 1) / 2;
    const int rowStride = Stride(pairs);
    m_rowRe.resize(static_cast<std::size_t>(cols) * rowStride);
    m_rowIm.resize(static_cast<std::size_t>(cols) * rowStride);
    // Rows 2p and 2p + 1 of each pair (none past `used`: an odd last pair takes zeros).
    const int fullPairs = used / 2;
    ForTiles(pairs, cols, [&](int p0, int p1, int x0, int x1) {
        // Along the source rows (their length is a power of two: read down a column, the rows
        // of a tile would crowd into the same cache sets), out to the padded rows of the buffer.
        const int* const reversed = rowTable.reversed.data();
        for (int p = p0; p < p1; ++p) {
            const double* const even = src.ptr<double>(2 * p);
            if (p < fullPairs) {
                const double* const odd = src.ptr<double>(2 * p + 1);
                for (int x = x0; x < x1; ++x) {
                    const std::size_t at = static_cast<std::size_t>(reversed[x]) * rowStride + p;
                    m_rowRe[at] = even[x];
                    m_rowIm[at] = odd[x];
                }
            } else {
                for (int x = x0; x < x1; ++x) {
                    const std::size_t at = static_cast<std::size_t>(reversed[x]) * rowStride + p;
                    m_rowRe[at] = even[x];
                    m_rowIm[at] = 0.0;
                }
            }
        }
    });
    TransformColumns(rowTable, m_rowRe.data(), m_rowIm.data(), pairs, rowStride, false);

    // Each pair's two spectra (frequencies 0 .. cols / 2), from Z[l] and conj(Z[cols - l]):
    // X0 = (Z[l] + conj Z[m]) / 2, X1 = (Z[l] - conj Z[m]) / 2i, each row in its bit-reversed
    // row for the transforms down the columns, which then give the spectrum in place; rows from
    // `used` on are zero.
    double* const re = dst.re.data();
    double* const im = dst.im.data();
    // With rows only in the first rows / 4^s, the first 2s stages down the columns have nothing to
    // add: each block of 4^s rows (in bit-reversed order) holds at most one value, in its first
    // row, and those stages turn it into 4^s copies of itself. The blocks are filled so instead.
    int done = 1;
    while (done * 4 <= rows && used <= rows / (done * 4)) done *= 4;
    for (int block = 0; block < rows; block += done) {
        if (columnTable.reversed[static_cast<std::size_t>(block)] < used)
            continue;
        std::fill(re + static_cast<std::size_t>(block) * spectrumWidth,
                  re + static_cast<std::size_t>(block + done) * spectrumWidth, 0.0);
        std::fill(im + static_cast<std::size_t>(block) * spectrumWidth,
                  im + static_cast<std::size_t>(block + done) * spectrumWidth, 0.0);
    }
    ForTiles(pairs, half + 1, [&](int p0, int p1, int l0, int l1) {
        for (int p = p0; p < p1; ++p) {
            const std::size_t y0 =
                static_cast<std::size_t>(columnTable.reversed[static_cast<std::size_t>(2 * p)]) *
                spectrumWidth;
            double* const re0 = re + y0;
            double* const im0 = im + y0;
            const double* const zRe = m_rowRe.data() + p;
            const double* const zIm = m_rowIm.data() + p;
            if (2 * p + 1 >= used) {
                for (int l = l0; l < l1; ++l) {
                    const std::size_t z = static_cast<std::size_t>(l) * rowStride;
                    const std::size_t m = static_cast<std::size_t>((cols - l) & (cols - 1)) * rowStride;
                    re0[l] = 0.5 * (zRe[z] + zRe[m]);
                    im0[l] = 0.5 * (zIm[z] - zIm[m]);
                }
                continue;
            }
            const std::size_t y1 =
                static_cast<std::size_t>(columnTable.reversed[static_cast<std::size_t>(2 * p + 1)]) *
                spectrumWidth;
            double* const re1 = re + y1;
            double* const im1 = im + y1;
            for (int l = l0; l < l1; ++l) {
                const std::size_t z = static_cast<std::size_t>(l) * rowStride;
                const std::size_t m = static_cast<std::size_t>((cols - l) & (cols - 1)) * rowStride;
                re0[l] = 0.5 * (zRe[z] + zRe[m]);
                im0[l] = 0.5 * (zIm[z] - zIm[m]);
                re1[l] = 0.5 * (zIm[z] + zIm[m]);
                im1[l] = -0.5 * (zRe[z] - zRe[m]);
            }
        }
    });
    if (done > 1) {
        for (int block = 0; block < rows; block += done) {
            if (columnTable.reversed[static_cast<std::size_t>(block)] >= used)
                continue;
            const std::size_t from = static_cast<std::size_t>(block) * spectrumWidth;
            for (int copy = 1; copy < done; ++copy) {
                const std::size_t to = from + static_cast<std::size_t>(copy) * spectrumWidth;
                std::copy_n(re + from, spectrumWidth, re + to);
                std::copy_n(im + from, spectrumWidth, im + to);
            }
        }
    }
    TransformColumns(columnTable, re, im, spectrumWidth, spectrumWidth, false, done);
}

void RealDft::Inverse(const RealSpectrum& src, cv::Mat& dst, int outputRows) {
    StartInverse(cv::Size(src.cols, src.rows));
    for (int k = 0; k < src.rows; ++k) {
        const SpectrumRow row = InverseRow(k);
        const std::size_t from = static_cast<std::size_t>(k) * src.width;
        std::copy_n(src.re.data() + from, src.width, row.re);
        std::copy_n(src.im.data() + from, src.width, row.im);
    }
    FinishInverse(dst, outputRows);
}

void RealDft::StartInverse(cv::Size size) {
    m_inverseSize = size;
    const std::size_t values = static_cast<std::size_t>(size.height) * (size.width / 2 + 1);
    m_columnRe.resize(values);
    m_columnIm.resize(values);
    // Transformed here, the rows go straight to their bit-reversed places for the transforms down
    // the columns; otherwise they stay in order.
    m_inverseOrder = Handles(size) ? &TableFor(size.height).reversed : nullptr;
}

RealDft::SpectrumRow RealDft::InverseRow(int k) {
    const int width = m_inverseSize.width / 2 + 1;
    const int at = m_inverseOrder ? (*m_inverseOrder)[static_cast<std::size_t>(k)] : k;
    const std::size_t start = static_cast<std::size_t>(at) * width;
    return {m_columnRe.data() + start, m_columnIm.data() + start};
}

void RealDft::FinishInverse(cv::Mat& dst, int outputRows) {
    const int rows = m_inverseSize.height;
    const int cols = m_inverseSize.width;
    const int spectrumWidth = cols / 2 + 1;
    const int half = cols / 2;
    if (!Handles(m_inverseSize)) {
        // The whole spectrum, the other half by symmetry: F[k][l] = conj F[-k][-l].
        m_full.create(rows, cols, CV_64FC2);
        for (int k = 0; k < rows; ++k) {
            double* out = m_full.ptr<double>(k);
            for (int l = 0; l < cols; ++l) {
                const bool direct = l < spectrumWidth;
                const std::size_t at =
                    direct ? static_cast<std::size_t>(k) * spectrumWidth + l
                           : static_cast<std::size_t>((rows - k) % rows) * spectrumWidth + (cols - l);
                out[2 * l] = m_columnRe[at];
                out[2 * l + 1] = direct ? m_columnIm[at] : -m_columnIm[at];
            }
        }
        cv::idft(m_full, dst, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, outputRows);
        return;
    }
    const int wanted = outputRows > 0 ? std::min(outputRows, rows) : rows;

    // The spectrum, each row frequency in its bit-reversed row, transformed back down the columns.
    const Table& rowTable = TableFor(cols);
    const Table& columnTable = TableFor(rows);
    TransformColumns(columnTable, m_columnRe.data(), m_columnIm.data(), spectrumWidth, spectrumWidth, true);

    // The rows' inverse transforms, two rows at a time: their spectra G0 + i G1 (extended to all
    // frequencies by symmetry) transform to y0 + i y1.
    const int pairs = (wanted + 1) / 2;
    const int rowStride = Stride(pairs);
    m_rowRe.resize(static_cast<std::size_t>(cols) * rowStride);
    m_rowIm.resize(static_cast<std::size_t>(cols) * rowStride);
    ForTiles(pairs, half + 1, [&](int p0, int p1, int l0, int l1) {
        for (int l = l0; l < l1; ++l) {
            const std::size_t at = static_cast<std::size_t>(rowTable.reversed[static_cast<std::size_t>(l)]) *
                                   static_cast<std::size_t>(rowStride);
            double* const outRe = m_rowRe.data() + at;
            double* const outIm = m_rowIm.data() + at;
            const double* const gRe = m_columnRe.data() + l;
            const double* const gIm = m_columnIm.data() + l;
            const std::size_t pairStep = 2 * static_cast<std::size_t>(spectrumWidth);
            if (l == 0 || l == half) {
                // The transforms of real rows are real at frequencies 0 and cols / 2.
                for (int p = p0; p < p1; ++p) {
                    const std::size_t first = static_cast<std::size_t>(p) * pairStep;
                    outRe[p] = gRe[first];
                    outIm[p] = gRe[first + spectrumWidth];
                }
                continue;
            }
            const std::size_t mirrored =
                static_cast<std::size_t>(rowTable.reversed[static_cast<std::size_t>(cols - l)]) *
                static_cast<std::size_t>(rowStride);
            double* const mirRe = m_rowRe.data() + mirrored;
            double* const mirIm = m_rowIm.data() + mirrored;
            for (int p = p0; p < p1; ++p) {
                const std::size_t first = static_cast<std::size_t>(p) * pairStep;
                const std::size_t second = first + spectrumWidth;  // rows is even: always a row
                const double g0r = gRe[first], g1r = gRe[second];
                const double g0i = gIm[first], g1i = gIm[second];
                outRe[p] = g0r - g1i;
                outIm[p] = g0i + g1r;
                mirRe[p] = g0r + g1i;
                mirIm[p] = g1r - g0i;
            }
        }
    });
    TransformColumns(rowTable, m_rowRe.data(), m_rowIm.data(), pairs, rowStride, true);

    dst.create(rows, cols, CV_64FC1);
    const double scale = 1.0 / (static_cast<double>(rows) * cols);
    ForTiles(pairs, cols, [&](int p0, int p1, int x0, int x1) {
        for (int p = p0; p < p1; ++p) {
            const double* const inRe = m_rowRe.data() + p;
            const double* const inIm = m_rowIm.data() + p;
            double* const out0 = dst.ptr<double>(2 * p);
            for (int x = x0; x < x1; ++x) out0[x] = inRe[static_cast<std::size_t>(x) * rowStride] * scale;
            if (2 * p + 1 < wanted) {
                double* const out1 = dst.ptr<double>(2 * p + 1);
                for (int x = x0; x < x1; ++x) out1[x] = inIm[static_cast<std::size_t>(x) * rowStride] * scale;
            }
        }
    });
}

}  // namespace Orvo::OpenCV
