#include "recognition/button_recogniser.h"
#include "recognition/contour_helpers.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/opencv_copies.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "recognition/captured_image_controller.h"
#include "recognition/shared_gradient_canny.h"
#include "recognition/template_recognizer.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

namespace Orvo::OpenCV {
namespace {

void DrawOutline(cv::Mat& image, const std::vector<cv::Point>& points, const cv::Scalar& colour) {
    cv::drawContours(image, std::vector<std::vector<cv::Point>>{points}, 0, colour, 2);
}

// Empties `kept`, whose points' storage waits in `spare` for the next outline.
void KeepStorageAndReset(std::optional<ContourData>& kept, std::vector<cv::Point>& spare) {
    if (!kept)
        return;
    spare.swap(kept->points);
    kept.reset();
}

// Copies `outline` into `kept`, in the storage of the earlier frames' outline rather than a fresh one.
void CopyIntoKeptStorage(const ContourData& outline, std::optional<ContourData>& kept,
                         std::vector<cv::Point>& spare) {
    if (!kept) {
        kept.emplace();
        kept->points.swap(spare);
    }
    kept->points.assign(outline.points.begin(), outline.points.end());
    kept->area = outline.area;
    kept->orientation = outline.orientation;
    kept->boundingRect = outline.boundingRect;
    kept->center = outline.center;
}

// HoughCircles(grey, HOUGH_GRADIENT, dp 2, minDist 10, param1 160, param2 50, radii 15 to 20).
const HoughCircleSettings kButtonCircles{2.0, 10.0, 160.0, 50.0, 15, 20};

}  // namespace

int FindPageContour(const std::vector<ContourData>& contours, const ContourData& board, double totalArea,
                    float minAreaPerc) {
    thread_local std::vector<cv::Point2f> floatPoints;
    thread_local std::vector<cv::Point2f> approx;
    thread_local std::vector<cv::Point> approxInt;
    thread_local PolygonApproximation approximator;
    int page = -1;
    float best = 0.0f;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const ContourData& contour = contours[i];
        // The cheap tests first; every test must hold, so their order does not change the result.
        if (contour.orientation != -1)
            continue;
        if (!(contour.area > best))
            continue;
        if (!(contour.area < board.area))
            continue;
        if (!RectContains(board.boundingRect, contour.center))
            continue;
        floatPoints.assign(contour.points.begin(), contour.points.end());
        approximator.Approximate(floatPoints, 0.01 * cv::arcLength(floatPoints, true), true, approx);
        if (approx.size() > 8)
            continue;
        approxInt.resize(approx.size());
        for (std::size_t k = 0; k < approx.size(); ++k)
            approxInt[k] = cv::Point(cvRound(approx[k].x), cvRound(approx[k].y));
        if (!cv::isContourConvex(approxInt))
            continue;
        if (!(cv::contourArea(approxInt) > totalArea * static_cast<double>(minAreaPerc)))
            continue;
        page = static_cast<int>(i);
        best = contour.area;
    }
    return page;
}

void ButtonRecogniser::OnInitialized(const cv::Mat& cameraMat) {
    processedMat1.create(cameraMat.size(), CV_8UC1);
    processedMat2.create(cameraMat.size(), CV_8UC1);
    m_grey.create(cameraMat.size(), CV_8UC1);
    currTotalArea = static_cast<double>(cameraMat.cols * cameraMat.rows);
    centerPoint = cv::Point2d(cameraMat.cols / 2, cameraMat.rows / 2);
    dilateKernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
}

void ButtonRecogniser::OnDisposed() {
    processedMat1.release();
    processedMat2.release();
    dilateKernel.release();
    m_grey.release();
    m_circleGrey.release();
    m_circleEdges.release();
}

void ButtonRecogniser::ProcessCameraMat(cv::Mat& mainMat) {
    // Every OpenCV call of the frame runs on this worker thread.
    OnCallingThreadOnly([&] { ProcessHere(mainMat); });
}

