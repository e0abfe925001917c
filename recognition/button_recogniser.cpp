#include "recognition/button_recogniser.h"
#include "recognition/contour_helpers.h"
#include "recognition/opencv_calling_thread.h"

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
}

void ButtonRecogniser::ProcessCameraMat(cv::Mat& mainMat) {
    // Every OpenCV call of the frame runs on this worker thread.
    OnCallingThreadOnly([&] { ProcessHere(mainMat); });
}

void ButtonRecogniser::ProcessHere(cv::Mat& mainMat) {
    m_lastCircle.reset();
    // One grey conversion serves the board edges, the preview's edges and the circle search; the
    // blur and it are one pass.
    if (mainMat.type() == CV_8UC4) {
        m_blurAndGrey.Run(mainMat, m_grey);
    } else {
        cv::GaussianBlur(mainMat, mainMat, cv::Size(3, 3), 0);
        cv::cvtColor(mainMat, m_grey, cv::COLOR_RGB2GRAY);
    }
    // Canny of a grey image is its 3 x 3 Sobel gradients (replicated borders) through Canny.
    SobelPair(m_grey, m_gradientX, m_gradientY);
    m_canny.Run(m_gradientX, m_gradientY, {30, 90}, processedMat1);
    m_morphology.Dilate(processedMat1, dilateKernel);
    if (showPreview) {
        // This edge image is only ever shown.
        cv::Canny(m_grey, processedMat2, 70, 90);
        m_morphology.Close(processedMat2, dilateKernel);
        cv::cvtColor(processedMat2, mainMat, cv::COLOR_GRAY2RGBA);
    }

    m_tracer.TraceAndMeasure(processedMat1, m_contourData, m_spareContours);
    const ContourData* board = BoundingContour(m_contourData, centerPoint, currTotalArea, m_polygonScratch);
    if (!board) {
        if (boundingContour) {
            m_boardPointsSpare.swap(boundingContour->points);  // the storage waits for the next board
            boundingContour.reset();
        }
        m_secondcontour.reset();
        found = false;
        return;
    }
    // Copied into the storage of the previous frames' board, not into a fresh vector.
    if (!boundingContour) {
        boundingContour.emplace();
        boundingContour->points.swap(m_boardPointsSpare);
    }
    boundingContour->points.assign(board->points.begin(), board->points.end());
    boundingContour->area = board->area;
    boundingContour->orientation = board->orientation;
    boundingContour->boundingRect = board->boundingRect;
    boundingContour->center = board->center;
    if (showPreview)
        DrawOutline(mainMat, board->points, cv::Scalar(255, 0, 0, 255));

    const int page = FindPageContour(m_contourData, *board, currTotalArea, minAreaPerc);
    if (page < 0) {
        m_secondcontour.reset();
        found = false;
        return;
    }
    m_secondcontour = m_contourData[page];
    if (showPreview)
        DrawOutline(mainMat, m_secondcontour->points, cv::Scalar(0, 0, 255, 255));

    CircleDetector(mainMat);
}

void ButtonRecogniser::CircleDetector(cv::Mat& rgbaMat) {
    if (found)
        return;
    if (!boundingContour || !m_secondcontour)
        return;
    // Without the preview the frame is still the blurred camera picture, whose grey image is the
    // one already made; with it, the frame now shows the edges and outlines and is greyed afresh.
    const cv::Mat* grey = &m_grey;
    if (showPreview || m_grey.size() != rgbaMat.size()) {
        cv::cvtColor(rgbaMat, m_circleGrey, cv::COLOR_RGBA2GRAY);
        grey = &m_circleGrey;
    }
    m_circles.clear();
    try {
        cv::HoughCircles(*grey, m_circles, cv::HOUGH_GRADIENT, 2, 10, 160, 50, 15, 20);
    } catch (const cv::Exception& error) {
        spdlog::error("ButtonRecogniser: circle search failed: {}", error.what());
        m_circles.clear();
        return;
    }
    for (const cv::Vec3f& circle : m_circles) {
        const cv::Point2d centre(circle[0], circle[1]);
        if (!RectContains(boundingContour->boundingRect, centre))
            continue;
        if (RectContains(m_secondcontour->boundingRect, centre))
            continue;
        cv::circle(rgbaMat, cv::Point(centre), static_cast<int>(circle[2]), cv::Scalar(255, 0, 0, 255), 5);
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
