#pragma once

#include "platform/component.h"
#include "platform/widgets/layout.h"

namespace platform::widgets {

// A widget that takes pointer presses (buttons, sliders, switches, text entries). The pointer
// router finds the top-most interactable target under a press and sends it the press, the drags
// and the release; positions are in the widget's own space, where its rectangle is `rect`.
// Main thread only.
class PointerTarget : public Component {
  public:
    // False makes the widget ignore the pointer (it may also look dimmed).
    bool interactable = true;

    bool IsPressed() const { return m_pressed; }

    virtual void PointerDown(Vec2 position, const Rect& rect);
    virtual void PointerDrag(Vec2 position, const Rect& rect);
    // `inside`: the pointer was released over the widget.
    virtual void PointerUp(Vec2 position, const Rect& rect, bool inside);

  protected:
    void OnDisable() override { m_pressed = false; }

  private:
    bool m_pressed = false;
};

}  // namespace platform::widgets
