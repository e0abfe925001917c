#pragma once

#include "platform/camera/frame_source.h"

#include <deque>

namespace platform {

// A frame source that a test drives: the test pushes frames and each pushed frame is delivered in
// one later tick (one frame per tick, in push order), so the test decides in which ticks a new
// frame arrives. Readiness and open failures are under the test's control too. Main thread.
class ScriptedFrameSource : public FrameSource {
  public:
    // Queues a frame (copied) for a later tick.
    void Push(const cv::Mat& rgba);
    std::size_t Pending() const { return m_queue.size(); }
    // While false the helper keeps waiting for the camera (default true).
    void SetReady(bool ready) { m_ready = ready; }
    // The next Open fails with this message (once).
    void FailNextOpen(std::string message) { m_openFailure = std::move(message); }
    // Reported once through TakeError, as a camera that stopped working would.
    void ReportLost(std::string message) { m_lost = std::move(message); }

    int OpenCount() const { return m_openCount; }
    int CloseCount() const { return m_closeCount; }
    const CameraRequest& LastRequest() const { return m_request; }

    Status Open(const CameraRequest& request) override;
    bool Ready() override { return m_ready; }
    bool Poll(double gameTime, cv::Mat& frame) override;
    std::optional<Status> TakeError() override;
    void Close() override { ++m_closeCount; }
    std::string Describe() const override { return "scripted frames"; }

  private:
    std::deque<cv::Mat> m_queue;
    bool m_ready = true;
    std::optional<std::string> m_openFailure;
    std::optional<std::string> m_lost;
    CameraRequest m_request;
    int m_openCount = 0;
    int m_closeCount = 0;
};

}  // namespace platform
