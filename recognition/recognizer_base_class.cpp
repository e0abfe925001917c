#include "recognition/recognizer_base_class.h"
#include "recognition/contour_helpers.h"

#include "app/game_state_manager.h"
#include "platform/runtime.h"
#include "platform/thread_pool.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <chrono>

namespace Orvo::OpenCV {

RecognizerBaseClass::RecognizerBaseClass() = default;

RecognizerBaseClass::~RecognizerBaseClass() {
    // The worker reaches into this object; it must be gone before the object is.
    StopThread();
}

// ---- The four flags: one access under `sync` each ----

bool RecognizerBaseClass::isThreadRunning() {
    std::lock_guard<std::mutex> lock(sync);
    return _isThreadRunning;
}
void RecognizerBaseClass::isThreadRunning(bool value) {
    std::lock_guard<std::mutex> lock(sync);
    _isThreadRunning = value;
}
bool RecognizerBaseClass::shouldStopThread() {
    std::lock_guard<std::mutex> lock(sync);
    return _shouldStopThread;
}
void RecognizerBaseClass::shouldStopThread(bool value) {
    {
        std::lock_guard<std::mutex> lock(sync);
        _shouldStopThread = value;
    }
    if (value)
        m_workerWake.notify_all();
}
bool RecognizerBaseClass::shouldDetectInMultiThread() {
    std::lock_guard<std::mutex> lock(sync);
    return _shouldDetectInMultiThread;
}
void RecognizerBaseClass::shouldDetectInMultiThread(bool value) {
    {
        std::lock_guard<std::mutex> lock(sync);
        _shouldDetectInMultiThread = value;
    }
    if (value)
        m_workerWake.notify_all();
}
bool RecognizerBaseClass::didUpdateTheDetectionResult() {
    std::lock_guard<std::mutex> lock(sync);
    return _didUpdateTheDetectionResult;
}
void RecognizerBaseClass::didUpdateTheDetectionResult(bool value) {
    std::lock_guard<std::mutex> lock(sync);
    _didUpdateTheDetectionResult = value;
}

bool RecognizerBaseClass::HasWorker() {
    std::lock_guard<std::mutex> lock(sync);
    return m_workerQueued || _isThreadRunning;
}

// ---- Screen start and per-frame hand-off ----

void RecognizerBaseClass::OnStart() {
    // The desktop has no screen sleep timeout to lift; a mobile build keeps its screen awake here.
    GameStateManager* gameState = GameStateManager::GetInstance();
    showPreview = GameStateManager::isDebuging || (gameState && gameState->IsDebugSceneActive());
    if (!showPreview && CameraFeedRaw)
        CameraFeedRaw->object().SetActive(false);
    if (!cameraHelper) {
        spdlog::error("{}: no camera configured; nothing will be recognised", object().Path());
        return;
    }
    cameraHelper->requestedIsFrontFacing = GameStateManager::isFrontFacing;
    cameraHelper->flipHorizontal = false;
    cameraHelper->flipVertical = false;
    cameraHelper->Initialize();
}

void RecognizerBaseClass::OnFrame() {
    if (runtime().input().BackPressed()) {
        if (GameStateManager* gameState = GameStateManager::GetInstance()) {
            gameState->GotoMainMenu();
        } else {
            spdlog::warn("Back key: no game state on this screen to go to the main menu");
        }
    }
    if (!m_readyForFrames || !cameraHelper || !cameraHelper->IsInitialized() || !cameraHelper->IsPlaying() ||
        !cameraHelper->DidUpdateThisFrame()) {
        return;
    }
    const cv::Mat& frame = cameraHelper->GetMat();
    if (didUpdateTheDetectionResult()) {
        OnProcessComplete();
        didUpdateTheDetectionResult(false);
        if (showPreview)
            ShowPreview();
    }
    if (!shouldDetectInMultiThread()) {
        // A camera may renegotiate, or a folder hold pictures of mixed sizes: the working
        // matrices, the frame's centre and area and the preview follow the frame. The worker is
        // idle here, so nothing it uses changes under it.
        if (frame.size() != m_frameSize)
            FollowFrameSize(frame);
        frame.copyTo(mat4Thread);
        shouldDetectInMultiThread(true);
    }
}

void RecognizerBaseClass::FollowFrameSize(const cv::Mat& frame) {
    spdlog::info("{}: the camera's frames are now {}x{} (they were {}x{}); the analysis follows",
                 object().Path(), frame.cols, frame.rows, m_frameSize.width, m_frameSize.height);
    m_frameSize = frame.size();
    previewTexture = std::make_shared<platform::Texture>(frame.cols, frame.rows);
    if (CameraFeedRaw)
        CameraFeedRaw->SetTexture(previewTexture);
    m_loggedPreviewMismatch = false;
    OnInitialized(frame);
}

void RecognizerBaseClass::ShowPreview() {
    if (!previewTexture || mat4Thread.empty())
        return;
    if (mat4Thread.type() == CV_8UC4 && mat4Thread.cols == previewTexture->Width() &&
        mat4Thread.rows == previewTexture->Height()) {
        previewTexture->CopyFrom(mat4Thread);
        return;
    }
    // A subclass left something other than an RGBA frame of the camera's size; show what can be shown.
    if (mat4Thread.depth() == CV_8U && mat4Thread.cols == previewTexture->Width() &&
        mat4Thread.rows == previewTexture->Height() &&
        (mat4Thread.channels() == 1 || mat4Thread.channels() == 3)) {
        cv::Mat rgba;
        cv::cvtColor(mat4Thread, rgba, mat4Thread.channels() == 1 ? cv::COLOR_GRAY2RGBA : cv::COLOR_RGB2RGBA);
        previewTexture->CopyFrom(rgba);
        return;
    }
    if (!m_loggedPreviewMismatch) {
        spdlog::warn("{}: the analysed frame cannot be previewed ({}x{}, type {})", object().Path(),
                     mat4Thread.cols, mat4Thread.rows, mat4Thread.type());
        m_loggedPreviewMismatch = true;
    }
}

void RecognizerBaseClass::OnDestroy() {
    // A worker must never outlive its recognizer, whatever order the screen is torn down in.
    StopThread();
}

// ---- Camera events ----

void RecognizerBaseClass::OnCameraHelperInitialised() {
    m_readyForFrames = false;
    InitThread();
    if (!cameraHelper)
        return;
    const cv::Mat& frame = cameraHelper->GetMat();
    if (frame.empty()) {
        // Without a frame the working matrices cannot be sized; wait for the next initialisation.
        spdlog::warn("{}: the camera is ready but has no frame; nothing will be analysed", object().Path());
        return;
    }
    previewTexture = std::make_shared<platform::Texture>(frame.cols, frame.rows);
    if (CameraFeedRaw)
        CameraFeedRaw->SetTexture(previewTexture);
    m_frameSize = frame.size();
    OnInitialized(frame);
    m_readyForFrames = true;
}

void RecognizerBaseClass::OnCameraHelperDisposed() {
    spdlog::info("{}: camera released", object().Path());
    m_readyForFrames = false;
    StopThread();
    mat4Thread.release();
    if (previewTexture) {
        if (CameraFeedRaw && CameraFeedRaw->GetTexture() == previewTexture)
            CameraFeedRaw->SetTexture(nullptr);
        previewTexture.reset();
    }
    OnDisposed();
}

void RecognizerBaseClass::OnCameraHelperErrorOccurred(int errorCode) {
    spdlog::error("{}: camera error {}", object().Path(), errorCode);
}

// ---- Worker ----

void RecognizerBaseClass::InitThread() {
    StopThread();
    mat4Thread = cv::Mat();
    shouldDetectInMultiThread(false);
    didUpdateTheDetectionResult(false);
    StartThread();
}

void RecognizerBaseClass::StartThread() {
    shouldStopThread(false);
    {
        std::lock_guard<std::mutex> lock(sync);
        m_workerQueued = true;
    }
    platform::ThreadPool::Shared().Submit([this] { ThreadWorker(); });
    spdlog::info("Thread Start");
}

void RecognizerBaseClass::StopThread() {
    if (!HasWorker())
        return;
    shouldStopThread(true);
    {
        std::unique_lock<std::mutex> lock(sync);
        const auto gone = [this] { return !m_workerQueued && !_isThreadRunning; };
        // The wait has no limit; a worker that never got a pool thread says why it takes so long.
        if (!m_workerDone.wait_for(lock, std::chrono::seconds(5), gone)) {
            spdlog::warn(
                "{}: still waiting for the worker to stop ({})", TypeName(),
                _isThreadRunning ? "it is analysing a frame" : "it is queued behind busy pool threads");
            m_workerDone.wait(lock, gone);
        }
    }
    spdlog::info("Thread Stop");
}

void RecognizerBaseClass::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(sync);
    m_workerDone.wait(
        lock, [this] { return !_shouldDetectInMultiThread || !(m_workerQueued || _isThreadRunning); });
}

