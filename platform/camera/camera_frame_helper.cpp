/*
 * Takes a camera through its states and hands out its latest picture. Initialize makes and opens a
 * frame source; PollOnce, reached from OnFrame and from the getters, then moves the state on or
 * takes a frame, at most once per clock tick, so that callers within a tick share one picture.
 * Adopt scales and flips each taken frame into m_frame. A lost source is closed and tried again on
 * a timer, and errors go to the log, the process-wide hook and the component's event.
 */
#include "platform/camera/camera_frame_helper.h"

#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace platform {

namespace {
CameraDefaults& ProcessDefaults() {
    static CameraDefaults defaults;
    return defaults;
}

void TellStatus(const CameraStatus& status) {
    if (ProcessDefaults().onStatus)
        ProcessDefaults().onStatus(status);
}
}  // namespace

// Closes the source without raising onDisposed; after Dispose the state is Idle and nothing is
// left to do.
CameraFrameHelper::~CameraFrameHelper() {
    if (m_source && m_state != State::Idle)
        m_source->Close();
}

void CameraFrameHelper::SetDefaultSource(std::string spec) {
    ProcessDefaults().source = std::move(spec);
}
const std::string& CameraFrameHelper::DefaultSource() {
    return ProcessDefaults().source;
}
void CameraFrameHelper::SetDefaults(CameraDefaults defaults) {
    ProcessDefaults() = std::move(defaults);
}
const CameraDefaults& CameraFrameHelper::Defaults() {
    return ProcessDefaults();
}

CameraRequest CameraFrameHelper::Request() const {
    const CameraDefaults& defaults = ProcessDefaults();
    // The process-wide size applies only when both sides are set; 1280 by 0 falls back to the
    // component's own size.
    if (defaults.captureWidth > 0 && defaults.captureHeight > 0)
        return {requestedIsFrontFacing, defaults.captureWidth, defaults.captureHeight};
    return {requestedIsFrontFacing, requestedWidth, requestedHeight};
}

// An injected source is kept across Initialize calls, while null returns to making one from the
// spec. A source in use is disposed of before it is replaced.
void CameraFrameHelper::SetFrameSource(std::unique_ptr<FrameSource> frameSource) {
    if (m_source && m_state != State::Idle)
        Dispose();
    m_source = std::move(frameSource);
    m_sourceInjected = m_source != nullptr;
}

void CameraFrameHelper::Initialize() {
    if (m_state != State::Idle)
        Dispose();
    const CameraRequest request = Request();
    // A source that was not injected is made anew each time, so changed specs and device indexes
    // take effect here.
    if (!m_sourceInjected) {
        auto made = MakeFrameSource(source.empty() ? DefaultSource() : source, request, frontDeviceIndex,
                                    backDeviceIndex);
        if (!made.ok()) {
            // Without a source the error report carries an empty description.
            m_source.reset();
            ReportError(CameraErrorCode::SourceNotFound, made.status().message());
            return;
        }
        m_source = std::move(made).value();
    }
    // After a failed opening the state stays Idle, so nothing retries until Initialize is called
    // again.
    if (Status opened = m_source->Open(request); !opened.ok()) {
        ReportError(CameraErrorCode::OpenFailed, opened.message());
        return;
    }
    m_state = State::Initializing;
    m_initializeStarted = runtime().clock().GameTime();
    m_framesTaken = 0;
    m_updatedThisTick = false;
    m_saidSize = {};
    spdlog::info("Camera: opening {}", m_source->Describe());
    // A source that is ready at once raises onInitialized before Initialize returns.
    if (m_source->Ready())
        FinishInitialize();
}

void CameraFrameHelper::FinishInitialize() {
    m_state = State::Initialized;
    // Set after every opening, reopening included, so an earlier Play or Pause does not carry
    // over.
    m_playing = playOnInitialize;
    // The first frame is there when the screen hears of the camera, so that it can size itself.
    m_polledTick = runtime().clock().FrameCount();
    // Polls even when playback starts paused, so that a picture can be there. The tick is already
    // marked, which keeps PollOnce from taking a second frame in it.
    if (m_source->Poll(runtime().clock().GameTime(), m_scratch)) {
        ++m_framesTaken;
        Adopt(m_scratch);
    }
    spdlog::info("Camera: {} ready ({}x{})", m_source->Describe(), m_frame.cols, m_frame.rows);
    TellStatus({true, CameraErrorCode::OpenFailed, "", m_source->Describe()});
    // Raised last, so listeners find the state, the play flag and any first frame in place.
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
    // Remembered before the state changes: a camera that was still opening or was lost is released
    // without onDisposed.
    const bool wasInitialized = m_state == State::Initialized;
    // A lost source was already closed when the loss was noticed.
    if (m_source && m_state != State::Lost)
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
    // Marked before any work, so a listener called from below that asks for the frame returns at
    // the check above.
    m_polledTick = tick;
    m_updatedThisTick = false;
    if (!m_source)
        return;

    if (m_state == State::Initializing) {
        if (m_source->Ready()) {
            FinishInitialize();
        } else if (runtime().clock().GameTime() - m_initializeStarted > initializeTimeout) {
            // Idle is not polled further, so after a timeout, even one that follows a reopening,
            // only Initialize starts the camera again.
            m_source->Close();
            m_state = State::Idle;
            ReportError(CameraErrorCode::Timeout, m_source->Describe() + " delivered no frame in time");
        }
        return;
    }
    if (m_state == State::Lost) {
        TryReopen();
        return;
    }
    if (m_state != State::Initialized)
        return;
    // Checked before the pause test, so a loss is noticed while paused too.
    if (auto error = m_source->TakeError()) {
        // The screen keeps its last frame; the camera is opened again from time to time, so that
        // plugging it back in brings the picture back.
        m_source->Close();
        m_state = State::Lost;
        m_lostAt = runtime().clock().GameTime();
        m_updatedThisTick = false;
        ReportError(CameraErrorCode::Lost, error->message());
        return;
    }
    if (!m_playing)
        return;
    // With no new frame the old picture stays and the tick does not count as updated.
    if (!m_source->Poll(runtime().clock().GameTime(), m_scratch))
        return;
    Adopt(m_scratch);
    m_updatedThisTick = true;
    ++m_framesTaken;
}

