#pragma once

#include <cstdint>
#include <memory>

// The SDL types the render library holds; only its .cpp files include SDL itself, so code that
// uses the window needs no SDL headers.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
typedef struct _TTF_Font TTF_Font;

namespace platform::render {

// Owning handles for SDL objects; each frees its object with the matching SDL call.
struct SdlDeleter {
    void operator()(SDL_Window* window) const;
    void operator()(SDL_Renderer* renderer) const;
    void operator()(SDL_Texture* texture) const;
    void operator()(SDL_Surface* surface) const;
    void operator()(TTF_Font* font) const;
};
using WindowHandle = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDeleter>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlDeleter>;
using FontHandle = std::unique_ptr<TTF_Font, SdlDeleter>;

// The pixel layout of every texture and of the offscreen picture: the one that the software
// renderer blends fastest and that desktop window surfaces use (bytes B, G, R, A). A texture laid
// out otherwise than what it is drawn onto is blended several times slower.
std::uint32_t TextureFormat();
// The same layout without alpha: a copy of such a texture at a uniform opacity is the fastest
// translucent drawing the software renderer has (several times faster than a translucent fill).
std::uint32_t OpaqueTextureFormat();

}  // namespace platform::render