void RecognizerBaseClass::ThreadWorker() {
    isThreadRunning(true);
    while (true) {
        {
            // Sleep until there is a frame to analyse or a request to stop.
            std::unique_lock<std::mutex> lock(sync);
            m_workerWake.wait(lock, [this] { return _shouldDetectInMultiThread || _shouldStopThread; });
            if (_shouldStopThread)
                break;
        }
        bool analysed = true;
        try {
            ProcessCameraMat(mat4Thread);
        } catch (const cv::Exception& error) {
            analysed = false;
            spdlog::error("{}: frame analysis failed: {}", TypeName(), error.what());
        } catch (const std::exception& error) {
            analysed = false;
            spdlog::error("{}: frame analysis failed: {}", TypeName(), error.what());
        }
        // Publish in one step, so the main thread cannot hand over the next frame before it has
        // delivered this one. A failed frame is not delivered; the next frame is taken as usual.
        {
            std::lock_guard<std::mutex> lock(sync);
            if (analysed)
                _didUpdateTheDetectionResult = true;
            _shouldDetectInMultiThread = false;
        }
        m_workerDone.notify_all();
    }
    std::lock_guard<std::mutex> lock(sync);
    _isThreadRunning = false;
    m_workerQueued = false;
    m_workerDone.notify_all();
}

