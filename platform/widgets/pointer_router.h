#pragma once

#include "platform/widgets/layout.h"
#include "platform/widgets/pointer_target.h"

#include <memory>

namespace platform {
class Runtime;
}

namespace platform::widgets {

// The top-most interactable pointer target under `point` (window pixels) in the running screen
// and the persistent objects, or null. Fills the target's rectangle and the point in its own space.
struct PointerHit {
    PointerTarget* target = nullptr;
    Rect rect;
    Vec2 position;
};
PointerHit FindPointerTarget(Runtime& runtime, const Rect& window, Vec2 point);

// Sends the frame's pointer events to widgets: a press goes to the top-most interactable target
// under it, which then gets the drags and the release wherever they happen (the release says
// whether it was over the target). A press that then drags more than kDragThreshold pixels inside a
// scroll view is taken from its widget (which sees a release outside, so a button does not click)
// and handed to the scroll view, so lists scroll by their buttons too. The window backend calls
// Route once per frame after it has fed Input; headless tests call it themselves. Main thread only.
class PointerRouter {
  public:
    void Route(Runtime& runtime, const Rect& window);
    // The target holding the pointer, or null.
    PointerTarget* Captured() const { return m_alive.expired() ? nullptr : m_captured; }

    static constexpr float kDragThreshold = 24.0f;

  private:
    PointerTarget* m_captured = nullptr;
    Vec2 m_pressedAt;
    std::weak_ptr<void> m_alive;
};

}  // namespace platform::widgets
