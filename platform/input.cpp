#include "platform/input.h"

namespace platform {

void Input::Pointer(PointerEvent event) {
    m_pointerEvents.push_back(event);
    m_pointerX = event.x;
    m_pointerY = event.y;
    if (event.kind == PointerEvent::Kind::Down)
        m_pointerHeld = true;
    if (event.kind == PointerEvent::Kind::Up)
        m_pointerHeld = false;
}

void Input::BeginFrame() {
    m_backPressed = false;
    m_typed.clear();
    m_pointerEvents.clear();
    // A quit request stays until the loop has acted on it.
}

}  // namespace platform
