/*
 * Draws a pill in the colour of the current state, then the knob's shadow and the knob at the left
 * or right end.
 */
#include "platform/render/draw_context.h"
#include "platform/widgets/toggle.h"

namespace platform::widgets {

void DrawToggle(const Toggle& toggle, render::DrawContext& context) {
    using render::Faded;
    const Rect& rect = context.rect();
    const float opacity = context.opacity();
    const float radius = rect.height * 0.5f;
    context.Shape(ImageShape::RoundedRectangle, radius, rect,
                  Faded(toggle.isOn ? toggle.onColor : toggle.offColor, opacity));
    const float knob = rect.height * 0.8f;
    const float margin = (rect.height - knob) * 0.5f;
    // In a 100 by 50 rectangle the knob is 40 and the margin 5, so the knob starts at 5 when off
    // and 55 when on.
    const float knobX = toggle.isOn ? rect.x + rect.width - margin - knob : rect.x + margin;
    // Drawn first and slightly lower, so that it shows below the knob.
    context.Shape(ImageShape::Circle, 0, {knobX, rect.y + margin + knob * 0.05f, knob, knob},
                  Faded(Color{0, 0, 0, 0.2f}, opacity));
    context.Shape(ImageShape::Circle, 0, {knobX, rect.y + margin, knob, knob},
                  Faded(toggle.knobColor, opacity));
}

}  // namespace platform::widgets