void ButtonRecogniser::ProcessHere(cv::Mat& mainMat) {
    m_lastCircle.reset();
    // One grey conversion of the blurred frame serves the board edges, the preview's edges and the
    // circle search.
    cv::GaussianBlur(mainMat, mainMat, cv::Size(3, 3), 0);
    cv::cvtColor(mainMat, m_grey, cv::COLOR_RGB2GRAY);
    // Canny of a grey image is its 3 x 3 Sobel gradients (replicated borders) through Canny.
    SobelPair(m_grey, m_gradientX, m_gradientY);
    // While the button is still to be found (and the circles are searched on this grey image, not
    // on the preview's), the circle search's edges of the same gradients come out of the same
    // Canny pass.
    m_circleEdgesReady = kOpenCvCopies && !found && !showPreview;
    if (m_circleEdgesReady) {
        m_canny.Run(m_gradientX, m_gradientY, {30, 90}, processedMat1,
                    HoughCircleSearch::EdgeThresholds(kButtonCircles), m_circleEdges);
    } else {
        m_canny.Run(m_gradientX, m_gradientY, {30, 90}, processedMat1);
    }
    cv::dilate(processedMat1, processedMat1, dilateKernel);
    if (showPreview) {
        // This edge image is only ever shown.
        cv::Canny(m_grey, processedMat2, 70, 90);
        cv::morphologyEx(processedMat2, processedMat2, cv::MORPH_CLOSE, dilateKernel);
        cv::cvtColor(processedMat2, mainMat, cv::COLOR_GRAY2RGBA);
    }

    m_tracer.TraceAndMeasure(processedMat1, m_contourData, m_spareContours);
    // Room for every point buffer in the spare list, so that a later frame with fewer contours
    // does not grow that list; it grows only with a frame that made new buffers anyway.
    const std::size_t pointBuffers = m_contourData.size() + m_spareContours.size();
    if (m_spareContours.capacity() < pointBuffers)
        m_spareContours.reserve(pointBuffers);
    const ContourData* board = BoundingContour(m_contourData, centerPoint, currTotalArea, m_polygonScratch);
    if (!board) {
        KeepStorageAndReset(boundingContour, m_boardPointsSpare);
        KeepStorageAndReset(m_secondcontour, m_pagePointsSpare);
        found = false;
        return;
    }
    CopyIntoKeptStorage(*board, boundingContour, m_boardPointsSpare);
    if (showPreview)
        DrawOutline(mainMat, board->points, cv::Scalar(255, 0, 0, 255));

    const int page = FindPageContour(m_contourData, *board, currTotalArea, minAreaPerc);
    if (page < 0) {
        KeepStorageAndReset(m_secondcontour, m_pagePointsSpare);
        found = false;
        return;
    }
    CopyIntoKeptStorage(m_contourData[page], m_secondcontour, m_pagePointsSpare);
    if (showPreview)
        DrawOutline(mainMat, m_secondcontour->points, cv::Scalar(0, 0, 255, 255));

    CircleDetector(mainMat);
}

void ButtonRecogniser::CircleDetector(cv::Mat& rgbaMat) {
    if (found)
        return;
    if (!boundingContour || !m_secondcontour)
        return;
    // Without the preview the frame is still the blurred camera picture, whose grey image and its
    // gradients are the ones already made; with it, the frame now shows the edges and outlines
    // and is greyed afresh.
    bool searched = false;
    if (!kOpenCvCopies || showPreview || m_grey.size() != rgbaMat.size()) {
        try {
            cv::cvtColor(rgbaMat, m_circleGrey, cv::COLOR_RGBA2GRAY);
            searched = m_circleSearch.Find(m_circleGrey, kButtonCircles, m_circles);
        } catch (const cv::Exception& error) {
            spdlog::error("ButtonRecogniser: circle search failed: {}", error.what());
            m_circles.clear();
            return;
        }
    } else if (m_circleEdgesReady) {
        searched =
            m_circleSearch.FindFromEdges(m_circleEdges, m_gradientX, m_gradientY, kButtonCircles, m_circles);
    } else {
        searched = m_circleSearch.FindFromGradients(m_gradientX, m_gradientY, kButtonCircles, m_circles);
    }
    if (!searched) {
        spdlog::error("ButtonRecogniser: circle search failed on a {}x{} frame", rgbaMat.cols, rgbaMat.rows);
        m_circles.clear();
        return;
    }
    for (const cv::Vec3f& circle : m_circles) {
        const cv::Point2d centre(circle[0], circle[1]);
        if (!RectContains(boundingContour->boundingRect, centre))
            continue;
        if (RectContains(m_secondcontour->boundingRect, centre))
            continue;
        // Drawn for the preview only: without it nobody sees the frame again.
        if (showPreview)
            cv::circle(rgbaMat, cv::Point(centre), static_cast<int>(circle[2]), cv::Scalar(255, 0, 0, 255),
                       5);
        found = true;
        m_lastCircle = circle;
        spdlog::info("Circle Found");
        showImage.store(1);
        break;
    }
    m_circles.clear();
}

void ButtonRecogniser::OnProcessComplete() {
    if (showImage.load() != 1)
        return;
    spdlog::info("Found Circle complete");
    if (m_imgController)
        m_imgController->OnClick();
    showImage.store(-1);
}

void ButtonRecogniser::ResumeWebcam() {
    if (cameraHelper)
        cameraHelper->Play();
}

void ButtonRecogniser::PauseWebcam() {
    if (cameraHelper)
        cameraHelper->Pause();
}

void ButtonRecogniser::Found() {
    if (m_foundText)
        m_foundText->SetActive(true);
}

bool ButtonRecogniser::AnalyseFrame(cv::Mat& rgbaFrame) {
    if (processedMat1.empty() || processedMat1.size() != rgbaFrame.size())
        OnInitialized(rgbaFrame);
    ProcessCameraMat(rgbaFrame);
    return m_lastCircle.has_value();
}

void ButtonRecogniser::Register(platform::ComponentRegistry& registry) {
    RecognizerBaseClass::RegisterBase(registry.Register<ButtonRecogniser>("ButtonRecogniser"))
        .Field("minAreaPerc", &ButtonRecogniser::minAreaPerc)
        .Field("m_foundText", &ButtonRecogniser::m_foundText)
        .Field("m_imgController", &ButtonRecogniser::m_imgController)
        .Operation("ResumeWebcam", &ButtonRecogniser::ResumeWebcam)
        .Operation("PauseWebcam", &ButtonRecogniser::PauseWebcam)
        .Operation("Found", &ButtonRecogniser::Found);
}

}  // namespace Orvo::OpenCV
