#pragma once

#include "platform/camera/camera_frame_helper.h"
#include "platform/component.h"
#include "platform/registry.h"
#include "platform/texture.h"
#include "platform/widgets/raw_image.h"
#include "recognition/contour_data.h"

#include <opencv2/core.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvo::OpenCV {

// The base of every camera recognizer. It opens the screen's camera, hands the newest frame to one
// worker thread whenever the worker is idle (frames that arrive while it is busy are dropped),
// has the worker run ProcessCameraMat on its own copy, and on the main thread calls
// OnProcessComplete once for each analysed frame, in order. In debug mode it shows each analysed
// frame, with whatever the worker drew on it, in the preview widget.
//
// Threads: everything here runs on the main thread except ProcessCameraMat and the worker loop.
// The four hand-off flags are the only control state shared with the worker; each access takes
// `sync` for that access alone. While shouldDetectInMultiThread is true the worker owns mat4Thread
// and the subclass's result fields; otherwise the main thread does. An idle worker sleeps on a
// condition variable until a frame is handed over or it is asked to stop.
class RecognizerBaseClass : public platform::Component {
  public:
    using ContourData = Orvo::OpenCV::ContourData;

    RecognizerBaseClass();
    ~RecognizerBaseClass() override;

    // Bound in the layout to the camera's initialised event: (re)starts the worker, creates the
    // preview texture and calls OnInitialized with the current frame.
    void OnCameraHelperInitialised();
    // Bound to the camera's disposed event: stops the worker, releases the frame copy and the
    // preview texture and calls OnDisposed.
    void OnCameraHelperDisposed();
    // Bound to the camera's error event: logs the code, changes nothing.
    void OnCameraHelperErrorOccurred(int errorCode);

    // The contours of a binary edge image (every contour, as a list), each measured, in the order
    // findContours returns them. An empty or non-8-bit image gives an empty list.
    static std::vector<ContourData> CalculateContourData(const cv::Mat& sourceMat);
    // The outline of the play area: the largest clockwise-on-screen (orientation -1) contour whose
    // approximation is convex with at most 8 corners, larger than 0.2 % of totalArea, and whose
    // bounding rectangle contains centerPoint. Returns a pointer into contoursData (valid as long as
    // the list), or null when none qualifies; the earliest wins among equal areas.
    static const ContourData* GetBoundingContour(const std::vector<ContourData>& contoursData,
                                                 cv::Point2d centerPoint, double totalArea);

    // True while the preview of analysed frames is shown; decided when the screen starts.
    bool showPreview = false;
    // Configured: the screen's camera and the preview widget.
    platform::CameraFrameHelper* cameraHelper = nullptr;

    // Registers the base's own entry, "RecognizerBaseClass": its configured fields and bindable
    // operations, with no factory (the class is abstract). Recognizers inherit it, and bindings or
    // references may name the base. Registering it again replaces it with the same entry.
    static void RegisterBaseType(platform::ComponentRegistry& registry);
    // Makes a recognizer's registration inherit the base's entry, registering that entry first when
    // the registry does not have it yet:
    //   RecognizerBaseClass::RegisterBase(registry.Register<ShapeRecognizer>("ShapeRecognizer"));
    template <typename C>
    static platform::ComponentRegistry::Builder<C>& RegisterBase(
        platform::ComponentRegistry::Builder<C>& builder);
    // The same for a builder fresh from Register; returns a copy, which refers to the same entry.
    template <typename C>
    static platform::ComponentRegistry::Builder<C> RegisterBase(
        platform::ComponentRegistry::Builder<C>&& builder) {
        RegisterBase(builder);
        return builder;
    }

    // For tests and tools: whether a worker is queued or running, and the preview texture.
    bool HasWorker();
    const std::shared_ptr<platform::Texture>& PreviewTexture() const { return previewTexture; }
    // Blocks until the worker has published the frame it was handed (at once when it holds none or
    // there is no worker). For tests and tools that must know a result is ready; main thread.
    void WaitUntilIdle();
    // The preview widget, when it is not configured in the layout. Set before the screen starts.
    void SetPreviewWidget(platform::RawImage* widget) { CameraFeedRaw = widget; }

