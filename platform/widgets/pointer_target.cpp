/*
 * Tracks the pressed state between press and release; drags do nothing unless a subclass overrides
 * them.
 */
#include "platform/widgets/pointer_target.h"

namespace platform::widgets {

void PointerTarget::PointerDown(Vec2, const Rect&) {
    m_pressed = true;
}
void PointerTarget::PointerDrag(Vec2, const Rect&) {}
void PointerTarget::PointerUp(Vec2, const Rect&, bool) {
    m_pressed = false;
}

}  // namespace platform::widgets
