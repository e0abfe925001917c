#pragma once

#include "platform/camera/frame_source.h"

#include <opencv2/videoio.hpp>

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

// A device camera through OpenCV's VideoCapture. Reading a camera blocks until its next frame, so
// a capture thread of the source reads continuously and keeps only the newest frame; Poll hands
// that over on the main thread. Frames are converted to RGBA on the capture thread.
class DeviceFrameSource : public FrameSource {
  public:
    explicit DeviceFrameSource(int deviceIndex) : m_deviceIndex(deviceIndex) {}
    ~DeviceFrameSource() override;

    Status Open(const CameraRequest& request) override;
    bool Ready() override;
    bool Poll(double gameTime, cv::Mat& frame) override;
    std::optional<Status> TakeError() override;
    void Close() override;
    std::string Describe() const override;

  private:
    void CaptureLoop();

    const int m_deviceIndex;
    cv::VideoCapture m_capture;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // Guarded by m_mutex: the newest frame and whether Poll has taken it.
    std::mutex m_mutex;
    cv::Mat m_latest;
    bool m_fresh = false;
    bool m_anyFrame = false;
    bool m_lost = false;
    bool m_lostReported = false;
};

// Whether the system shows a device camera that the "device" source could open. It looks and does
// not open anything, so it is quick and never takes a camera from another program. On desktop Linux
// a camera is a video device node; another system answers here from its own camera service.
// Any thread.
bool DeviceCameraPresent();

// Whether device camera `index` opens and delivers a picture within `timeoutSeconds`; it is
// released again before the answer. Without a device there is nothing to open and the answer
// comes at once. A device node that is there but refuses (busy, no permission, not a capture
// device) answers false. Main thread, at start-up.
bool DeviceCameraDelivers(int index, double timeoutSeconds = 3.0);

}  // namespace platform
