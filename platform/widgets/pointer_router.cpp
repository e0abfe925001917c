#include "platform/widgets/pointer_router.h"

#include "platform/object.h"
#include "platform/runtime.h"

namespace platform::widgets {

namespace {

void HitTest(Object& root, const Rect& window, Vec2 point, PointerHit& hit) {
    VisitWidgets(root, window, [&](Object& object, const Placement& placement, float) {
        for (auto& component : object.Components()) {
            auto* target = dynamic_cast<PointerTarget*>(component.get());
            if (!target || target->IsDestroyed() || !target->interactable || !target->IsActiveAndEnabled())
                continue;
            const Vec2 local = placement.toWindow.Inverse().Apply(point);
            // Later objects are drawn above earlier ones, so the last hit is the top-most.
            if (placement.local.Contains(local))
                hit = {target, placement.local, local};
        }
        return true;
    });
}

}  // namespace

PointerHit FindPointerTarget(Runtime& runtime, const Rect& window, Vec2 point) {
    PointerHit hit;
    HitTest(runtime.screens().ScreenRoot(), window, point, hit);
    HitTest(runtime.screens().PersistentRoot(), window, point, hit);
    return hit;
}

void PointerRouter::Route(Runtime& runtime, const Rect& window) {
    for (const PointerEvent& event : runtime.input().PointerEvents()) {
        const Vec2 point{event.x, event.y};
        PointerTarget* captured = Captured();
        switch (event.kind) {
            case PointerEvent::Kind::Down: {
                if (captured)
                    captured->PointerUp({}, {}, false);
                const PointerHit hit = FindPointerTarget(runtime, window, point);
                m_captured = hit.target;
                m_alive = hit.target ? hit.target->Lifetime() : std::weak_ptr<void>();
                if (hit.target)
                    hit.target->PointerDown(hit.position, hit.rect);
                break;
            }
            case PointerEvent::Kind::Move:
            case PointerEvent::Kind::Up: {
                if (!captured)
                    break;
                const Placement placement = PlacementOf(captured->object(), window);
                const Vec2 local = placement.toWindow.Inverse().Apply(point);
                if (event.kind == PointerEvent::Kind::Move) {
                    captured->PointerDrag(local, placement.local);
                } else {
                    m_captured = nullptr;
                    m_alive.reset();
                    const bool inside = captured->IsActiveAndEnabled() && placement.local.Contains(local);
                    captured->PointerUp(local, placement.local, inside);
                }
                break;
            }
        }
    }
}

}  // namespace platform::widgets
