/*
 * Turns a release over a pressed button into a click event and picks the tint for the button's
 * state.
 */
#include "platform/widgets/button.h"

namespace platform::widgets {

void Button::Click() {
    if (!interactable || !IsActiveAndEnabled())
        return;
    ++m_clicks;
    onClick.Invoke();
}

Color Button::CurrentTint() const {
    if (!interactable)
        return disabledColor;
    return IsPressed() ? pressedColor : normalColor;
}

void Button::PointerUp(Vec2 position, const Rect& rect, bool inside) {
    // Read before the base call, which clears the pressed state.
    const bool wasPressed = IsPressed();
    PointerTarget::PointerUp(position, rect, inside);
    if (wasPressed && inside)
        Click();
}

}  // namespace platform::widgets
