#pragma once

#include "platform/render/painter.h"

#include <memory>
#include <span>

namespace platform::render {

class RenderTarget;
class SceneRenderer;

// What a draw function gets for one object: where the object is (its layout rectangle in its own
// space and the map from there to pixels), how faded it is, the resolution of its canvas, and
// primitives that draw in the object's space. It holds no SDL types, so draw functions next to
// their widgets need no SDL headers. Made by SceneRenderer for each object it draws, and for each
// draw call played into a RenderTarget. Main thread only; valid during the call it is given to.
class DrawContext {
  public:
    DrawContext(Painter& painter, SceneRenderer* scene, const widgets::Placement& placement, float opacity,
                float scale)
        : m_painter(painter), m_scene(scene), m_placement(placement), m_opacity(opacity), m_scale(scale) {}

    // The object's layout rectangle in its own space.
    const widgets::Rect& rect() const { return m_placement.local; }
    // From the object's space to pixels of what is drawn into (the window or a target).
    const widgets::Affine2& toWindow() const { return m_placement.toWindow; }
    // The product of the opacity groups on the object and above it (0..1].
    float opacity() const { return m_opacity; }
    // Pixels per layout pixel of the object's canvas: textures are made at that resolution.
    float scale() const { return m_scale; }
    // A layout length in pixels at this scale, rounded, at least 1.
    int Pixels(float layoutLength) const;
    TextureCache& cache() const { return m_painter.cache(); }

    // `texture` (all of it, or `source`) over `local` in the object's space, multiplied by `tint`.
    void Quad(const CachedTexture& texture, const PixelRect* source, const widgets::Rect& local,
              Color tint) const {
        m_painter.Quad(texture, source, m_placement.toWindow, local, tint);
    }
    // A shape (made once per size and colour) over `local`.
    void Shape(widgets::ImageShape shape, float radius, const widgets::Rect& local, Color tint) const {
        m_painter.Shape(shape, radius, m_scale, m_placement.toWindow, local, tint);
    }
    // The part of `texture` that `reveal` shows, over the matching part of `local`.
    void Revealed(const CachedTexture& texture, const Reveal& reveal, const widgets::Rect& local,
                  Color tint) const {
        m_painter.Revealed(texture, reveal, m_placement.toWindow, local, tint);
    }
    // Triangles whose vertices are already in pixels (map them with toWindow()).
    void Triangles(const CachedTexture& texture, std::span<const DrawVertex> vertices,
                   std::span<const int> indices) const {
        m_painter.Triangles(texture, vertices, indices);
    }

    // The texture that `target` is drawn into, with its content drawn first when it changed; a
    // null texture for a null target or when it cannot be made.
    CachedTexture Target(const std::shared_ptr<RenderTarget>& target) const;

    // Keeps the object's children from being drawn here (they are drawn elsewhere, or not at all).
    void SkipChildren() { m_skipChildren = true; }
    bool ChildrenSkipped() const { return m_skipChildren; }

  private:
    Painter& m_painter;
    SceneRenderer* m_scene;  // null where targets cannot be drawn
    const widgets::Placement& m_placement;
    float m_opacity;
    float m_scale;
    bool m_skipChildren = false;
};

}  // namespace platform::render
