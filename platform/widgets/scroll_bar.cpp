/*
 * Maps between a scroll bar's value and the position of its handle along the track. A press stores
 * where the handle was grabbed, and drags subtract that offset so the handle does not jump.
 * SetValue is the way in for both and raises the event.
 */
#include "platform/widgets/scroll_bar.h"

#include <algorithm>

namespace platform::widgets {

void ScrollBar::SetValue(float newValue) {
    const float clamped = std::clamp(newValue, 0.0f, 1.0f);
    // An unchanged value raises no event, for example when dragging on past the end.
    if (clamped == value)
        return;
    value = clamped;
    onValueChanged.Invoke(value);
}

// The value moves the handle over the free part of the track: with a height of 400, size 0.25 and
// value 0.5, the handle is 100 long and starts at 150.
Rect ScrollBar::HandleRect(const Rect& rect) const {
    const float fraction = std::clamp(size, 0.05f, 1.0f);
    const float position = std::clamp(value, 0.0f, 1.0f);
    if (direction == Direction::Vertical) {
        const float length = rect.height * fraction;
        return {rect.x, rect.y + (rect.height - length) * position, rect.width, length};
    }
    const float length = rect.width * fraction;
    return {rect.x + (rect.width - length) * position, rect.y, length, rect.height};
}

float ScrollBar::ValueAt(Vec2 position, const Rect& rect) const {
    const bool vertical = direction == Direction::Vertical;
    const float start = vertical ? rect.y : rect.x;
    const float extent = vertical ? rect.height : rect.width;
    const float length = extent * std::clamp(size, 0.05f, 1.0f);
    const float travel = extent - length;
    // A handle as long as the track cannot move, and the division below would fail.
    if (travel <= 0.0f)
        return 0.0f;
    const float along = (vertical ? position.y : position.x) - start - m_grabOffset;
    // Can fall outside 0 to 1; SetValue clamps it.
    return along / travel;
}

void ScrollBar::PointerDown(Vec2 position, const Rect& rect) {
    PointerTarget::PointerDown(position, rect);
    const Rect handle = HandleRect(rect);
    const bool vertical = direction == Direction::Vertical;
    const float along = vertical ? position.y : position.x;
    const float handleStart = vertical ? handle.y : handle.x;
    const float handleLength = vertical ? handle.height : handle.width;
    if (along >= handleStart && along <= handleStart + handleLength) {
        m_grabOffset = along - handleStart;
    } else {
        // A press beside the handle centres the handle there.
        m_grabOffset = handleLength * 0.5f;
        // Must come after the offset is set, since ValueAt reads it.
        SetValue(ValueAt(position, rect));
    }
}

void ScrollBar::PointerDrag(Vec2 position, const Rect& rect) {
    if (IsPressed())
        SetValue(ValueAt(position, rect));
}

}  // namespace platform::widgets
