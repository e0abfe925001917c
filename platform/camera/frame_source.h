#pragma once

#include "platform/status.h"

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// What a screen asks of its camera.
struct CameraRequest {
    bool frontFacing = true;
    int width = 640;
    int height = 480;
};

// Codes that CameraFrameHelper's error event carries.
enum class CameraErrorCode : int {
    SourceNotFound = 1,  // the named camera, file, folder or plug-in does not exist
    OpenFailed = 2,      // it exists but could not be opened
    Timeout = 3,         // opened, but no frame arrived in time
    Lost = 4,            // delivered frames, then stopped working
};

// A producer of camera frames behind CameraFrameHelper: a device camera, a video file or image
// folder, a scripted source in tests, or a plug-in such as the virtual table. Frames are RGBA,
// 8 bits per channel, row 0 at the top. All calls come from the main thread; a source that
// captures on a thread of its own hands frames over inside Poll.
class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Prepares the source. A failure is reported to the screen through the error event.
    virtual Status Open(const CameraRequest& request) = 0;
    // True once frames can be taken (a device camera after its first frame). Polled every tick
    // while the helper is initialising.
    virtual bool Ready() { return true; }
    // Called at most once per frame tick while the camera plays. When a frame newer than the last
    // one taken is there, writes it into `frame` (reusing its buffer when the size stays) and
    // returns true. `gameTime` is the frame loop's game time in seconds, for sources that pace
    // themselves.
    virtual bool Poll(double gameTime, cv::Mat& frame) = 0;
    // A failure that happened after Open (a camera unplugged); none while all is well. The helper
    // reports it once through its error event.
    virtual std::optional<Status> TakeError() { return std::nullopt; }
    // Releases the device or file. Open may be called again afterwards.
    virtual void Close() = 0;
    // One line for the log ("device camera 0", "image folder /x").
    virtual std::string Describe() const = 0;
};

using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>()>;

// Makes a plug-in source available under `name` (for instance "virtual"), process-wide. A later
// registration of the same name replaces the first. Main thread.
void RegisterFrameSource(const std::string& name, FrameSourceFactory factory);
bool HasFrameSource(const std::string& name);

// The source that `spec` names:
//   "" or "device"   the device camera for request.frontFacing (frontIndex or backIndex);
//   "3"              device camera 3;
//   a plug-in name   that plug-in;
//   a path           a folder of images or a video file, looping.
// Fails with a message that repeats the camera asked for when nothing matches.
StatusOr<std::unique_ptr<FrameSource>> MakeFrameSource(const std::string& spec, const CameraRequest& request,
                                                       int frontIndex = 0, int backIndex = 1);

}  // namespace platform
