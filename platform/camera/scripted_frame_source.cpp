/*
 * Replays pushed frames in order, one per Poll, and reports scripted failures once each; queued
 * frames survive a reopening.
 */
#include "platform/camera/scripted_frame_source.h"

namespace platform {

void ScriptedFrameSource::Push(const cv::Mat& rgba) {
    // Cloned because a cv::Mat copy shares pixels, and the caller may reuse its buffer.
    m_queue.push_back(rgba.clone());
}

Status ScriptedFrameSource::Open(const CameraRequest& request) {
    ++m_openCount;
    m_request = request;
    if (m_openFailure) {
        std::string message = std::move(*m_openFailure);
        // Cleared so that the next Open succeeds, which lets a retry be played through.
        m_openFailure.reset();
        return Status::Error(message);
    }
    return Status::Ok();
}

bool ScriptedFrameSource::Poll(double /*gameTime*/, cv::Mat& frame) {
    if (m_queue.empty())
        return false;
    m_queue.front().copyTo(frame);
    m_queue.pop_front();
    return true;
}

std::optional<Status> ScriptedFrameSource::TakeError() {
    if (!m_lost)
        return std::nullopt;
    Status status = Status::Error(*m_lost);
    m_lost.reset();
    return status;
}

}  // namespace platform
