#pragma once

#include "platform/render/drawer_registry.h"
#include "platform/render/painter.h"
#include "platform/render/texture_cache.h"
#include "platform/widgets/layout.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace platform {
class Object;
class Runtime;
}  // namespace platform

namespace platform::render {

class RenderTarget;

// Draws the running screen and the persistent objects with an SDL renderer: parents below
// children, siblings in order, each faded by its opacity groups. It fills canvas backgrounds and
// gives every enabled component to the draw function registered for its kind (DrawerRegistry),
// so it knows no widget itself. Render targets shown on the screen are drawn into first, when
// their content changed. Textures are made at the size they are drawn at on the canvas, so a
// still widget is copied pixel for pixel. Main thread only.
class SceneRenderer {
  public:
    explicit SceneRenderer(SDL_Renderer* renderer);

    // Draws one frame into the renderer's target, which covers `window` (pixels).
    void Draw(Runtime& runtime, const widgets::Rect& window);

    // The texture of `target`, after drawing its content into it when it changed and playing its
    // waiting draw calls (DrawContext::Target calls it). A target met again while it is being drawn
    // into (it shows itself) gives its last picture.
    CachedTexture PrepareTarget(const std::shared_ptr<RenderTarget>& target);

    TextureCache& cache() { return m_cache; }

  private:
    // Draws the object's own components; false when its children are not to be drawn.
    bool DrawObject(Object& object, const widgets::Placement& placement, float opacity);
    // Draws every active object under `root` in order.
    void DrawTree(Object& root, const widgets::Rect& area);
    // The resolution factor of the canvas that `object` is on (window pixels per layout pixel).
    float CanvasScale(const Object& object);

    SDL_Renderer* m_renderer;
    TextureCache m_cache;
    Painter m_painter;
    DrawerRegistry& m_drawers;
    widgets::Rect m_window;  // of what is being drawn into: the window or a target
    std::unordered_map<const Object*, float> m_canvasScales;
    // Canvas scales are looked up no higher than this object (the content root of a target).
    const Object* m_scaleRoot = nullptr;
    // Targets drawn into in this frame, or being drawn into now.
    std::unordered_set<const RenderTarget*> m_targetsDrawn;
};

}  // namespace platform::render
