/*
 * Turns a camera spec into an unopened frame source and keeps the process-wide table of plug-in
 * factories. MakeFrameSource tries device words, short numbers, plug-in names and paths in that
 * order, and the first match wins. A plug-in named "device" or "12" is therefore never reached,
 * while one sharing its name with a file hides that file.
 */
#include "platform/camera/frame_source.h"

#include "platform/camera/device_frame_source.h"
#include "platform/camera/file_frame_source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace platform {

namespace {
std::map<std::string, FrameSourceFactory>& PlugIns() {
    // Built on first use, so a registration made during static initialisation still finds a
    // constructed map.
    static std::map<std::string, FrameSourceFactory> plugIns;
    return plugIns;
}
}  // namespace

void RegisterFrameSource(const std::string& name, FrameSourceFactory factory) {
    PlugIns()[name] = std::move(factory);
}

bool HasFrameSource(const std::string& name) {
    return PlugIns().count(name) > 0;
}

StatusOr<std::unique_ptr<FrameSource>> MakeFrameSource(const std::string& spec, const CameraRequest& request,
                                                       int frontIndex, int backIndex) {
    if (spec.empty() || spec == "device") {
        return std::unique_ptr<FrameSource>(
            std::make_unique<DeviceFrameSource>(request.frontFacing ? frontIndex : backIndex));
    }
    // At most three digits keeps std::stoi in range. A folder named "7" can still be reached as
    // "./7".
    if (spec.size() < 4 &&
        std::all_of(spec.begin(), spec.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::unique_ptr<FrameSource>(std::make_unique<DeviceFrameSource>(std::stoi(spec)));
    }
    if (auto plugIn = PlugIns().find(spec); plugIn != PlugIns().end()) {
        std::unique_ptr<FrameSource> source = plugIn->second();
        if (!source)
            return Status::Error("camera plug-in '" + spec + "' made no source");
        return source;
    }
    std::error_code error;
    // Only existence is checked here; an unreadable file fails later, in Open.
    if (std::filesystem::exists(spec, error)) {
        return std::unique_ptr<FrameSource>(std::make_unique<FileFrameSource>(spec));
    }
    return Status::Error("no camera '" + spec +
                         "': not a device index, a camera plug-in or an existing file or folder");
}

}  // namespace platform
