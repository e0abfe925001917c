#pragma once

#include "platform/camera/frame_source.h"
#include "platform/component.h"
#include "platform/event.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class ComponentRegistry;

// What a screen's camera just went through, for the app to say on screen.
struct CameraStatus {
    bool ready = false;  // true: it opened and delivers frames; false: `code` went wrong
    CameraErrorCode code = CameraErrorCode::OpenFailed;
    std::string message;    // what went wrong, for the user
    std::string described;  // which camera ("device camera 0", "virtual table")
};

// What the app sets for every screen's camera, process-wide (its command line and settings).
struct CameraDefaults {
    // The source spec used when a screen's `source` is empty (see MakeFrameSource).
    std::string source;
    // The size asked of the camera; 0 asks for the screen's requested size.
    int captureWidth = 0;
    int captureHeight = 0;
    // Flips on top of each screen's own, for a board seen through a mirror.
    bool mirrorHorizontal = false;
    bool mirrorVertical = false;
    // Delivers every frame at the screen's requested size, whatever the camera sends.
    bool fitToRequestedSize = false;
    // Told whenever a screen's camera fails or becomes ready after opening, so that the app can
    // say so on screen. Main thread.
    std::function<void(const CameraStatus& status)> onStatus;
};

// A screen's camera: opens a frame source, takes at most one new frame per frame tick while it
// plays, applies the requested flips and keeps the current frame (RGBA, row 0 at the top) for
// whoever reads it in that tick. Initialising may finish in a later tick (a device camera waits for
// its first frame); the outcome is announced through onInitialized or onErrorOccurred. Destroying
// the helper releases the camera (and announces onDisposed). Main thread only.
class CameraFrameHelper : public Component {
  public:
    ~CameraFrameHelper() override;

    // Configured. Which source to open (see MakeFrameSource); "" uses the process default.
    std::string source;
    bool requestedIsFrontFacing = true;
    bool flipHorizontal = false;
    bool flipVertical = false;
    // 0 takes the source's own size; a screen file may ask for at most kMaxRequestedSide.
    int requestedWidth = 640;
    int requestedHeight = 480;
    static constexpr int kMaxRequestedSide = 4096;
    // When set, frames of another size are cut to the requested proportions (about their centre)
    // and scaled to the requested size, so that recognizers tuned in pixels at that size see what
    // they were tuned for even from a camera that cannot deliver it. Off: frames keep their size.
    bool fitToRequestedSize = false;
    // Device indices that the front and back camera map to.
    int frontDeviceIndex = 0;
    int backDeviceIndex = 1;
    // Starts playing as soon as the camera is ready.
    bool playOnInitialize = true;
    // Seconds of game time to wait for a camera to become ready before reporting a time-out.
    float initializeTimeout = 10.0f;
    // After a camera stops delivering (unplugged), it is opened again every this many seconds of
    // game time until it delivers again; 0 leaves it closed.
    float reopenPeriod = 2.0f;

    Event<> onInitialized;
    Event<> onDisposed;
    // Carries a CameraErrorCode as int.
    Event<int> onErrorOccurred;

    // The source spec used when `source` is empty (the app sets it from its command line).
    static void SetDefaultSource(std::string spec);
    static const std::string& DefaultSource();
    // Every default at once (SetDefaultSource changes only the source).
    static void SetDefaults(CameraDefaults defaults);
    static const CameraDefaults& Defaults();

    // Uses `frameSource` instead of one made from `source` (tests, the app's virtual table). Takes
    // effect at the next Initialize and is kept across re-initialisations.
    void SetFrameSource(std::unique_ptr<FrameSource> frameSource);
    FrameSource* GetFrameSource() const { return m_source.get(); }

    // Opens the camera; releases it first when it is open (announcing onDisposed). Failures are
    // logged and announced through onErrorOccurred.
    void Initialize();
    bool IsInitialized() const { return m_state == State::Initialized; }
    bool IsInitializing() const { return m_state == State::Initializing; }
    // Starts or resumes taking frames; ignored before the camera is ready.
    void Play();
    // Stops taking frames; the current frame stays.
    void Pause();
    bool IsPlaying() const { return IsInitialized() && m_playing; }
    // Releases the camera and announces onDisposed; nothing when it is not open.
    void Dispose();

    // Whether delivered frames are flipped, the screen's flips and the app's mirror together (to
    // map a point of a shown frame back to the camera's own picture).
    bool FlipsHorizontally() const { return flipHorizontal != Defaults().mirrorHorizontal; }
    bool FlipsVertically() const { return flipVertical != Defaults().mirrorVertical; }

    // True in the frame tick in which a new frame arrived.
    bool DidUpdateThisFrame();
    // The current frame, owned by the helper and replaced in place by later frames; empty before the
    // first frame. Read it in the tick; copy it to keep it.
    const cv::Mat& GetMat();
    // Number of frames taken since the camera was opened.
    std::int64_t FramesTaken() const { return m_framesTaken; }

    static void Register(ComponentRegistry& registry);

  protected:
    void OnFrame() override;
    void OnDestroy() override;

  private:
    enum class State { Idle, Initializing, Initialized, Lost };

    // Takes this tick's frame once per tick, whoever asks first.
    void PollOnce();
    void FinishInitialize();
    void ReportError(CameraErrorCode code, const std::string& message);
    // Opens the source again once a reopen period has passed since the loss.
    void TryReopen();
    CameraRequest Request() const;
    // Flips and fits a frame taken from the source into m_frame.
    void Adopt(cv::Mat& taken);

    std::unique_ptr<FrameSource> m_source;
    bool m_sourceInjected = false;
    State m_state = State::Idle;
    bool m_playing = false;
    cv::Mat m_frame;
    cv::Mat m_scratch;
    cv::Mat m_fitted;
    std::int64_t m_polledTick = -1;
    bool m_updatedThisTick = false;
    double m_initializeStarted = 0.0;
    double m_lostAt = 0.0;
    // The delivered size last said in the log, so that a scaled size is said once per size.
    cv::Size m_saidSize;
    std::int64_t m_framesTaken = 0;
};

// Registers CameraFrameHelper with its fields and operations.
void RegisterCameraComponents(ComponentRegistry& registry);

}  // namespace platform
