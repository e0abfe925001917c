#pragma once

#include <opencv2/core.hpp>

#include <map>
#include <vector>

namespace Orvo::OpenCV {

// The spectrum of a real image: the frequencies 0 .. cols / 2 along the rows (the others follow by
// symmetry) at every frequency down the columns, as planar complex values re[k * width + l],
// im[...], width = cols / 2 + 1.
struct RealSpectrum {
    int rows = 0;  // of the image
    int cols = 0;
    int width = 0;
    std::vector<double> re;
    std::vector<double> im;

    bool empty() const { return rows == 0; }
    // Shaped for images of `size` (the values are left unset when the shape is kept).
    void Create(cv::Size size);
};

// The transforms of the picture search: 2-D discrete Fourier transforms of real CV_64F images,
//     Forward(src, spectrum, n)  ~  cv::dft(src, full, cv::DFT_COMPLEX_OUTPUT, n), the spectrum
//                                   holding columns 0 .. cols / 2 of `full`
//     Inverse(spectrum, dst, n)  ~  cv::idft(full, dst, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, n)
// equal up to rounding (within about 1e-15 of the values' norm; OpenCV's own results differ from
// exact arithmetic by as much). Images whose sides are powers of two from 4 up are transformed
// here, the butterflies of many rows or columns in one vector loop, about twice as fast as cv::dft
// at 256 x 256 (the whole page check takes 2.2x as long with cv::dft in its place); other sizes go
// through cv::dft itself. It is a transform of its own, not a copy of OpenCV's: its loops are plain
// C++, which GCC on x86-64 Linux also builds for AVX2 (book/vector_loop.h) and every other compiler
// and platform builds as they are.
//
// Forward: only the first `nonzeroRows` rows of src are read (the rest are taken as zero; 0 or
// less: all rows). Inverse: only the first `outputRows` rows of dst are written (0 or less: all).
// The buffers are kept from call to call: one instance per thread.
class RealDft {
  public:
    void Forward(const cv::Mat& src, RealSpectrum& dst, int nonzeroRows = 0);
    void Inverse(const RealSpectrum& src, cv::Mat& dst, int outputRows = 0);

    // The inverse of a spectrum written row by row where the transform wants it, without a copy:
    // StartInverse(size of the image), then each row k of the spectrum (frequencies 0 .. cols / 2)
    // written to InverseRow(k), then FinishInverse(dst, outputRows) as Inverse.
    struct SpectrumRow {
        double* re;
        double* im;
    };
    void StartInverse(cv::Size size);
    SpectrumRow InverseRow(int k);
    void FinishInverse(cv::Mat& dst, int outputRows = 0);

    // True when images of `size` are transformed here rather than by cv::dft.
    static bool Handles(cv::Size size);

  private:
    struct Table {
        int n = 0;
        std::vector<double> cosines;  // cos(2 pi k / n), k < n / 2
        std::vector<double> sines;    // sin(2 pi k / n)
        std::vector<int> reversed;    // k with its log2(n) bits in reverse order, k < n
    };
    // The table of length n.
    const Table& TableFor(int n);
    // In-place transform of length n down each of `width` columns of the planar complex rows
    // re[row * stride + column], im[...], whose rows are in bit-reversed order (row r holds entry
    // table.reversed[r]); the result is in natural order. Inverse: unscaled. `done`: the length of
    // the transforms already made in each block of that many rows (1, or a power of 4), whose
    // stages are skipped.
    static void TransformColumns(const Table& table, double* re, double* im, int width, int stride,
                                 bool inverse, int done = 1);

    std::map<int, Table> m_tables;
    // The row transforms (one transposed pair of rows per column), the column transforms, and the
    // full spectra that cv::dft takes and gives for other sizes.
    std::vector<double> m_rowRe, m_rowIm, m_columnRe, m_columnIm;
    // The inverse under way: the image size and where each spectrum row goes (none: in order).
    cv::Size m_inverseSize;
    const std::vector<int>* m_inverseOrder = nullptr;
    cv::Mat m_full;
};

}  // namespace Orvo::OpenCV
