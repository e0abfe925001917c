#pragma once

#include <opencv2/core.hpp>

namespace Orvo::OpenCV {

// cv::GaussianBlur(src, dst, Size(0, 0), sigma) with its default border, pixel for pixel, but a few
// times faster for the large sigma of the page filter. For 8-bit images OpenCV rounds the Gaussian
// to a kernel of 8-bit fixed-point weights (summing to exactly 1) and filters in exact integer
// arithmetic, rounding once at the end; the same integer sums computed in another order give the
// same pixels. Anything else (other depths, a submatrix, an image smaller than the kernel, or an
// OpenCV whose kernel turns out different on a probe image) goes to cv::GaussianBlur itself. The
// kernel and the rounding follow OpenCV 4.6.0's bit-exact 8-bit Gaussian (Apache License 2.0);
// built against any other OpenCV version the blur is cv::GaussianBlur's own.
// `dst` may be `src`. Any thread.
void PageBlur(const cv::Mat& src, cv::Mat& dst, double sigma);

// Whether PageBlur filters 8-bit images with this sigma itself: its kernel gave OpenCV's pixels
// on the probe image.
bool PageBlurFiltersItself(double sigma);

}  // namespace Orvo::OpenCV
