#pragma once

#include "platform/render/texture_cache.h"
#include "platform/widgets/image.h"
#include "platform/widgets/layout.h"

#include <cstdint>
#include <span>

namespace platform::render {

// A rectangle of texture pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One corner of a triangle drawn by Painter::Triangles: its position in window pixels (or target
// pixels), its 8-bit colour and its texture coordinates (0..1 across the texture).
struct DrawVertex {
    float x = 0.0f;
    float y = 0.0f;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    float u = 0.0f;
    float v = 0.0f;
};

// How much of a picture is shown: all of it (None), a strip from one side (Horizontal: origin 0
// left, 1 right; Vertical: origin 0 bottom, 1 top) or a pie growing clockwise (Radial: origin 0
// from twelve o'clock, 1 from three, 2 from six, 3 from nine). `amount` is 0..1.
struct Reveal {
    widgets::FillMethod method = widgets::FillMethod::None;
    int origin = 0;
    float amount = 1.0f;
};

// The drawing primitives on an SDL renderer: textured quads under an affine map, cached shapes,
// partly revealed pictures, triangle lists, fills and the clip rectangle. It remembers the clip and
// blend state it set so that repeated calls cost nothing. Used by SceneRenderer and, through
// DrawContext, by every draw function. Main thread only.
class Painter {
  public:
    Painter(SDL_Renderer* renderer, TextureCache& cache) : m_renderer(renderer), m_cache(cache) {}

    SDL_Renderer* renderer() const { return m_renderer; }
    TextureCache& cache() const { return m_cache; }

    // Draws `texture` (all of it, or `source`) over `local`, mapped to pixels by `toWindow`.
    void Quad(const CachedTexture& texture, const PixelRect* source, const widgets::Affine2& toWindow,
              const widgets::Rect& local, Color tint);
    // A shape made at `scale` pixels per layout pixel, in its colour, over `local`.
    void Shape(widgets::ImageShape shape, float radius, float scale, const widgets::Affine2& toWindow,
               const widgets::Rect& local, Color tint);
    // The part of `texture` that `reveal` shows, over the matching part of `local`.
    void Revealed(const CachedTexture& texture, const Reveal& reveal, const widgets::Affine2& toWindow,
                  const widgets::Rect& local, Color tint);
    // Triangles of `texture` (null for plain colour) through `indices` into `vertices`.
    void Triangles(const CachedTexture& texture, std::span<const DrawVertex> vertices,
                   std::span<const int> indices);
    // Fills `area` (pixels) with `color`, blending only when it is not opaque.
    void Fill(const widgets::Rect& area, Color color);

    // Limits drawing to the placement's clip rectangle (or lifts the limit).
    void Clip(const widgets::Placement& placement);
    // The clip that was last set, to put back after drawing elsewhere.
    struct ClipState {
        bool clipped = false;
        int rect[4] = {0, 0, 0, 0};
    };
    ClipState CurrentClip() const { return m_clipState; }
    // Sets `state` on the renderer whatever it holds now (after its target changed).
    void RestoreClip(const ClipState& state);
    // Forgets the clip state, so that the next Clip sets it on the renderer.
    void ForgetClip() { m_clipState.clipped = true; }

  private:
    // Draws a rounded rectangle's texture copied at its own size as fills and four corners; false
    // when `texture` is no such shape or is drawn at another size.
    bool RoundedRectangle(const CachedTexture& texture, const SDL_Rect& target, Color tint);
    // Fills `count` whole-pixel rectangles with `color`, blending only when it is not opaque.
    void FillRects(const SDL_Rect* rects, int count, Color color);
    void Radial(const CachedTexture& texture, int origin, const widgets::Affine2& toWindow,
                const widgets::Rect& local, Color tint, float amount);

    SDL_Renderer* m_renderer;
    TextureCache& m_cache;
    ClipState m_clipState;
};

// Colour helpers shared by the draw functions.
inline Color Multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
inline Color Faded(Color color, float opacity) {
    return {color.r, color.g, color.b, color.a * opacity};
}
inline Color Darker(Color color, float factor) {
    return {color.r * factor, color.g * factor, color.b * factor, color.a};
}
// A 0..1 channel as a byte, rounded.
std::uint8_t ChannelByte(float value);
// `rect` shrunk by `by` on every side (never below zero size).
widgets::Rect Inset(const widgets::Rect& rect, float by);
// The largest rectangle of aspect `aspect` (width / height) that fits in `outer`, centred.
widgets::Rect FitAspect(const widgets::Rect& outer, float aspect);

}  // namespace platform::render
