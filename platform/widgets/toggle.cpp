/*
 * Changes the on/off state, by call or by a press released inside, and raises the event when it
 * differs.
 */
#include "platform/widgets/toggle.h"

namespace platform::widgets {

void Toggle::SetIsOn(bool on) {
    if (on == isOn)
        return;
    isOn = on;
    onValueChanged.Invoke(isOn);
}

void Toggle::PointerUp(Vec2 position, const Rect& rect, bool inside) {
    // Read before the base class handles the release, which may end the press.
    const bool wasPressed = IsPressed();
    PointerTarget::PointerUp(position, rect, inside);
    if (wasPressed && inside && interactable)
        Flip();
}

}  // namespace platform::widgets
