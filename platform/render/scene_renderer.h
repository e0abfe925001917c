#pragma once

#include "platform/render/texture_cache.h"
#include "platform/widgets/layout.h"

#include <unordered_map>

namespace platform {
class Object;
class Runtime;
}  // namespace platform

namespace platform::render {

// Draws the running screen and the persistent objects with an SDL renderer: every active widget
// (images, raw images, texts, sliders, scroll bars, switches, text entries) and particle effect,
// parents below children, siblings in order, each faded by its opacity groups. Textures are made
// at the size they are drawn at on the canvas, so a still widget is copied pixel for pixel.
// Main thread only.
class SceneRenderer {
  public:
    explicit SceneRenderer(SDL_Renderer* renderer);

    // Draws one frame into the renderer's target, which covers `window` (pixels).
    void Draw(Runtime& runtime, const widgets::Rect& window);

    TextureCache& cache() { return m_cache; }

  private:
    void DrawObject(Object& object, const widgets::Placement& placement, float opacity);
    // Draws `texture` (all of it, or `source`) over `local` in the object's space.
    void DrawQuad(const CachedTexture& texture, const SDL_Rect* source, const widgets::Affine2& toWindow,
                  const widgets::Rect& local, Color tint);
    void DrawShape(widgets::ImageShape shape, float radius, const widgets::Affine2& toWindow,
                   const widgets::Rect& local, Color tint);
    void DrawRadial(const CachedTexture& texture, const widgets::Affine2& toWindow,
                    const widgets::Rect& local, Color tint, float amount);
    // The resolution factor of the canvas that `object` is on (window pixels per layout pixel).
    float CanvasScale(const Object& object);
    // Limits drawing to the placement's clip rectangle (or lifts the limit).
    void ApplyClip(const widgets::Placement& placement);

    SDL_Renderer* m_renderer;
    widgets::Rect m_window;
    TextureCache m_cache;
    std::unordered_map<const Object*, float> m_canvasScales;
    float m_canvasScaleForDraw = 1.0f;  // of the object being drawn
    // The clip rectangle set on the renderer (x, y, width, height), when m_clipped.
    bool m_clipped = false;
    int m_clip[4] = {0, 0, 0, 0};
};

}  // namespace platform::render
