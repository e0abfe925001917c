#pragma once

#include "platform/event.h"
#include "platform/widgets/pointer_target.h"

namespace platform::render {
class DrawContext;
}

namespace platform::widgets {

// An on/off switch: a pill with a knob that sits right when on. A press released over it flips it;
// `onValueChanged` is raised with the new state. Main thread only.
class Toggle : public PointerTarget {
  public:
    bool isOn = false;
    Event<bool> onValueChanged;
    Color onColor{0.3f, 0.78f, 0.4f, 1.0f};
    Color offColor{0.78f, 0.8f, 0.85f, 1.0f};
    Color knobColor{1.0f, 1.0f, 1.0f, 1.0f};

    // Sets the state; raises onValueChanged when it changes.
    void SetIsOn(bool on);
    void Flip() { SetIsOn(!isOn); }

    void PointerUp(Vec2 position, const Rect& rect, bool inside) override;
};

// Draws a Toggle (toggle_drawing.cpp; registered with the built-in drawers).
void DrawToggle(const Toggle& toggle, render::DrawContext& context);

}  // namespace platform::widgets
