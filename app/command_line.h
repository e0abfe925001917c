#pragma once

#include "platform/status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilebook {

// How frames are flipped for a board seen through a mirror.
enum class Mirror { None, Horizontal, Vertical };

// What the command line of the `tilebook` executable asks for:
//   tilebook [--camera INDEX|FILE|FOLDER|virtual] [--camera-size WxH] [--mirror none|horizontal|vertical]
//            [--scene NAME] [--data-dir DIR] [--headless --frames N] [--screenshot FILE]
//            [--fullscreen] [--content-dir DIR] [--demo DIR] [--help] [--version]
struct CommandLine {
    // A device index ("0"), a video file or image folder, or "virtual"; empty: the first camera
    // that delivers a frame, else the virtual table.
    std::string camera;
    // The size asked of the camera (frames still reach the screens at their own size); 0 x 0: the
    // screens' size.
    int cameraWidth = 0;
    int cameraHeight = 0;
    // Unset: the settings file's choice (none when it has none).
    std::optional<Mirror> mirror;
    std::string scene;  // empty: the first screen of screens.json
    std::optional<std::filesystem::path> dataDir;
    std::vector<std::filesystem::path> contentDirs;  // searched before the built-in ones
    bool headless = false;
    int frames = 0;  // frames to run; 0 runs until quit (headless needs a count)
    std::optional<std::filesystem::path> screenshot;
    bool fullscreen = false;
    // The headless demo, its screenshots into this folder (its progress into a fresh data folder
    // inside it unless --data-dir says otherwise); it needs no --frames.
    std::optional<std::filesystem::path> demo;
    bool help = false;
    bool version = false;
};

// Parses `args` (without the program name). Unknown options, missing or malformed values and a
// headless run without a frame count are errors with a message that says what to pass.
platform::StatusOr<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

// "none", "horizontal" or "vertical"; anything else is an error naming the three.
platform::StatusOr<Mirror> ParseMirror(const std::string& text);

// The usage text printed for --help and after a command-line error.
std::string Usage();

}  // namespace tilebook
