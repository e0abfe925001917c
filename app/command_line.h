#pragma once

#include "platform/status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilebook {

// What the command line of the `tilebook` executable asks for:
//   tilebook [--camera INDEX|FILE|virtual] [--scene NAME] [--data-dir DIR]
//            [--headless --frames N] [--screenshot FILE] [--content-dir DIR]
struct CommandLine {
    // A device index ("0"), a video file or image folder, or "virtual"; empty: the first camera
    // there is, else the virtual table.
    std::string camera;
    std::string scene;  // empty: the first screen of screens.json
    std::optional<std::filesystem::path> dataDir;
    std::vector<std::filesystem::path> contentDirs;  // searched before the built-in ones
    bool headless = false;
    int frames = 0;  // frames to run; 0 runs until quit (headless needs a count)
    std::optional<std::filesystem::path> screenshot;
    bool help = false;
};

// Parses `args` (without the program name). Unknown options, missing values and a headless run
// without a frame count are errors with a message that says what to pass.
platform::StatusOr<CommandLine> ParseCommandLine(const std::vector<std::string>& args);

// The usage text printed for --help and after a command-line error.
std::string Usage();

}  // namespace tilebook
