#pragma once

#include "platform/math_types.h"

#include <opencv2/core.hpp>

#include <vector>

namespace Orvo::OpenCV {

// Small, stateless image and geometry helpers that the recognizers share. Every function is safe
// to call from any thread; none keeps state.
class Utilities {
  public:
    // A size x size CV_8UC1 matrix of zeros with ones at every row and column in
    // padding + 1 ... size - padding - 1. Multiplied into a 0/255 square it clears the border.
    // All zeros when that band is empty (also for a negative size, which gives an empty matrix).
    static cv::Mat GenerateMask(int size, int padding);

    // Writes into destMat (CV_8UC1, 255 in range, 0 elsewhere) the pixels of an 8-bit HSV image
    // (hue 0-180) whose colour lies between minColorRange and maxColorRange (x = hue, y = saturation,
    // z = value). A maximum hue above 180 wraps past red: hues from min.x to 180 and from 0 to
    // max.x - 180 both count. tempMat is scratch for the wrapped case and untouched otherwise.
    static void MatInRange(const cv::Mat& sourceMat, platform::Vec3 minColorRange,
                           platform::Vec3 maxColorRange, cv::Mat& destMat, cv::Mat& tempMat);

    // The vector from a to b, each difference computed in double and stored as float.
    static cv::Point2f PointToVector2(cv::Point2d a, cv::Point2d b);

    // The turning angle at b when walking a -> b -> c, in degrees 0..180 (0 on a straight line,
    // 90 at a square's corner, 180 for a reversal). 0 when an edge has zero length.
    static float Angle(cv::Point2d a, cv::Point2d b, cv::Point2d c);

    // Longer over shorter side of the minimum-area rectangle of cp; infinity when degenerate
    // (and for an empty contour).
    static float GetAspectRatio(const std::vector<cv::Point2f>& cp);
    // The same ratio of a rectangle already found.
    static float AspectRatioOfRectangle(const cv::RotatedRect& rectangle);

    // Euclidean distance in float.
    static float Distance(cv::Point2d a, cv::Point2d b);

    // Centre of rect: (top-left + bottom-right) / 2, bottom-right being (x + width, y + height).
    static cv::Point2d GetCenterPoint(const cv::Rect& rect);

    // Straightens the quadrilateral approxPt of sourceMat into a size x size destMat
    // (cv::getPerspectiveTransform, then cv::warpPerspective with linear interpolation and a black
    // border, into a picture of its own even when destMat shares sourceMat's pixels). The first
    // point lands on the square's top-left corner; a negative orientation (the sign of the
    // contour's oriented area) walks the destination the other way round so that the square is
    // never mirrored. Returns false, logs one line and leaves destMat alone unless approxPt has
    // exactly 4 points, size is positive and sourceMat is not empty.
    static bool PerspectiveToSquareMat(const cv::Mat& sourceMat, cv::Mat& destMat,
                                       const std::vector<cv::Point>& approxPt, int size, float orientation);
};

}  // namespace Orvo::OpenCV
