#include "platform/render/sdl_handles.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace platform::render {

void SdlDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}
void SdlDeleter::operator()(SDL_Renderer* renderer) const {
    SDL_DestroyRenderer(renderer);
}
void SdlDeleter::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}
void SdlDeleter::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}
void SdlDeleter::operator()(TTF_Font* font) const {
    TTF_CloseFont(font);
}

std::uint32_t TextureFormat() {
    return SDL_PIXELFORMAT_BGRA32;
}

std::uint32_t OpaqueTextureFormat() {
    // BGRA32's colour channels with the fourth byte unused, on a little-endian machine; elsewhere
    // only the speed differs.
    return SDL_PIXELFORMAT_RGB888;
}

}  // namespace platform::render
