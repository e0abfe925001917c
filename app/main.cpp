// The Tilebook app: assembles the platform, the services and the screens, opens the first screen
// and runs the frame loop.

#include "app/analytics.h"
#include "app/assembly/app_components.h"
#include "app/assembly/content_folders.h"
#include "app/assembly/headless_demo.h"
#include "app/camera_notice.h"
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
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The camera the screens open: the one asked for, else the first device camera that opens and
// delivers a picture, else the virtual table.
std::string ChooseCamera(const std::string& asked) {
    if (!asked.empty())
        return asked;
    if (platform::DeviceCameraDelivers(0))
        return "";
    spdlog::info("No camera found: the virtual table stands in for it (move its pieces with the mouse)");
    return "virtual";
}

// The mirror of the command line, else of the settings file, else none.
platform::StatusOr<tilebook::Mirror> ChooseMirror(const tilebook::CommandLine& line,
                                                  const platform::Settings& settings) {
    if (line.mirror)
        return *line.mirror;
    if (settings.CameraMirror().empty())
        return tilebook::Mirror::None;
    auto mirror = tilebook::ParseMirror(settings.CameraMirror());
    if (!mirror.ok())
        return platform::Status::Error("the settings file's camera mirror: " + mirror.status().message());
    return mirror;
}

constexpr const char* kNoDisplay =
    "tilebook: no display was found, so there is nowhere to show the app.\n"
    "Run it on a desktop, or without a window:\n"
    "  tilebook --headless --frames 600 --screenshot shot.png\n"
    "  scripts/run            (with no display it plays the headless demo)\n";

// Whether a window can be shown: on desktop Linux a display server must be there, unless SDL's
// video driver was chosen on purpose (SDL_VIDEODRIVER). Without this check SDL falls back to a
// driver that draws nowhere and the app would run unseen.
bool DisplayAvailable() {
#if defined(__linux__) && !defined(__ANDROID__)
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
#else
    return true;
#endif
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
    tilebook::CommandLine line = parsed.value();
    // The demo plays by itself: no window, the virtual table as the camera and a fresh data folder
    // of its own, so that it never touches the family's progress.
    if (line.demo) {
        line.headless = true;
        line.camera = "virtual";
        if (!line.dataDir) {
            std::error_code ignored;
            std::filesystem::remove_all(*line.demo / "data", ignored);
            line.dataDir = *line.demo / "data";
        }
    }
    if (line.help) {
        std::fputs(tilebook::Usage().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("tilebook %s\n", TILEBOOK_VERSION);
        return 0;
    }

    if (!line.headless && !DisplayAvailable()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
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
    platform::Settings settings = platform::Settings::Load(folders.value().config);
    Orvo::Analytics::Configure(settings);

    auto mirror = ChooseMirror(line, settings);
    if (!mirror.ok()) {
        spdlog::critical("{}", mirror.status().message());
        return 2;
    }
    sim::RegisterVirtualTableCamera();
    platform::CameraDefaults camera;
    camera.source = ChooseCamera(line.camera);
    camera.captureWidth = line.cameraWidth;
    camera.captureHeight = line.cameraHeight;
    camera.mirrorHorizontal = mirror.value() == tilebook::Mirror::Horizontal;
    camera.mirrorVertical = mirror.value() == tilebook::Mirror::Vertical;
    // The recognizers and the printables are tuned at the screens' size (640 x 480): a camera
    // that sends another size is scaled to it.
    camera.fitToRequestedSize = true;
    const bool virtualTable = camera.source == "virtual";
    platform::CameraFrameHelper::SetDefaults(std::move(camera));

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
    windowOptions.keepLastFrame = line.screenshot.has_value() || line.demo.has_value();
    windowOptions.fullscreen = line.fullscreen;
    auto window = platform::render::Window::Open(windowOptions);
    if (!window.ok()) {
        spdlog::critical("Cannot open the window: {}", window.status().message());
        if (!line.headless)
            std::fputs(kNoDisplay, stderr);
        return 1;
    }
    window.value()->Attach(runtime);
    tilebook::InstallCameraNotice(runtime, virtualTable);

    if (line.demo) {
        const int result = tilebook::RunHeadlessDemo(runtime, *window.value(), *line.demo, std::cout);
        platform::audio::SetDriver(nullptr);
        platform::CameraFrameHelper::SetDefaults({});
        return result;
    }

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
    // The notice goes with the runtime; nothing may tell it afterwards.
    platform::CameraFrameHelper::SetDefaults({});
    return 0;
}