// ---- Contours ----

namespace {}  // namespace

std::vector<ContourData> RecognizerBaseClass::CalculateContourData(const cv::Mat& sourceMat) {
    std::vector<ContourData> result;
    if (sourceMat.empty() || sourceMat.type() != CV_8UC1) {
        if (!sourceMat.empty())
            spdlog::error("CalculateContourData needs a 1-channel 8-bit edge image");
        return result;
    }
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(sourceMat, contours, hierarchy, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    result.reserve(contours.size());
    for (auto& contour : contours) result.emplace_back(std::move(contour));
    return result;
}

const ContourData* RecognizerBaseClass::GetBoundingContour(const std::vector<ContourData>& contoursData,
                                                           cv::Point2d centerPoint, double totalArea) {
    const ContourData* best = nullptr;
    float bestArea = 0.0f;
    const double minimumArea = totalArea * static_cast<double>(0.002f);
    std::vector<cv::Point2f> floatPoints;
    std::vector<cv::Point2f> approximation;
    std::vector<cv::Point> integerApproximation;
    for (const ContourData& entry : contoursData) {
        // The cheap tests first; they decide alone for most contours of a frame.
        if (entry.orientation != -1 || !(entry.area > bestArea) ||
            !RectContains(entry.boundingRect, centerPoint)) {
            continue;
        }
        floatPoints.assign(entry.points.begin(), entry.points.end());
        const double epsilon = 0.01 * cv::arcLength(floatPoints, true);
        cv::approxPolyDP(floatPoints, approximation, epsilon, true);
        integerApproximation.clear();
        for (const cv::Point2f& point : approximation) {
            integerApproximation.emplace_back(cvRound(point.x), cvRound(point.y));
        }
        if (integerApproximation.size() > 8 || !cv::isContourConvex(integerApproximation))
            continue;
        if (!(cv::contourArea(integerApproximation) > minimumArea))
            continue;
        best = &entry;
        bestArea = entry.area;
    }
    return best;
}

}  // namespace Orvo::OpenCV
