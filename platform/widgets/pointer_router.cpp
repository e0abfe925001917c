/*
 * Finds the widget under a press and keeps it captured until the release, turning window points
 * into the widget's own space for each call. A press searches the widget tree in drawing order;
 * later moves and the release go to the captured target without a new search. A long enough drag
 * can move the capture to a scroll view above the target.
 */
#include "platform/widgets/pointer_router.h"

#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/scroll_view.h"

#include <cmath>

namespace platform::widgets {

namespace {

void HitTest(Object& root, const Rect& window, Vec2 point, PointerHit& hit) {
    VisitWidgets(root, window, [&](Object& object, const Placement& placement, float) {
        for (auto& component : object.Components()) {
            auto* target = dynamic_cast<PointerTarget*>(component.get());
            if (!target || target->IsDestroyed() || !target->interactable || !target->IsActiveAndEnabled())
                continue;
            // The clip is in window pixels, so it is tested with the unmapped point.
            if (placement.clipped && !placement.clip.Contains(point))
                continue;
            // Mapping the point back into the widget's space makes the test exact for rotated and
            // scaled widgets too.
            const Vec2 local = placement.toWindow.Inverse().Apply(point);
            // Later objects are drawn above earlier ones, so the last hit is the top-most.
            if (placement.local.Contains(local))
                hit = {target, placement.local, local};
        }
        return true;
    });
}

// The nearest interactable scroll view above `object`, or null.
ScrollView* ScrollViewAbove(Object& object) {
    for (Object* current = object.Parent(); current; current = current->Parent()) {
        if (auto* view = current->GetComponent<ScrollView>();
            view && view->interactable && view->IsActiveAndEnabled())
            return view;
    }
    return nullptr;
}

}  // namespace

PointerHit FindPointerTarget(Runtime& runtime, const Rect& window, Vec2 point) {
    PointerHit hit;
    HitTest(runtime.screens().ScreenRoot(), window, point, hit);
    // Searched second, so a persistent object under the point wins over the screen.
    HitTest(runtime.screens().PersistentRoot(), window, point, hit);
    return hit;
}

void PointerRouter::Route(Runtime& runtime, const Rect& window) {
    for (const PointerEvent& event : runtime.input().PointerEvents()) {
        const Vec2 point{event.x, event.y};
        PointerTarget* captured = Captured();
        switch (event.kind) {
            case PointerEvent::Kind::Down: {
                // A new press while a target is still held ends the old one as a release outside,
                // so it does not stay pressed.
                if (captured)
                    captured->PointerUp({}, {}, false);
                const PointerHit hit = FindPointerTarget(runtime, window, point);
                m_captured = hit.target;
                // The weak handle makes Captured() return null once the target's lifetime has
                // ended, so a stale pointer is not used.
                m_alive = hit.target ? hit.target->Lifetime() : std::weak_ptr<void>();
                m_pressedAt = point;
                if (hit.target)
                    hit.target->PointerDown(hit.position, hit.rect);
                break;
            }
            case PointerEvent::Kind::Move:
            case PointerEvent::Kind::Up: {
                if (!captured)
                    break;
                // The distance is measured from the press, not from the last move: 18 pixels on
                // both axes is about 25.5 and passes the threshold of 24, while 24 on one axis
                // does not.
                if (event.kind == PointerEvent::Kind::Move && !dynamic_cast<ScrollView*>(captured) &&
                    std::hypot(point.x - m_pressedAt.x, point.y - m_pressedAt.y) > kDragThreshold) {
                    if (ScrollView* view = ScrollViewAbove(captured->object())) {
                        // The press becomes a scroll of the list it lies in.
                        captured->PointerUp({}, {}, false);
                        const Placement viewPlacement = PlacementOf(view->object(), window);
                        // The view is pressed at the original point, so its drag starts where the
                        // finger went down.
                        view->PointerDown(viewPlacement.toWindow.Inverse().Apply(m_pressedAt),
                                          viewPlacement.local);
                        m_captured = view;
                        m_alive = view->Lifetime();
                        // The current move then goes on to the view as its first drag.
                        captured = view;
                    }
                }
                const Placement placement = PlacementOf(captured->object(), window);
                const Vec2 local = placement.toWindow.Inverse().Apply(point);
                if (event.kind == PointerEvent::Kind::Move) {
                    captured->PointerDrag(local, placement.local);
                } else {
                    // Released before PointerUp, because that call can run click handlers, which
                    // then already see no captured target.
                    m_captured = nullptr;
                    m_alive.reset();
                    // A release on a part hidden by a clip, or over a target that has become
                    // inactive, counts as outside.
                    const bool inside = captured->IsActiveAndEnabled() && placement.local.Contains(local) &&
                                        (!placement.clipped || placement.clip.Contains(point));
                    captured->PointerUp(local, placement.local, inside);
                }
                break;
            }
        }
    }
}

}  // namespace platform::widgets