  protected:
    // Analyse one RGBA frame (mat4Thread) on the worker; what is left in it is what the preview shows.
    virtual void ProcessCameraMat(cv::Mat& sourceMat) = 0;
    // Deliver the stored result, on the main thread, once per analysed frame.
    virtual void OnProcessComplete() = 0;
    // The camera is ready: size the working matrices from its frame. Main thread.
    virtual void OnInitialized(const cv::Mat& cameraMat) = 0;
    // The camera was released: free the working matrices. Main thread.
    virtual void OnDisposed() = 0;

    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    // Stops any worker, clears both hand-off flags and starts a fresh worker.
    void InitThread();
    // Queues one work item on the shared thread pool that runs the worker loop.
    void StartThread();
    // Asks the worker (running, or queued and not yet started) to stop and waits until it has.
    void StopThread();

  private:
    void ThreadWorker();
    void ShowPreview();
    // Sizes the preview and, through OnInitialized, the working matrices to a frame of a new size.
    void FollowFrameSize(const cv::Mat& frame);

    bool isThreadRunning();
    void isThreadRunning(bool value);
    bool shouldStopThread();
    void shouldStopThread(bool value);
    bool shouldDetectInMultiThread();
    void shouldDetectInMultiThread(bool value);
    bool didUpdateTheDetectionResult();
    void didUpdateTheDetectionResult(bool value);

    platform::RawImage* CameraFeedRaw = nullptr;
    std::shared_ptr<platform::Texture> previewTexture;
    cv::Mat mat4Thread;

    // Guarded by sync.
    std::mutex sync;
    bool _isThreadRunning = false;
    bool _shouldStopThread = false;
    bool _shouldDetectInMultiThread = false;
    bool _didUpdateTheDetectionResult = false;
    // A worker has been queued and has not yet returned (covers the time before it enters its loop).
    bool m_workerQueued = false;
    // Wakes the idle worker (a frame or a stop request); and the main thread waiting in StopThread
    // or WaitUntilIdle (the worker published a frame or returned).
    std::condition_variable m_workerWake;
    std::condition_variable m_workerDone;

    // True once OnInitialized has run for the open camera: only then are frames handed over.
    bool m_readyForFrames = false;
    bool m_loggedPreviewMismatch = false;
    // The frame size the working matrices were made for (OnInitialized).
    cv::Size m_frameSize;
};

inline void RecognizerBaseClass::RegisterBaseType(platform::ComponentRegistry& registry) {
    registry.RegisterBaseOnly<RecognizerBaseClass>("RecognizerBaseClass")
        .Field("cameraHelper", &RecognizerBaseClass::cameraHelper)
        .Field("CameraFeedRaw", &RecognizerBaseClass::CameraFeedRaw)
        .Operation("OnCameraHelperInitialised", &RecognizerBaseClass::OnCameraHelperInitialised)
        .Operation("OnCameraHelperDisposed", &RecognizerBaseClass::OnCameraHelperDisposed)
        .Operation("OnCameraHelperErrorOccurred", &RecognizerBaseClass::OnCameraHelperErrorOccurred);
}

template <typename C>
platform::ComponentRegistry::Builder<C>& RecognizerBaseClass::RegisterBase(
    platform::ComponentRegistry::Builder<C>& builder) {
    static_assert(std::is_base_of_v<RecognizerBaseClass, C>, "RegisterBase takes recognizer types");
    // A tool that registers one recognizer alone still gets the base it inherits.
    if (!builder.registry().Find("RecognizerBaseClass"))
        RegisterBaseType(builder.registry());
    builder.Inherits("RecognizerBaseClass");
    return builder;
}

}  // namespace Orvo::OpenCV
