#pragma once

#include "platform/event.h"
#include "platform/widgets/pointer_target.h"

namespace platform {
class Object;
}

namespace platform::widgets {

class ScrollBar;

// A window onto a longer list: its `content` child is moved so that `value` 0 shows the content's
// start (top or left) and 1 its end, and everything below the view is drawn only inside the view's
// rectangle. The value follows `scrollBar` when one is set (and moves it when the list is dragged);
// dragging the view itself scrolls the list. Main thread only.
class ScrollView : public PointerTarget {
  public:
    enum class Direction { Vertical, Horizontal };

    Object* content = nullptr;
    ScrollBar* scrollBar = nullptr;
    Direction direction = Direction::Vertical;
    float value = 0.0f;
    Event<float> onValueChanged;

    // Clamps to 0..1; moves the scroll bar too and raises onValueChanged when the value changes.
    void SetValue(float newValue);
    // How far the content is moved, for a view of rectangle `view` and content of size `contentSize`.
    Vec2 ContentOffset(const Rect& view, Vec2 contentSize) const;

    void PointerDown(Vec2 position, const Rect& rect) override;
    void PointerDrag(Vec2 position, const Rect& rect) override;

  protected:
    void OnAfterFrame() override;

  private:
    // Content length beyond the view along the scrolling axis (0 when it fits).
    float Overflow(const Rect& view) const;
    float m_grabAlong = 0.0f;
    float m_grabValue = 0.0f;
};

// Draws the children of its object only inside the object's rectangle (and lets the pointer reach
// them only there). Main thread only.
class Mask : public Component {};

// True when the children of `object` are clipped to its rectangle (a ScrollView or a Mask).
bool ClipsChildren(const Object& object);

}  // namespace platform::widgets
