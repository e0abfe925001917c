#pragma once

#include "platform/event.h"
#include "platform/widgets/pointer_target.h"

namespace platform::render {
class DrawContext;
}

namespace platform::widgets {

// A bar with a handle that covers `size` of it (a fraction 0..1) at position `value` (0 at the
// top or left, 1 at the bottom or right). Dragging the handle moves it; pressing beside it jumps
// there. `onValueChanged` is raised with each new value. Main thread only.
class ScrollBar : public PointerTarget {
  public:
    enum class Direction { Vertical, Horizontal };

    float value = 0.0f;
    float size = 0.2f;
    Direction direction = Direction::Vertical;
    Event<float> onValueChanged;
    Color trackColor{0.9f, 0.9f, 0.95f, 1.0f};
    Color handleColor{0.55f, 0.6f, 0.75f, 1.0f};

    // Clamps to 0..1 and raises onValueChanged when the value changes.
    void SetValue(float newValue);
    // The handle's rectangle inside `rect`.
    Rect HandleRect(const Rect& rect) const;

    void PointerDown(Vec2 position, const Rect& rect) override;
    void PointerDrag(Vec2 position, const Rect& rect) override;

  private:
    float ValueAt(Vec2 position, const Rect& rect) const;
    float m_grabOffset = 0.0f;  // pointer to handle start, along the bar, while dragging
};

// Draws a ScrollBar (scroll_bar_drawing.cpp; registered with the built-in drawers).
void DrawScrollBar(const ScrollBar& bar, render::DrawContext& context);

}  // namespace platform::widgets
