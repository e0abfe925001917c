/*
 * Keeps a scroll fraction and turns it into an offset for the content. A press records the pointer
 * and the value, and each later drag works from that start and goes through SetValue, which also
 * moves the scroll bar. The other way round, OnAfterFrame takes over the bar's value while the
 * view is not pressed.
 */
#include "platform/widgets/scroll_view.h"

#include "platform/object.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/scroll_bar.h"

#include <algorithm>

namespace platform::widgets {

void ScrollView::SetValue(float newValue) {
    const float clamped = std::clamp(newValue, 0.0f, 1.0f);
    // The bar is set before the early return, so it is brought back in line even when the view's
    // own value stays the same.
    if (scrollBar && !scrollBar->IsDestroyed())
        scrollBar->SetValue(clamped);
    if (clamped == value)
        return;
    value = clamped;
    onValueChanged.Invoke(value);
}

Vec2 ScrollView::ContentOffset(const Rect& view, Vec2 contentSize) const {
    // `value` is a public field that can be written without SetValue, so it is clamped again here.
    // Content 300 long in a view of 100 at 0.5 moves by -100.
    const float position = std::clamp(value, 0.0f, 1.0f);
    if (direction == Direction::Vertical)
        return {0.0f, -std::max(contentSize.y - view.height, 0.0f) * position};
    return {-std::max(contentSize.x - view.width, 0.0f) * position, 0.0f};
}

float ScrollView::Overflow(const Rect& view) const {
    if (!content)
        return 0.0f;
    const Vec2 size =
        content->HasLayout() ? ResolveLayout(content->layout(), view).size : Vec2{view.width, view.height};
    return direction == Direction::Vertical ? std::max(size.y - view.height, 0.0f)
                                            : std::max(size.x - view.width, 0.0f);
}

void ScrollView::PointerDown(Vec2 position, const Rect& rect) {
    PointerTarget::PointerDown(position, rect);
    m_grabAlong = direction == Direction::Vertical ? position.y : position.x;
    m_grabValue = value;
}

void ScrollView::PointerDrag(Vec2 position, const Rect& rect) {
    if (!IsPressed())
        return;
    // Dividing by the overflow turns a distance into a fraction: with 200 of overflow, dragging 50
    // up from 0.25 gives 0.5. Content that fits stops here, before the division.
    const float overflow = Overflow(rect);
    if (overflow <= 0.0f)
        return;
    const float along = direction == Direction::Vertical ? position.y : position.x;
    // Dragging the list up shows what lies below it.
    SetValue(m_grabValue - (along - m_grabAlong) / overflow);
}

void ScrollView::OnAfterFrame() {
    // During a press the drag decides the value, so the bar is not read then.
    if (scrollBar && !scrollBar->IsDestroyed() && !IsPressed() && scrollBar->value != value) {
        value = std::clamp(scrollBar->value, 0.0f, 1.0f);
        onValueChanged.Invoke(value);
    }
}

bool ClipsChildren(const Object& object) {
    return object.GetComponent<ScrollView>() != nullptr || object.GetComponent<Mask>() != nullptr;
}

}  // namespace platform::widgets
