#pragma once

#include "recognition/contour_data.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// The outlines of the non-zero pixels of an 8-bit image, exactly as
// cv::findContours(image, contours, RETR_LIST, CHAIN_APPROX_SIMPLE) gives them: the same
// contours, each with the same points in the same order, in the same list order (the order
// matters to the recognizers' tie rules). The border following is the one OpenCV uses (each outer
// and each hole border traced once from where a row scan meets it, its pixels marked as it goes,
// corner points kept where the direction changes); OpenCV lists the contours last-found first.
// It follows OpenCV 4.6.0's contours.cpp (Apache License 2.0) and keeps its buffers from frame to
// frame; it pays for itself on the colouring page's many outlines, where the button recogniser's
// whole frame takes about a fifth less time than with findContours. Built against any other
// OpenCV version (recognition/opencv_copies.h), TraceAndMeasure calls cv::findContours instead.
// One instance per thread.
class ContourTracer {
  public:
    // Traces `image` (CV_8UC1, any values; non-zero counts as set). Replaces the previous result.
    void Trace(const cv::Mat& image);

    // Number of contours found.
    std::size_t size() const { return m_spans.size(); }
    // Points of contour `index` in the list order of findContours.
    const cv::Point* begin(std::size_t index) const;
    const cv::Point* end(std::size_t index) const;

    // Traces `image` and measures every contour into `out` (the list of
    // RecognizerBaseClass::CalculateContourData, in its order), reusing the point buffers that
    // `out` and `spare` hold: buffers that a frame does not need wait in `spare` for a later one.
    void TraceAndMeasure(const cv::Mat& image, std::vector<ContourData>& out,
                         std::vector<std::vector<cv::Point>>& spare);

  private:
    struct Span {
        std::size_t first;
        std::size_t count;
    };
    void Follow(std::int8_t* start, cv::Point origin, bool hole);

    // The image with a one-pixel frame of zeros, 0 or 1 inside, then marked while tracing.
    std::vector<std::int8_t> m_marks;
    cv::Size m_size{-1, -1};
    int m_stride = 0;
    // Every contour's points, in the order found, and where each contour's points are.
    std::vector<cv::Point> m_points;
    std::vector<Span> m_spans;
};

}  // namespace Orvo::OpenCV
