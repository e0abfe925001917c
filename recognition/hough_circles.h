#pragma once

#include "recognition/shared_gradient_canny.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace Orvo::OpenCV {

// The settings of a gradient Hough circle search, named after what they do; each is the argument
// of cv::HoughCircles(image, circles, HOUGH_GRADIENT, dp, minDist, param1, param2, minRadius,
// maxRadius) given in the comment.
struct HoughCircleSettings {
    double resolutionDivisor = 1.0;       // dp: the centre accumulator has 1/dp of the image's resolution
    double minCentreDistance = 1.0;       // minDist: a circle this close to a stronger one is dropped
    double cannyThreshold = 100.0;        // param1: Canny's upper threshold (the lower one is half)
    double accumulatorThreshold = 100.0;  // param2: votes a centre and its radius both need
    int minRadius = 0;
    int maxRadius = 0;  // 0: the image's larger side; negative: centres only, radius 0
};

// Finds circles in an 8-bit grey image: the same circles, in the same order and with the same
// float values, as cv::HoughCircles with HOUGH_GRADIENT, a 3 x 3 Sobel aperture and no limit on
// their number (however many threads OpenCV would use; this search runs on the calling thread).
// It follows OpenCV 4.6.0's HoughCirclesGradient (hough.cpp, Apache License 2.0), and it pays for
// itself: the button recogniser's whole frame takes a fifth to a third less time than with
// cv::HoughCircles, which works out the gradients and edges again. Built against any other OpenCV
// version (recognition/opencv_copies.h), Find calls cv::HoughCircles and the two searches from
// gradients or edges refuse (return false), so that callers search the grey image. Its working
// buffers are kept from call to call. One instance per thread.
class HoughCircleSearch {
  public:
    // Writes the circles (x, y, radius), strongest first, to `circles`, which is emptied first.
    // Returns false, with `circles` empty, where cv::HoughCircles throws (an empty image, one that
    // is not CV_8UC1, a resolution divisor, centre distance, Canny or accumulator threshold that is
    // not positive) and for settings it cannot honour: a divisor above a million or not a number, a
    // distance that is not a number, a threshold that does not fit an int, a radius above 32767
    // (also the larger side of an image searched without a radius limit).
    [[nodiscard]] bool Find(const cv::Mat& grey, const HoughCircleSettings& settings,
                            std::vector<cv::Vec3f>& circles);

    // The same search from the grey image's 3 x 3 Sobel derivatives (CV_16SC1, replicated
    // borders, as SobelPair makes them), for a caller that has them already.
    [[nodiscard]] bool FindFromGradients(const cv::Mat& dx, const cv::Mat& dy,
                                         const HoughCircleSettings& settings,
                                         std::vector<cv::Vec3f>& circles);

    // The same search from the gradients and the edge image that the search would make of them:
    // `edges` (CV_8UC1, 0 or 255, the gradients' size) must be their Canny edges with the L1
    // gradient and EdgeThresholds(settings), for a caller that makes those edges together with
    // others of its own (SharedGradientCanny with two threshold pairs).
    [[nodiscard]] bool FindFromEdges(const cv::Mat& edges, const cv::Mat& dx, const cv::Mat& dy,
                                     const HoughCircleSettings& settings, std::vector<cv::Vec3f>& circles);

    // The Canny thresholds of the search: half the Canny threshold (rounded, integer division, at
    // least 1) and the Canny threshold rounded. Meaningful for settings that Find accepts.
    static SharedGradientCanny::Thresholds EdgeThresholds(const HoughCircleSettings& settings);

  private:
    struct Candidate {
        cv::Vec3f circle;
        int votes = 0;
    };

    // The search after the checks, on `edges` made from dx and dy.
    bool Search(const cv::Mat& edges, const cv::Mat& dx, const cv::Mat& dy,
                const HoughCircleSettings& settings, std::vector<cv::Vec3f>& circles);
    void Accumulate(const cv::Mat& edges, const cv::Mat& dx, const cv::Mat& dy, int minRadius, int maxRadius,
                    float inverseDivisor);
    void FindCentres(int accumulatorThreshold);
    void EstimateRadii(int accumulatorThreshold, int minRadius, int maxRadius, float divisor);
    // Squared distances from the centre to the edge points between the two radii, into m_distances.
    void GatherFromList(cv::Point2f centre, float minRadius2, float maxRadius2);
    void GatherFromMap(cv::Point2f centre, int maxRadius, float minRadius2, float maxRadius2);

    // The image being searched (its edges).
    int m_rows = 0;
    int m_cols = 0;

    cv::Mat m_dx;
    cv::Mat m_dy;
    cv::Mat m_edges;
    SharedGradientCanny m_canny;
    // Centre votes on a grid of 1/dp of the image's resolution, with two spare columns and rows.
    std::vector<int> m_accumulator;
    int m_accumulatorColumns = 0;  // grid columns
    int m_accumulatorRows = 0;     // grid rows
    int m_accumulatorStride = 0;   // columns + 2
    // The edge pixels with a gradient, in row order; and as a map of the image (1 = edge pixel),
    // which is all zeros between calls.
    std::vector<cv::Point> m_edgePoints;
    std::vector<std::uint8_t> m_edgeMap;
    std::vector<int> m_centres;  // accumulator cells
    std::vector<float> m_distances;
    std::vector<int> m_bins;
    std::vector<Candidate> m_candidates;
};

}  // namespace Orvo::OpenCV