void CameraFrameHelper::TryReopen() {
    // A period of 0 or less turns reopening off.
    if (reopenPeriod <= 0.0f || runtime().clock().GameTime() - m_lostAt < reopenPeriod)
        return;
    // The wait restarts with each attempt: with a period of 2 seconds, a loss at 10 is followed by
    // attempts at about 12 and 14.
    m_lostAt = runtime().clock().GameTime();
    if (!m_source->Open(Request()).ok())
        return;
    spdlog::info("Camera: {} opened again", m_source->Describe());
    // Goes through the opening state again, so the timeout applies anew and onInitialized is
    // raised once more when the source is ready.
    m_state = State::Initializing;
    m_initializeStarted = runtime().clock().GameTime();
}

// Consumes the frame: buffers are swapped rather than copied where possible, so the caller must
// not expect its picture in taken afterwards.
void CameraFrameHelper::Adopt(cv::Mat& taken) {
    const bool fit = fitToRequestedSize || ProcessDefaults().fitToRequestedSize;
    // Remembers the delivered size, so the scaling message appears when the size changes and not
    // for every frame.
    if (fit && !taken.empty() && taken.size() != m_saidSize) {
        m_saidSize = taken.size();
        if (taken.cols != requestedWidth || taken.rows != requestedHeight) {
            spdlog::info("Camera: {} delivers {}x{}; frames are scaled to {}x{}", m_source->Describe(),
                         taken.cols, taken.rows, requestedWidth, requestedHeight);
        }
    }
    if (fit && requestedWidth > 0 && requestedHeight > 0 && !taken.empty() &&
        (taken.cols != requestedWidth || taken.rows != requestedHeight)) {
        // Cut to the requested proportions about the centre, then scale.
        const double wanted = static_cast<double>(requestedWidth) / requestedHeight;
        cv::Rect keep(0, 0, taken.cols, taken.rows);
        // A frame too wide loses its sides: 1920x1080 for 640x480 keeps 1440x1080 from x 240. One
        // too tall loses top and bottom: 480x640 keeps 480x360 from y 140. The lower limit of 1
        // prevents an empty cut, which resize would reject.
        if (static_cast<double>(taken.cols) / taken.rows > wanted) {
            keep.width = std::max(1, static_cast<int>(std::lround(taken.rows * wanted)));
            keep.x = (taken.cols - keep.width) / 2;
        } else {
            keep.height = std::max(1, static_cast<int>(std::lround(taken.cols / wanted)));
            keep.y = (taken.rows - keep.height) / 2;
        }
        // The cut already has the wanted proportions, so the width alone tells the direction. Area
        // averaging suits shrinking, linear interpolation enlarging.
        const bool shrinking = keep.width > requestedWidth;
        cv::resize(taken(keep), m_fitted, cv::Size(requestedWidth, requestedHeight), 0, 0,
                   shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        // The cut is a view into the frame's own pixels, so the result needs a separate buffer;
        // the swap keeps both for reuse.
        std::swap(taken, m_fitted);
    }
    // A mirror in the set-up flips the picture once more, on top of the screen's own flips.
    const bool horizontal = FlipsHorizontally();
    const bool vertical = FlipsVertically();
    if (horizontal || vertical) {
        // OpenCV's flip code is 1 for left to right, 0 for top to bottom and -1 for both.
        cv::flip(taken, m_frame, horizontal && vertical ? -1 : (horizontal ? 1 : 0));
    } else {
        std::swap(m_frame, taken);
    }
}

bool CameraFrameHelper::DidUpdateThisFrame() {
    // Polling here makes the answer independent of whether OnFrame has run yet in this tick.
    PollOnce();
    return m_updatedThisTick && IsPlaying();
}

const cv::Mat& CameraFrameHelper::GetMat() {
    PollOnce();
    // The reference is to the member itself: later polls change it and Dispose empties it, while a
    // lost camera leaves the last picture. Clone it to keep a frame.
    return m_frame;
}

void CameraFrameHelper::OnFrame() {
    PollOnce();
}

void CameraFrameHelper::OnDestroy() {
    Dispose();
}

// Callers set the state first, so a listener may call Initialize or Dispose from the event.
void CameraFrameHelper::ReportError(CameraErrorCode code, const std::string& message) {
    spdlog::error("Camera error {}: {}", static_cast<int>(code), message);
    TellStatus({false, code, message, m_source ? m_source->Describe() : std::string()});
    onErrorOccurred.Invoke(static_cast<int>(code));
}

void CameraFrameHelper::Register(ComponentRegistry& registry) {
    // The requested sizes are registered with 0 and kMaxRequestedSide as bounds; a side of 0 makes
    // Adopt skip the scaling.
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
        .Field("reopenPeriod", &CameraFrameHelper::reopenPeriod)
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
