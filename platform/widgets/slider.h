#pragma once

#include "platform/event.h"
#include "platform/widgets/pointer_target.h"

namespace platform::render {
class DrawContext;
}

namespace platform::widgets {

// A horizontal track with a handle. Pressing or dragging along the track sets the value from the
// pointer's position; `onValueChanged` is raised with each new value. Main thread only.
class Slider : public PointerTarget {
  public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Event<float> onValueChanged;
    Color trackColor{0.86f, 0.88f, 0.94f, 1.0f};
    Color fillColor{0.25f, 0.62f, 0.98f, 1.0f};
    Color handleColor{1.0f, 1.0f, 1.0f, 1.0f};

    // The current value; configured as the start value.
    float value = 0.0f;

    float Value() const { return value; }
    // Clamps to [minValue, maxValue] (rounded with wholeNumbers); raises onValueChanged when the
    // value changes.
    void SetValue(float value);
    // The value as a fraction 0..1 of the range.
    float NormalizedValue() const;

    void PointerDown(Vec2 position, const Rect& rect) override;
    void PointerDrag(Vec2 position, const Rect& rect) override;

  private:
    void SetFromPointer(Vec2 position, const Rect& rect);
};

// Draws a Slider (slider_drawing.cpp; registered with the built-in drawers).
void DrawSlider(const Slider& slider, render::DrawContext& context);

}  // namespace platform::widgets
