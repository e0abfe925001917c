#pragma once

#include "platform/math_types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class Object;
}

namespace platform::render {

class DrawContext;

// A picture that the renderer draws into instead of the window, shown by an Image whose `target`
// is set (so it can be tinted, faded, kept in proportion and revealed like any picture). What goes
// into it:
//  - content: the children of an object, laid out in the target's rectangle (0, 0, width,
//    height: one layout pixel is one target pixel) as a screen's top level is in the window. It is
//    drawn when the target is first shown and again after each Redraw (or on every frame it is
//    shown with redrawEveryFrame). A TargetContent component sets it and keeps those children off
//    the screen;
//  - draw calls: functions given a DrawContext over the target's rectangle, each played once, on
//    top of the content, at the next frame the target is shown.
// Nothing is drawn while no Image shows the target. The picture stays for as long as the target
// lives. Code shares the target with shared_ptr; the renderer only holds it weakly.
// Main thread only.
class RenderTarget {
  public:
    using DrawCall = std::function<void(DrawContext& context)>;

    // A target of `width` × `height` pixels (each kept within 1..8192).
    RenderTarget(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // What the picture holds before the content is drawn; transparent by default. An opaque colour
    // makes the picture opaque, which is copied faster.
    Color clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    // Draws the content again on every frame the target is shown (a moving prop), not just once.
    bool redrawEveryFrame = false;

    // The object whose children are the content (null for none). The target does not own it: it
    // must outlive the target's use, or be taken off with SetContent(nullptr) before it goes.
    // Setting it asks for a redraw.
    void SetContent(Object* root);
    Object* Content() const { return m_content; }
    // Asks for the content to be drawn again (cleared first) at the next frame the target is shown.
    void Redraw() { ++m_version; }
    // Queues `call` to be played once into the target.
    void AddDrawCall(DrawCall call) { m_calls.push_back(std::move(call)); }

    // For the renderer: the content's version (it changes with each Redraw), whether draw calls
    // wait, and the waiting calls (taken, so each is played once).
    std::uint64_t Version() const { return m_version; }
    bool HasDrawCalls() const { return !m_calls.empty(); }
    std::vector<DrawCall> TakeDrawCalls();

  private:
    int m_width;
    int m_height;
    Object* m_content = nullptr;
    std::uint64_t m_version = 1;
    std::vector<DrawCall> m_calls;
};

}  // namespace platform::render
