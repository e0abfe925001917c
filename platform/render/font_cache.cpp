/*
 * Turns a font name, pixel size and outline into an opened TTF_Font, and keeps it for the next
 * request. Get looks in m_fonts first, then takes the file from m_paths or Resolve, opens it and
 * stores the handle. Callers get a raw pointer while the cache keeps the handle.
 */
#include "platform/render/font_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/widgets/asset_paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

namespace platform::render {

namespace {

const std::map<std::string, std::string>& FontFiles() {
    static const std::map<std::string, std::string> files = {
        {"Andika", "andika/Andika-Regular.ttf"},
        {"Andika-Bold", "andika/Andika-Bold.ttf"},
        {"DejaVuSans", "dejavu/DejaVuSans.ttf"},
        {"DejaVuSans-Bold", "dejavu/DejaVuSans-Bold.ttf"},
    };
    return files;
}

std::filesystem::path FindNamedFont(const std::string& relative) {
    std::error_code error;
    // Packaged fonts (fonts/ under an asset root) come before the system's.
    const std::filesystem::path file = std::filesystem::path(relative).filename();
    // Only the file name is used here: "andika/Andika-Bold.ttf" is looked up as
    // "fonts/Andika-Bold.ttf", while the system folders below keep the subfolder.
    if (auto packaged = ResolveAssetPath((std::filesystem::path("fonts") / file).string()); !packaged.empty())
        return packaged;
    for (const char* root : {"/usr/share/fonts/truetype/", "/usr/local/share/fonts/truetype/"}) {
        std::filesystem::path candidate = std::filesystem::path(root) / relative;
        // Passing an error code makes an unreadable path count as not found instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

}  // namespace

std::filesystem::path FontCache::Resolve(const std::string& name) {
    if (auto named = FontFiles().find(name); named != FontFiles().end())
        return FindNamedFont(named->second);
    return ResolveAssetPath(name);
}

TTF_Font* FontCache::Get(const std::string& name, int pixelSize, int outline) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    // The outline is set on the font itself, so each outline width needs its own opened font.
    const auto key = std::make_tuple(name, pixelSize, outline);
    if (auto found = m_fonts.find(key); found != m_fonts.end())
        return found->second.get();

    auto path = m_paths.find(name);
    if (path == m_paths.end()) {
        std::filesystem::path resolved = Resolve(name);
        if (resolved.empty()) {
            spdlog::warn("Font '{}' not found; using Andika", name);
            resolved = Resolve("Andika");
            if (resolved.empty())
                resolved = Resolve("DejaVuSans");
        }
        // Stored under the requested name even when it is a fallback or empty, so the search and
        // its warning happen once per name.
        path = m_paths.emplace(name, resolved).first;
    }
    if (path->second.empty()) {
        spdlog::error("No font file can be found for '{}'", name);
        return nullptr;
    }
    FontHandle font(TTF_OpenFont(path->second.string().c_str(), pixelSize));
    if (!font) {
        spdlog::error("Cannot open font {}: {}", path->second.string(), TTF_GetError());
        return nullptr;
    }
    TTF_SetFontHinting(font.get(), TTF_HINTING_LIGHT);
    if (outline > 0)
        TTF_SetFontOutline(font.get(), outline);
    // Taken before the move, which leaves `font` without its pointer.
    TTF_Font* raw = font.get();
    m_fonts.emplace(key, std::move(font));
    return raw;
}

}  // namespace platform::render
