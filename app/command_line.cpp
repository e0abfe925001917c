/*
 * Turns the program's arguments into a filled-in CommandLine, or into an error whose message names
 * what was wrong. ParseCommandLine walks the arguments once from left to right, taking a following
 * argument where an option needs one, and returns at the first bad one. Number and mirror values
 * go through WholeNumber and ParseMirror, which accept a text only as a whole. Rules that span
 * several options are checked after the walk, so options may come in any order.
 */
#include "app/command_line.h"

#include <charconv>

namespace tilebook {
namespace {

// A whole number that is all of `text`, or nullopt.
std::optional<int> WholeNumber(std::string_view text) {
    // from_chars skips no white space and takes no plus sign, but it does take a minus, so callers
    // check the range themselves.
    int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The error covers empty text and numbers too large for int; the end check refuses leftovers,
    // so "12x" stops at the x and gives nullopt.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

}  // namespace

std::string Usage() {
    // Written by hand, apart from the parser: an option added to ParseCommandLine must be added
    // here too. The text ends with a newline because main prints it as it is.
    return "usage: tilebook [--camera INDEX|FILE|FOLDER|virtual] [--camera-size WxH]\n"
           "                [--mirror none|horizontal|vertical] [--scene NAME] [--data-dir DIR]\n"
           "                [--headless --frames N] [--screenshot FILE] [--fullscreen]\n"
           "                [--content-dir DIR] [--demo DIR] [--help] [--version]\n"
           "  --camera       a camera index, a video file, a folder of pictures, or 'virtual' for the\n"
           "                 virtual table (default: the first camera that delivers a picture, else\n"
           "                 the virtual table)\n"
           "  --camera-size  the picture size to ask the camera for, such as 1280x720; the screens\n"
           "                 still see 640x480\n"
           "  --mirror       flip the camera's picture, for a board seen through a mirror\n"
           "                 (default: the settings file's \"camera\": {\"mirror\": ...}, else none)\n"
           "  --scene        the screen to open (default: the splash screen)\n"
           "  --data-dir     keep progress, preferences and settings in DIR\n"
           "  --headless     run without a window, for --frames N frames\n"
           "  --screenshot   write the last frame to FILE as PNG\n"
           "  --fullscreen   fill the screen\n"
           "  --content-dir  look for screens and content in DIR first\n"
           "  --demo         play a book activity by itself without a window, from the splash screen\n"
           "                 to a completed page, and save its screenshots in DIR\n"
           "  --version      print the version and stop\n";
}

// Matches exactly, so "Horizontal" with a capital is an error. The settings file's mirror goes
// through here as well, which is why the message names no option; each caller puts its own source
// in front.
platform::StatusOr<Mirror> ParseMirror(const std::string& text) {
    if (text == "none")
        return Mirror::None;
    if (text == "horizontal")
        return Mirror::Horizontal;
    if (text == "vertical")
        return Mirror::Vertical;
    return platform::Status::Error("the mirror is none, horizontal or vertical, not '" + text + "'");
}

platform::StatusOr<CommandLine> ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Bound before value() moves i, so it still names the option in later error messages.
        const std::string& option = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop does not
        // read it again as an option. At the end of the list, or before something starting with
        // "--", it returns null and leaves i alone: "--scene --headless" reports that --scene
        // needs a value.
        auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size() || args[i + 1].starts_with("--"))
                return nullptr;
            return &args[++i];
        };
        // Parsing goes on after this flag, so a later bad argument still turns the whole result
        // into an error.
        if (option == "--help" || option == "-h") {
            line.help = true;
        } else if (option == "--version") {
            line.version = true;
        } else if (option == "--headless") {
            line.headless = true;
        } else if (option == "--fullscreen") {
            line.fullscreen = true;
        } else if (option == "--camera" || option == "--scene" || option == "--data-dir" ||
                   option == "--frames" || option == "--screenshot" || option == "--content-dir" ||
                   option == "--camera-size" || option == "--mirror" || option == "--demo") {
            // Called once for the whole group, since each call uses up an argument. The checks
            // below then pick the field; a repeated option overwrites the earlier value, except
            // --content-dir, which collects its folders in the order given.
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
            if (option == "--demo")
                line.demo = *text;
            if (option == "--frames") {
                const std::optional<int> frames = WholeNumber(*text);
                // Zero is refused because frames == 0 stands for "not given" in the check after
                // the loop and in main. A value such as "-5" has a single dash, so it gets this
                // far and is refused here.
                if (!frames || *frames <= 0) {
                    return platform::Status::Error("--frames needs a positive whole number, not '" + *text +
                                                   "'");
                }
                line.frames = *frames;
            }
            if (option == "--camera-size") {
                // Splits at the first x: "1280x720" has it at 4, giving "1280" and "720". With
                // "1280x720x2" the second part is "720x2", which WholeNumber refuses.
                const std::size_t x = text->find('x');
                const auto width = x == std::string::npos ? std::nullopt : WholeNumber(text->substr(0, x));
                const auto height = x == std::string::npos ? std::nullopt : WholeNumber(text->substr(x + 1));
                // The empty checks come first so that the comparisons never read a missing number.
                // Both limits are allowed values: 16x4096 passes.
                if (!width || !height || *width < 16 || *height < 16 || *width > 4096 || *height > 4096) {
                    return platform::Status::Error(
                        "--camera-size needs WIDTHxHEIGHT between 16 and 4096, not '" + *text + "'");
                }
                // Stored only once both numbers have passed, so 0 x 0 keeps meaning that no size
                // was asked for.
                line.cameraWidth = *width;
                line.cameraHeight = *height;
            }
            if (option == "--mirror") {
                auto mirror = ParseMirror(*text);
                if (!mirror.ok())
                    return platform::Status::Error("--mirror: " + mirror.status().message());
                // Set only when the option is given; main turns to the settings file while it is
                // unset.
                line.mirror = mirror.value();
            }
        } else {
            return platform::Status::Error("unknown option '" + option + "'");
        }
    }
    // Waits until all arguments are read, so --frames may come before or after --headless. A demo
    // is let through without a count.
    if (line.headless && line.frames == 0 && !line.demo) {
        return platform::Status::Error("--headless needs --frames N (how many frames to run)");
    }
    return line;
}

}  // namespace tilebook
