/*
 * Plays a folder of images or a video as a looping camera, paced by game time. Open finds out
 * which of the two the path is and lists the images or opens the video. Poll then decides whether
 * a frame is due and lets ReadNext fetch it as RGBA. Close resets position and pacing, and Open
 * calls it first, so reopening starts from the first frame.
 */
#include "platform/camera/file_frame_source.h"
#include "platform/image_file.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool IsImageFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp";
}

}  // namespace

FileFrameSource::FileFrameSource(std::filesystem::path path, double framesPerSecond)
    : m_path(std::move(path)), m_period(framesPerSecond > 0 ? 1.0 / framesPerSecond : 0.0) {
    std::error_code error;
    // Set here already so that Describe can word a folder correctly before Open; a missing path
    // counts as a video.
    m_isFolder = std::filesystem::is_directory(m_path, error);
}

Status FileFrameSource::Open(const CameraRequest& /*request*/) {
    Close();
    std::error_code error;
    if (std::filesystem::is_directory(m_path, error)) {
        m_isFolder = true;
        m_images.clear();
        for (const auto& entry : std::filesystem::directory_iterator(m_path, error)) {
            if (entry.is_regular_file() && IsImageFile(entry.path()))
                m_images.push_back(entry.path());
        }
        // Directory order is unspecified, so sorting fixes the play order. Names compare as text:
        // 10.png plays before 2.png.
        std::sort(m_images.begin(), m_images.end());
        if (m_images.empty())
            return Status::Error("image folder '" + m_path.string() + "' holds no images");
        return Status::Ok();
    }
    if (!std::filesystem::is_regular_file(m_path, error)) {
        return Status::Error("no video file or image folder at '" + m_path.string() + "'");
    }
    m_isFolder = false;
    try {
        if (!m_video.open(m_path.string()))
            return Status::Error("cannot open video '" + m_path.string() + "'");
    } catch (const cv::Exception& exception) {
        return Status::Error("cannot open video '" + m_path.string() + "': " + exception.what());
    }
    return Status::Ok();
}

bool FileFrameSource::ReadNext(cv::Mat& rgba) {
    if (m_isFolder) {
        // A file that cannot be read is skipped; after one round of failures there is no frame.
        for (std::size_t tries = 0; tries < m_images.size(); ++tries) {
            const std::filesystem::path& file = m_images[m_next];
            // Moves on before the read, so a bad file does not hold up the next call; three images
            // go 0, 1, 2, 0.
            m_next = (m_next + 1) % m_images.size();
            auto read = ReadRgbaImage(file);
            if (read.ok()) {
                rgba = std::move(read).value();
                return true;
            }
            spdlog::warn("{}: {}; skipped", Describe(), read.status().message());
        }
        return false;
    }
    if (!m_video.isOpened())
        return false;
    try {
        if (!m_video.read(m_read) || m_read.empty()) {
            // End of the video: start again from the first frame.
            m_video.set(cv::CAP_PROP_POS_FRAMES, 0);
            // Rewinds once only: a video that yields nothing from its start gives no frame instead
            // of looping here.
            if (!m_video.read(m_read) || m_read.empty())
                return false;
        }
    } catch (const cv::Exception& exception) {
        spdlog::warn("{}: read failed: {}", Describe(), exception.what());
        return false;
    }
    return DecodedImageToRgba(m_read, rgba);
}

// At 30 frames per second, a first poll at 5.00 sets the due time to 5.033. One at 5.04 is under a
// period late and sets 5.067; one at 6.00 is over a period late and sets 6.033, without reading
// the missed frames.
bool FileFrameSource::Poll(double gameTime, cv::Mat& frame) {
    // A negative due time marks the first poll, which is due at once. The tolerance keeps rounding
    // in the summed periods from delaying a frame by a tick.
    if (m_nextFrameTime >= 0.0 && gameTime + 1e-9 < m_nextFrameTime)
        return false;
    // Pace from the previous due time so the rate holds; catch up after a long pause.
    m_nextFrameTime = (m_nextFrameTime < 0.0 || gameTime - m_nextFrameTime > m_period)
                          ? gameTime + m_period
                          : m_nextFrameTime + m_period;
    return ReadNext(frame);
}

void FileFrameSource::Close() {
    if (m_video.isOpened())
        m_video.release();
    m_next = 0;
    m_nextFrameTime = -1.0;
}

std::string FileFrameSource::Describe() const {
    return (m_isFolder ? "image folder '" : "video '") + m_path.string() + "'";
}

}  // namespace platform
