#include "platform/camera/camera_frame_helper.h"

#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace platform {

namespace {
std::string& DefaultSpec() {
    static std::string spec;
    return spec;
}
}  // namespace

CameraFrameHelper::~CameraFrameHelper() {
    if (m_source && m_state != State::Idle)
        m_source->Close();
}

void CameraFrameHelper::SetDefaultSource(std::string spec) {
    DefaultSpec() = std::move(spec);
}
const std::string& CameraFrameHelper::DefaultSource() {
    return DefaultSpec();
}

void CameraFrameHelper::SetFrameSource(std::unique_ptr<FrameSource> frameSource) {
    if (m_source && m_state != State::Idle)
        Dispose();
    m_source = std::move(frameSource);
    m_sourceInjected = m_source != nullptr;
}

void CameraFrameHelper::Initialize() {
    if (m_state != State::Idle)
        Dispose();
    const CameraRequest request{requestedIsFrontFacing, requestedWidth, requestedHeight};
    if (!m_sourceInjected) {
        auto made = MakeFrameSource(source.empty() ? DefaultSpec() : source, request, frontDeviceIndex,
                                    backDeviceIndex);
        if (!made.ok()) {
            m_source.reset();
            ReportError(CameraErrorCode::SourceNotFound, made.status().message());
            return;
        }
        m_source = std::move(made).value();
    }
    if (Status opened = m_source->Open(request); !opened.ok()) {
        ReportError(CameraErrorCode::OpenFailed, opened.message());
        return;
    }
    m_state = State::Initializing;
    m_initializeStarted = runtime().clock().GameTime();
    m_framesTaken = 0;
    m_updatedThisTick = false;
    spdlog::info("Camera: opening {}", m_source->Describe());
    if (m_source->Ready())
        FinishInitialize();
}

void CameraFrameHelper::FinishInitialize() {
    m_state = State::Initialized;
    m_playing = playOnInitialize;
    // The first frame is there when the screen hears of the camera, so that it can size itself.
    m_polledTick = runtime().clock().FrameCount();
    if (m_source->Poll(runtime().clock().GameTime(), m_scratch)) {
        ++m_framesTaken;
        Adopt(m_scratch);
    }
    spdlog::info("Camera: {} ready ({}x{})", m_source->Describe(), m_frame.cols, m_frame.rows);
    onInitialized.Invoke();
}

void CameraFrameHelper::Play() {
    if (IsInitialized())
        m_playing = true;
}

void CameraFrameHelper::Pause() {
    m_playing = false;
}

void CameraFrameHelper::Dispose() {
    if (m_state == State::Idle)
        return;
    const bool wasInitialized = m_state == State::Initialized;
    if (m_source)
        m_source->Close();
    m_state = State::Idle;
    m_playing = false;
    m_updatedThisTick = false;
    m_frame.release();
    if (wasInitialized) {
        spdlog::info("Camera: released");
        onDisposed.Invoke();
    }
}

void CameraFrameHelper::PollOnce() {
    const std::int64_t tick = runtime().clock().FrameCount();
    if (tick == m_polledTick)
        return;
    m_polledTick = tick;
    m_updatedThisTick = false;
    if (!m_source)
        return;

    if (m_state == State::Initializing) {
        if (m_source->Ready()) {
            FinishInitialize();
        } else if (runtime().clock().GameTime() - m_initializeStarted > initializeTimeout) {
            m_source->Close();
            m_state = State::Idle;
            ReportError(CameraErrorCode::Timeout, m_source->Describe() + " delivered no frame in time");
        }
        return;
    }
    if (m_state != State::Initialized)
        return;
    if (auto error = m_source->TakeError()) {
        ReportError(CameraErrorCode::Lost, error->message());
        return;
    }
    if (!m_playing)
        return;
    if (!m_source->Poll(runtime().clock().GameTime(), m_scratch))
        return;
    Adopt(m_scratch);
    m_updatedThisTick = true;
    ++m_framesTaken;
}

void CameraFrameHelper::Adopt(cv::Mat& taken) {
    if (fitToRequestedSize && requestedWidth > 0 && requestedHeight > 0 && !taken.empty() &&
        (taken.cols != requestedWidth || taken.rows != requestedHeight)) {
        // Cut to the requested proportions about the centre, then scale.
        const double wanted = static_cast<double>(requestedWidth) / requestedHeight;
        cv::Rect keep(0, 0, taken.cols, taken.rows);
        if (static_cast<double>(taken.cols) / taken.rows > wanted) {
            keep.width = std::max(1, static_cast<int>(std::lround(taken.rows * wanted)));
            keep.x = (taken.cols - keep.width) / 2;
        } else {
            keep.height = std::max(1, static_cast<int>(std::lround(taken.cols / wanted)));
            keep.y = (taken.rows - keep.height) / 2;
        }
        const bool shrinking = keep.width > requestedWidth;
        cv::resize(taken(keep), m_fitted, cv::Size(requestedWidth, requestedHeight), 0, 0,
                   shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        std::swap(taken, m_fitted);
    }
    if (flipHorizontal || flipVertical) {
        cv::flip(taken, m_frame, flipHorizontal && flipVertical ? -1 : (flipHorizontal ? 1 : 0));
    } else {
        std::swap(m_frame, taken);
    }
}

bool CameraFrameHelper::DidUpdateThisFrame() {
    PollOnce();
    return m_updatedThisTick && IsPlaying();
}

const cv::Mat& CameraFrameHelper::GetMat() {
    PollOnce();
    return m_frame;
}

void CameraFrameHelper::OnFrame() {
    PollOnce();
}

void CameraFrameHelper::OnDestroy() {
    Dispose();
}

void CameraFrameHelper::ReportError(CameraErrorCode code, const std::string& message) {
    spdlog::error("Camera error {}: {}", static_cast<int>(code), message);
    onErrorOccurred.Invoke(static_cast<int>(code));
}

void CameraFrameHelper::Register(ComponentRegistry& registry) {
    registry.Register<CameraFrameHelper>("CameraFrameHelper")
        .Field("source", &CameraFrameHelper::source)
        .Field("requestedIsFrontFacing", &CameraFrameHelper::requestedIsFrontFacing)
        .Field("flipHorizontal", &CameraFrameHelper::flipHorizontal)
        .Field("flipVertical", &CameraFrameHelper::flipVertical)
        .Field("requestedWidth", &CameraFrameHelper::requestedWidth, 0, kMaxRequestedSide)
        .Field("requestedHeight", &CameraFrameHelper::requestedHeight, 0, kMaxRequestedSide)
        .Field("fitToRequestedSize", &CameraFrameHelper::fitToRequestedSize)
        .Field("frontDeviceIndex", &CameraFrameHelper::frontDeviceIndex)
        .Field("backDeviceIndex", &CameraFrameHelper::backDeviceIndex)
        .Field("playOnInitialize", &CameraFrameHelper::playOnInitialize)
        .Field("initializeTimeout", &CameraFrameHelper::initializeTimeout)
        .Field("onInitialized", &CameraFrameHelper::onInitialized)
        .Field("onDisposed", &CameraFrameHelper::onDisposed)
        .Field("onErrorOccurred", &CameraFrameHelper::onErrorOccurred)
        .Operation("Initialize", &CameraFrameHelper::Initialize)
        .Operation("Play", &CameraFrameHelper::Play)
        .Operation("Pause", &CameraFrameHelper::Pause)
        .Operation("Dispose", &CameraFrameHelper::Dispose);
}

void RegisterCameraComponents(ComponentRegistry& registry) {
    CameraFrameHelper::Register(registry);
}

}  // namespace platform
