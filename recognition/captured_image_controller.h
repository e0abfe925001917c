#pragma once

#include "platform/component.h"

#include <opencv2/core.hpp>

#include <memory>

namespace platform {
class CameraFrameHelper;
class ComponentRegistry;
class RawImage;
class Texture;
}  // namespace platform

namespace Orvo::OpenCV {

// Whoever turns a captured camera picture into the page's pictures (the colouring page processor
// implements it). Main thread.
class CapturedPictureProcessor {
  public:
    virtual ~CapturedPictureProcessor() = default;
    // `picture` is RGBA with row 0 at the top; the processor may keep it.
    virtual void ProcessImage(std::shared_ptr<platform::Texture> picture) = 0;
};

// Captures the screen camera's current frame as a picture, turned a quarter-turn clockwise, shows
// it in `capturedView` and hands it to the page processor. Main thread only.
class CapturedImageController : public platform::Component {
  public:
    // Configured; each may be absent.
    platform::RawImage* capturedView = nullptr;
    platform::CameraFrameHelper* frameSource = nullptr;
    CapturedPictureProcessor* imageProcessor = nullptr;

    // Captures the frame source's current frame; nothing happens when there is none.
    void OnClick();
    // Turns an RGBA frame 90 degrees clockwise into a new picture, shows it and hands it to the
    // processor. Returns the picture (null for an empty or non-RGBA matrix, after one log line).
    std::shared_ptr<platform::Texture> CreateTexture(const cv::Mat& mat);

    // The picture of the last capture.
    const std::shared_ptr<platform::Texture>& LastPicture() const { return m_lastPicture; }

    static void Register(platform::ComponentRegistry& registry);

  private:
    std::shared_ptr<platform::Texture> m_lastPicture;
};

}  // namespace Orvo::OpenCV
