#pragma once

#include "platform/render/sdl_handles.h"

#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace platform::render {

// Opened fonts by file and pixel size. A font is a file (absolute or under the asset roots) or one
// of the app's font names: "Andika", "Andika-Bold", "DejaVuSans", "DejaVuSans-Bold". An unknown
// font falls back to Andika (then DejaVu Sans) with one log line. Needs TTF_Init; main thread only.
class FontCache {
  public:
    // The font at `pixelSize` with an outline of `outline` pixels, or null when no font file at all
    // can be opened (logged).
    TTF_Font* Get(const std::string& name, int pixelSize, int outline = 0);
    // The file `name` refers to; empty when none.
    static std::filesystem::path Resolve(const std::string& name);

  private:
    std::map<std::tuple<std::string, int, int>, FontHandle> m_fonts;
    std::map<std::string, std::filesystem::path> m_paths;
};

}  // namespace platform::render
