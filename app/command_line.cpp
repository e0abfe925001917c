#include "app/command_line.h"

#include <charconv>

namespace tilebook {

std::string Usage() {
    return "usage: tilebook [--camera INDEX|FILE|virtual] [--scene NAME] [--data-dir DIR]\n"
           "                [--headless --frames N] [--screenshot FILE] [--content-dir DIR]\n"
           "  --camera       a camera index, a video file or image folder, or 'virtual' for the virtual "
           "table\n"
           "                 (default: the first camera, else the virtual table)\n"
           "  --scene        the screen to open (default: the first screen of the app)\n"
           "  --data-dir     keep preferences and settings in DIR\n"
           "  --headless     run without a window, for --frames N frames\n"
           "  --screenshot   write the last frame to FILE as PNG\n"
           "  --content-dir  look for content in DIR first\n";
}

platform::StatusOr<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
                return nullptr;
            return &args[++i];
        };
        if (option == "--help" || option == "-h") {
            line.help = true;
        } else if (option == "--headless") {
            line.headless = true;
        } else if (option == "--camera" || option == "--scene" || option == "--data-dir" ||
                   option == "--frames" || option == "--screenshot" || option == "--content-dir") {
            const std::string* text = value();
            if (!text || text->empty())
                return platform::Status::Error(option + " needs a value");
            if (option == "--camera")
                line.camera = *text;
            if (option == "--scene")
                line.scene = *text;
            if (option == "--data-dir")
                line.dataDir = *text;
            if (option == "--screenshot")
                line.screenshot = *text;
            if (option == "--content-dir")
                line.contentDirs.emplace_back(*text);
            if (option == "--frames") {
                int frames = 0;
                auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), frames);
                if (error != std::errc() || end != text->data() + text->size() || frames <= 0) {
                    return platform::Status::Error("--frames needs a positive whole number, not '" + *text +
                                                   "'");
                }
                line.frames = frames;
            }
        } else {
            return platform::Status::Error("unknown option '" + option + "'");
        }
    }
    if (line.headless && line.frames == 0) {
        return platform::Status::Error("--headless needs --frames N (how many frames to run)");
    }
    return line;
}

}  // namespace tilebook
