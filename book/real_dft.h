#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// The transforms of the picture search: 2-D discrete Fourier transforms of real CV_64F images in
// OpenCV's packed (CCS) layout,
//     Forward(src, dst, n)  ~  cv::dft(src, dst, 0, n)
//     Inverse(src, dst, n)  ~  cv::idft(src, dst, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, n)
// equal up to rounding (within about 1e-15 of the values' norm; OpenCV's own results differ from
// exact arithmetic by as much). Images whose sides are powers of two from 4 up are transformed
// here, with the butterflies of many rows or columns in one vector loop, about four times faster
// than cv::dft at 256 x 256; other sizes go to cv::dft itself.
//
// Forward: only the first `nonzeroRows` rows of src are read (the rest are taken as zero; 0 or
// less: all rows). Inverse: only the first `outputRows` rows of dst are written (0 or less: all).
// The buffers are kept from call to call: one instance per thread.
class RealDft {
  public:
    void Forward(const cv::Mat& src, cv::Mat& dst, int nonzeroRows = 0);
    void Inverse(const cv::Mat& src, cv::Mat& dst, int outputRows = 0);

    // True when images of `size` are transformed here rather than by cv::dft.
    static bool Handles(cv::Size size);

  private:
    struct Table {
        int n = 0;
        std::vector<double> cosines;  // cos(2 pi k / n), k < n / 2
        std::vector<double> sines;    // sin(2 pi k / n)
        std::vector<int> reversed;    // k with its log2(n) bits in reverse order, k < n
    };
    // The table of length n (two are kept: a transform's row and column lengths).
    const Table& TableFor(int n);
    // In-place transform of length n down each of `width` columns of the planar complex rows
    // re[row * stride + column], im[...], whose rows are in bit-reversed order (row r holds entry
    // table.reversed[r]); the result is in natural order. Inverse: unscaled.
    static void TransformColumns(const Table& table, double* re, double* im, int width, int stride,
                                 bool inverse);

    Table m_tables[2];
    int m_nextTable = 0;
    // The row transforms (one transposed pair of rows per column) and the column transforms.
    std::vector<double> m_rowRe, m_rowIm, m_columnRe, m_columnIm;
};

}  // namespace Orvo::OpenCV
