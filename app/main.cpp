// The Tilebook app: assembles the platform, the services and the screens, opens the first screen
// and runs the frame loop.

#include "app/analytics.h"
#include "app/assembly/app_components.h"
#include "app/assembly/content_folders.h"
#include "app/command_line.h"
#include "platform/audio/audio_driver.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/device_frame_source.h"
#include "platform/log.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/widgets/asset_paths.h"
#include "sim/virtual_table_source.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The camera the screens open: the one asked for, else the first device camera when there is one,
// else the virtual table.
std::string ChooseCamera(const std::string& asked) {
    if (!asked.empty())
        return asked;
    if (platform::DeviceCameraPresent())
        return "";
    spdlog::info("No camera found: the virtual table stands in for it (move its pieces with the mouse)");
    return "virtual";
}

}  // namespace

int main(int argc, char** argv) {
    platform::InitLog();
    auto parsed = tilebook::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok()) {
        std::fprintf(stderr, "tilebook: %s\n%s", parsed.status().message().c_str(),
                     tilebook::Usage().c_str());
        return 2;
    }
    const tilebook::CommandLine& line = parsed.value();
    if (line.help) {
        std::fputs(tilebook::Usage().c_str(), stdout);
        return 0;
    }

    auto folders = platform::ResolveDataFolders(line.dataDir);
    if (!folders.ok()) {
        spdlog::critical("Cannot find a folder for the app's data: {}", folders.status().message());
        return 1;
    }
    auto store = platform::PreferenceStore::Open(folders.value().data / platform::kPreferenceFileName);
    if (!store.ok()) {
        spdlog::critical("Cannot open the preference store: {}", store.status().message());
        return 1;
    }
    sim::RegisterVirtualTableCamera();
    platform::CameraFrameHelper::SetDefaultSource(ChooseCamera(line.camera));

    platform::Settings settings = platform::Settings::Load(folders.value().config);
    Orvo::Analytics::Configure(settings);

    // Sound on the real device; a headless run, or a machine without one, plays silently.
    std::unique_ptr<platform::audio::MixerAudioDriver> mixer;
    if (!line.headless) {
        auto opened = platform::audio::MixerAudioDriver::Open();
        if (opened.ok()) {
            mixer = std::move(opened).value();
            platform::audio::SetDriver(mixer.get());
        } else {
            spdlog::warn("Sound is off: {}", opened.status().message());
        }
    }

    platform::RuntimeOptions options;
    options.fixedStep = line.headless ? 1.0 / 60.0 : 0.0;
    options.sceneFolders = tilebook::SceneFolders(line.contentDirs);
    platform::SetAssetRoots(tilebook::AssetRoots(options.sceneFolders));
    platform::Runtime runtime(std::move(options));
    runtime.SetPreferences(std::move(store).value());
    tilebook::RegisterAppComponents(runtime.registry());

    // Headless runs draw offscreen, so --screenshot works without a display.
    platform::render::WindowOptions windowOptions;
    windowOptions.offscreen = line.headless;
    windowOptions.width = line.headless ? 720 : 540;
    windowOptions.height = line.headless ? 1280 : 960;
    windowOptions.keepLastFrame = line.screenshot.has_value();
    auto window = platform::render::Window::Open(windowOptions);
    if (!window.ok()) {
        spdlog::critical("Cannot open the window: {}", window.status().message());
        return 1;
    }
    window.value()->Attach(runtime);

    platform::Status loaded =
        line.scene.empty() ? runtime.screens().LoadIndex(0) : runtime.screens().Load(line.scene);
    if (!loaded.ok())
        return 1;

    if (line.frames > 0) {
        runtime.Steps(line.frames);
    } else {
        runtime.RunUntilQuit();
    }
    if (line.screenshot) {
        if (platform::Status saved = window.value()->SaveScreenshot(*line.screenshot); !saved.ok()) {
            spdlog::error("Screenshot not written: {}", saved.message());
            return 1;
        }
    }
    platform::audio::SetDriver(nullptr);
    return 0;
}
