/*
 * Paints the slider from back to front: track, filled part, knob shadow, coloured knob rim and
 * knob face. The knob is as wide as the rectangle is high.
 */
#include "platform/render/draw_context.h"
#include "platform/widgets/slider.h"

#include <algorithm>

namespace platform::widgets {

void DrawSlider(const Slider& slider, render::DrawContext& context) {
    using render::Faded;
    const Rect& rect = context.rect();
    const float opacity = context.opacity();
    const float knob = rect.height;
    const float trackHeight = rect.height * 0.36f;
    const Rect track{rect.x + knob * 0.25f, rect.y + (rect.height - trackHeight) * 0.5f,
                     rect.width - knob * 0.5f, trackHeight};
    // Uses the same travel as Slider::SetFromPointer, so the knob sits under the pointer: in a 220
    // by 20 rectangle, half the range puts the centre at 110.
    const float knobCentre = rect.x + knob * 0.5f + (rect.width - knob) * slider.NormalizedValue();
    const float dim = slider.interactable ? 1.0f : 0.55f;
    context.Shape(ImageShape::RoundedRectangle, trackHeight * 0.5f, track,
                  Faded(slider.trackColor, opacity * dim));
    // At fraction 0 the knob centre is just 0.25 knob past the track's start, less than the track
    // height of 0.36 knob, so the minimum width keeps both round ends complete.
    context.Shape(ImageShape::RoundedRectangle, trackHeight * 0.5f,
                  {track.x, track.y, std::max(knobCentre - track.x, trackHeight), track.height},
                  Faded(slider.fillColor, opacity * dim));
    const Rect knobRect{knobCentre - knob * 0.5f, rect.y, knob, knob};
    context.Shape(ImageShape::Circle, 0, {knobRect.x, knobRect.y + knob * 0.06f, knob, knob},
                  Faded(Color{0, 0, 0, 0.18f}, opacity));
    context.Shape(ImageShape::Circle, 0, knobRect,
                  Faded(render::Darker(slider.fillColor, 0.85f), opacity * dim));
    context.Shape(ImageShape::Circle, 0, render::Inset(knobRect, knob * 0.12f),
                  Faded(slider.handleColor, opacity * dim));
}

}  // namespace platform::widgets
