#include "platform/camera/device_frame_source.h"
#include "platform/image_file.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <filesystem>

namespace platform {

namespace {
// A camera that fails this many reads in a row is taken as gone.
constexpr int kFailedReadsBeforeLost = 30;

// Webcams on Linux are V4L2 devices. Asking for that backend keeps OpenCV from probing every other
// one first (gphoto2 scans the USB bus for still cameras, slowly, and leaks what it finds).
#if defined(__linux__) && !defined(__ANDROID__)
constexpr int kCaptureBackend = cv::CAP_V4L2;
#else
constexpr int kCaptureBackend = cv::CAP_ANY;
#endif
}  // namespace

DeviceFrameSource::~DeviceFrameSource() {
    Close();
}

Status DeviceFrameSource::Open(const CameraRequest& request) {
    Close();
    try {
        if (!m_capture.open(m_deviceIndex, kCaptureBackend))
            return Status::Error("cannot open " + Describe());
        m_capture.set(cv::CAP_PROP_FRAME_WIDTH, request.width);
        m_capture.set(cv::CAP_PROP_FRAME_HEIGHT, request.height);
    } catch (const cv::Exception& error) {
        return Status::Error("cannot open " + Describe() + ": " + error.what());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fresh = m_anyFrame = m_lost = m_lostReported = false;
        m_latest.release();
    }
    m_stop = false;
    m_thread = std::thread(&DeviceFrameSource::CaptureLoop, this);
    return Status::Ok();
}

void DeviceFrameSource::CaptureLoop() {
    cv::Mat bgr;
    cv::Mat rgba;
    int failedReads = 0;
    while (!m_stop) {
        bool read = false;
        try {
            // The conversion is inside too: a driver may hand over a layout it cannot take (two
            // channels, say), which must not end the capture thread, and with it the app.
            read = m_capture.read(bgr) && DecodedImageToRgba(bgr, rgba);
        } catch (const cv::Exception& error) {
            spdlog::warn("{}: read failed: {}", Describe(), error.what());
        }
        if (!read) {
            if (++failedReads >= kFailedReadsBeforeLost) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lost = true;
                return;
            }
            // A failed read returns at once; pause briefly so a dead camera does not spin a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        failedReads = 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(m_latest, rgba);
        m_fresh = true;
        m_anyFrame = true;
    }
}

bool DeviceFrameSource::Ready() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_anyFrame;
}

bool DeviceFrameSource::Poll(double /*gameTime*/, cv::Mat& frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_fresh)
        return false;
    m_latest.copyTo(frame);
    m_fresh = false;
    return true;
}

std::optional<Status> DeviceFrameSource::TakeError() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_lost || m_lostReported)
        return std::nullopt;
    m_lostReported = true;
    return Status::Error(Describe() + " stopped delivering frames");
}

void DeviceFrameSource::Close() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_capture.isOpened())
        m_capture.release();
}

std::string DeviceFrameSource::Describe() const {
    return "device camera " + std::to_string(m_deviceIndex);
}

bool DeviceCameraPresent() {
    std::error_code error;
    return std::filesystem::exists("/dev/video0", error);
}

bool DeviceCameraDelivers(int index, double timeoutSeconds) {
#if defined(__linux__) && !defined(__ANDROID__)
    std::error_code error;
    if (!std::filesystem::exists("/dev/video" + std::to_string(index), error))
        return false;
#endif
    try {
        cv::VideoCapture capture;
        if (!capture.open(index, kCaptureBackend))
            return false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        cv::Mat frame;
        while (std::chrono::steady_clock::now() < deadline) {
            if (capture.read(frame) && !frame.empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } catch (const cv::Exception& exception) {
        spdlog::warn("device camera {}: {}", index, exception.what());
    }
    return false;
}

}  // namespace platform
