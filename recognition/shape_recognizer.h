#pragma once

#include "platform/event.h"
#include "recognition/contour_helpers.h"
#include "recognition/recognizer_base_class.h"
#include "recognition/shared_gradient_canny.h"

#include <opencv2/core.hpp>

#include <list>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvo::OpenCV {

// The recognizer of the shape screens: finds the board, the largest closed outline on it (the
// cut-out piece), approximates it by a polygon and classifies it by its corner count, edge
// lengths, corner angles, aspect ratio and how much of its area the polygon keeps. Every analysed
// frame delivers zero pairs (no board or no piece) or one pair, which may carry None.
// Threads: ProcessCameraMat on the recognizer's worker, everything else on the main thread.
class ShapeRecognizer : public RecognizerBaseClass {
  public:
    enum class ShapeType : int {
        None = 0,
        Semicircle = 1,
        Cone = 2,
        Triangle = 3,
        Trapezium = 4,
        Diamond = 5,
        Square = 6,
        Rectangle = 7,
        Pentagon = 8,
        Hexagon = 9,
        Circle = 10,
        Oval = 11,
        Octagon = 12,
        Star = 13,
    };
    // One classified piece: its shape and the corners of its polygon (frame pixels, integer values).
    using ShapeList = std::list<std::pair<ShapeType, std::vector<cv::Point2d>>>;
    // Fires once per analysed frame with the reused result list: read it during the call, do not keep it.
    using ShapeEvent = platform::Event<ShapeList>;

    // The member's name ("Square"); "None" for values out of range.
    static std::string_view ShapeName(ShapeType type);
    // The shape named `name`, or None for an unknown name.
    static ShapeType ShapeFromName(std::string_view name);

    // The classification of one polygon, as the recognizer applies it to the piece's outline.
    // `corners` are the polygon's corners in contour order, `pieceArea` the outline's area. The
    // aspect ratio comes from Utilities::GetAspectRatio (OpenCV's minAreaRect).
    static ShapeType Classify(const std::vector<cv::Point>& corners, float pieceArea);

    // Classify's working vectors, kept by a caller that classifies frame after frame. Same results
    // as the form above.
    struct ClassifyScratch {
        std::vector<cv::Point2f> floatCorners;
        std::vector<float> edges;
        std::vector<float> sortedEdges;
        std::vector<float> angles;
    };
    static ShapeType Classify(const std::vector<cv::Point>& corners, float pieceArea,
                              ClassifyScratch& scratch);

    // Semicircle: at least 5 edges (sorted longest first) and one at least twice as long as any other.
    static bool IsSemiCircle(const std::vector<float>& edgesLengths);
    // Cone: at least 4 edges (in contour order), the two longest are neighbours, and the others
    // average at most half of the two longest's mean.
    static bool IsCone(const std::vector<float>& edgesLengths);

    ShapeEvent onRecognise;

    // The result of the last analysed frame and whether it showed the board (main thread, between
    // deliveries).
    const ShapeList& RecognizedData() const { return recognizedData; }
    bool BoardFound() const { return m_boardFound; }

    // Runs the analysis of one RGBA frame without the camera pipeline (tools, tests), sizing the
    // working matrices to the frame first when needed.
    const ShapeList& AnalyseFrame(cv::Mat& rgbaFrame);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void ProcessCameraMat(cv::Mat& sourceMat) override;
    void OnProcessComplete() override;
    void OnInitialized(const cv::Mat& cameraMat) override;
    void OnDisposed() override;

  private:
    // ProcessCameraMat's work, with OpenCV kept on the calling thread.
    void ProcessHere(cv::Mat& sourceMat);
    // The rules of Classify for a polygon whose aspect ratio is known.
    static ShapeType ClassifyMeasured(const std::vector<cv::Point>& corners, float pieceArea, float aspect,
                                      ClassifyScratch& scratch);

    cv::Mat processedMat;
    cv::Mat dilateKernel;
    double currTotalArea = 0.0;
    cv::Point2d centerPoint;
    ShapeList recognizedData;
    ShapeList m_spareShapes;  // entries of earlier results, kept for their storage
    bool m_boardFound = false;

    // Scratch reused across frames.
    cv::Mat m_grey;
    std::vector<std::vector<cv::Point>> m_contours;
    PolygonScratch m_polygonScratch;
    SharedGradientCanny m_canny;
    cv::Mat m_gradientX;
    cv::Mat m_gradientY;
    std::vector<ContourData> m_contourData;
    std::vector<cv::Point2f> m_floatPoints;
    std::vector<cv::Point2f> m_polygon;
    std::vector<cv::Point> m_corners;
    ClassifyScratch m_classifyScratch;
};

}  // namespace Orvo::OpenCV
