#include "platform/reparent.h"

#include "platform/object.h"
#include "platform/widgets/button.h"

#include <memory>

namespace platform {

namespace {

// The map from the object's own space to the window, without the pressed look of a held button:
// that look is not part of where the object is.
widgets::Affine2 PlacedTransform(const Object& object, const widgets::Rect& window) {
    const widgets::Placement placement = widgets::PlacementOf(object, window);
    widgets::Affine2 toWindow = placement.toWindow;
    if (auto* button = object.GetComponent<widgets::Button>(); button && button->CurrentScale() != 1.0f) {
        const float s = button->CurrentScale();
        const float cx = placement.local.x + placement.local.width * 0.5f;
        const float cy = placement.local.y + placement.local.height * 0.5f;
        toWindow = toWindow * widgets::Affine2::Translation(cx, cy) *
                   widgets::Affine2::Scaling(1.0f / s, 1.0f / s) * widgets::Affine2::Translation(-cx, -cy);
    }
    return toWindow;
}

}  // namespace

Status SetParentKeepingWorld(Object& object, Object& parent, const widgets::Rect& window) {
    Object* oldParent = object.Parent();
    if (!oldParent)
        return Status::Error("'" + object.Path() + "' has no parent to move from");
    for (const Object* node = &parent; node; node = node->Parent()) {
        if (node == &object)
            return Status::Error("'" + object.Path() + "' cannot move under itself ('" + parent.Path() +
                                 "')");
    }
    const widgets::Affine2 world = PlacedTransform(object, window);
    parent.AdoptChild(oldParent->DetachChild(object));

    // With its own transform cleared, the object sits in the frame its new parent and its layout
    // give it; the transform that keeps it in place is what is left of the old placement.
    Transform& transform = object.transform();
    const Transform kept = transform;
    transform.position.x = 0.0f;
    transform.position.y = 0.0f;
    transform.rotation = 0.0f;
    transform.scale.x = 1.0f;
    transform.scale.y = 1.0f;
    const widgets::Affine2 frame = PlacedTransform(object, window);
    const widgets::Affine2 local = frame.Inverse() * world;
    transform.position = {local.tx, local.ty, kept.position.z};
    transform.rotation = local.AngleDegrees();
    transform.scale = {local.ScaleX(), local.ScaleY(), kept.scale.z};
    return Status::Ok();
}

}  // namespace platform
