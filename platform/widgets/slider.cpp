/*
 * Turns pointer positions into values of the slider's range and back into a fraction. Presses and
 * drags both end in SetValue, which limits the value and raises the event.
 */
#include "platform/widgets/slider.h"

#include <algorithm>
#include <cmath>

namespace platform::widgets {

void Slider::SetValue(float newValue) {
    // std::clamp needs its lower bound first, so the ends are sorted; a reversed range such as 10
    // to 0 works too.
    float clamped = std::clamp(newValue, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers)
        clamped = std::round(clamped);
    if (clamped == value)
        return;
    value = clamped;
    onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero below.
    if (maxValue == minValue)
        return 0.0f;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetFromPointer(Vec2 position, const Rect& rect) {
    // The handle's centre travels between half a handle from each end.
    const float handle = rect.height;
    // At least 1, so a rectangle no wider than its height does not divide by zero.
    const float span = std::max(rect.width - handle, 1.0f);
    // In a 220 by 20 rectangle the span is 200, so a press 60 from the left gives (60 - 10) / 200
    // = 0.25.
    const float fraction = std::clamp((position.x - rect.x - handle * 0.5f) / span, 0.0f, 1.0f);
    SetValue(minValue + (maxValue - minValue) * fraction);
}

void Slider::PointerDown(Vec2 position, const Rect& rect) {
    PointerTarget::PointerDown(position, rect);
    SetFromPointer(position, rect);
}

void Slider::PointerDrag(Vec2 position, const Rect& rect) {
    if (IsPressed())
        SetFromPointer(position, rect);
}

}  // namespace platform::widgets
