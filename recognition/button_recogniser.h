#pragma once

#include "recognition/contour_helpers.h"
#include "recognition/contour_tracer.h"
#include "recognition/hough_circles.h"
#include "recognition/recognizer_base_class.h"
#include "recognition/shared_gradient_canny.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <optional>
#include <vector>

namespace platform {
class Object;
}

namespace Orvo::OpenCV {

class CapturedImageController;

// The colouring page on the board: the largest contour with orientation -1 whose 1 % polygon is
// convex with at most 8 corners and covers more than totalArea x minAreaPerc, that is smaller
// than the board and whose centre lies in the board's bounding rectangle. The earliest wins among
// equal areas. Returns an index into `contours`, or -1. `scratch` vectors are reused.
int FindPageContour(const std::vector<ContourData>& contours, const ContourData& board, double totalArea,
                    float minAreaPerc);

// Watches the colouring screen's board for the printed round button: when a circle of the
// button's size is seen inside the board but outside the colouring page, it asks its controller
// to capture the camera picture. One capture per presentation: after a detection it stays quiet
// until a frame without the board or without the page. It fires no event.
// Threads: ProcessCameraMat and CircleDetector on the worker; everything else on the main thread.
class ButtonRecogniser : public RecognizerBaseClass {
  public:
    // Configured.
    float minAreaPerc = 0.0f;
    platform::Object* m_foundText = nullptr;
    CapturedImageController* m_imgController = nullptr;

    // True from a detection until a frame without board or page.
    bool found = false;
    // 1 while a detection waits to be delivered on the main thread, -1 otherwise.
    std::atomic<int> showImage{-1};

    // Looks for the button in the analysed frame (board and page already found).
    void CircleDetector(cv::Mat& rgbaMat);

    // The colouring screen pauses and resumes the camera through these.
    void ResumeWebcam();
    void PauseWebcam();
    // Shows the found marker (available to the layout).
    void Found();

    // What the last analysed frame found (worker-written; read between deliveries).
    const std::optional<ContourData>& BoardContour() const { return boundingContour; }
    const std::optional<ContourData>& PageContour() const { return m_secondcontour; }
    // The button circle (x, y, radius) of the last detection, if that frame detected one.
    const std::optional<cv::Vec3f>& DetectedCircle() const { return m_lastCircle; }

    // Runs the analysis of one RGBA frame without the camera pipeline (tools, tests); returns
    // whether this frame detected the button.
    bool AnalyseFrame(cv::Mat& rgbaFrame);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void ProcessCameraMat(cv::Mat& mainMat) override;
    void OnProcessComplete() override;
    void OnInitialized(const cv::Mat& cameraMat) override;
    void OnDisposed() override;

  private:
    // ProcessCameraMat's work, with OpenCV kept on the calling thread.
    void ProcessHere(cv::Mat& mainMat);

    double currTotalArea = 0.0;
    cv::Mat processedMat1;
    cv::Mat processedMat2;
    cv::Mat dilateKernel;
    cv::Point2d centerPoint;
    std::optional<ContourData> boundingContour;
    std::vector<cv::Point> m_boardPointsSpare;  // boundingContour's storage while no board is seen
    std::optional<ContourData> m_secondcontour;
    std::vector<cv::Point> m_pagePointsSpare;  // m_secondcontour's storage while no page is seen
    std::optional<cv::Vec3f> m_lastCircle;

    // Scratch reused across frames.
    cv::Mat m_grey;
    cv::Mat m_circleGrey;
    std::vector<cv::Vec3f> m_circles;
    HoughCircleSearch m_circleSearch;
    // The circle search's edges of this frame's gradients, when made with the board's edges.
    cv::Mat m_circleEdges;
    bool m_circleEdgesReady = false;
    ContourTracer m_tracer;
    std::vector<std::vector<cv::Point>> m_spareContours;
    PolygonScratch m_polygonScratch;
    SharedGradientCanny m_canny;
    cv::Mat m_gradientX;
    cv::Mat m_gradientY;
    std::vector<ContourData> m_contourData;
    std::vector<cv::Point2f> m_floatPoints;
    std::vector<cv::Point2f> m_approx;
    std::vector<cv::Point> m_approxInt;
};

}  // namespace Orvo::OpenCV
