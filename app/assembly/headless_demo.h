#pragma once

#include <filesystem>
#include <iosfwd>

namespace platform {
class Runtime;
namespace render {
class Window;
}
}  // namespace platform

namespace tilebook {

// The app played by itself without a display, to show a parent (and CI) that it works: from the
// splash screen through the portrait menu (a name typed, level 1, theme 1, the book activities,
// activity 1) to the first page of the first book answered question by question on the virtual
// table, the progress stored. One line per step goes to `out` (what the camera saw, the answer,
// the progress written); a screenshot of each step goes into `screenshots`. `runtime` runs at a
// fixed step with the virtual table as its camera and `window` draws offscreen; the first screen
// is loaded by the demo. Returns 0 when every step happened, 1 otherwise (the line says which).
int RunHeadlessDemo(platform::Runtime& runtime, platform::render::Window& window,
                    const std::filesystem::path& screenshots, std::ostream& out);

}  // namespace tilebook
