/*
 * Computes where each widget lands in the window, as a rectangle in the widget's own space plus an
 * affine map to window pixels. VisitWidgets walks the tree downwards, deriving each child's
 * placement from its parent's and multiplying opacity on the way. PlacementOf gets the placement
 * of a single object by collecting its ancestors and running the same step from the top down, so
 * both agree. Clip rectangles are passed down the tree in window pixels.
 */
#include "platform/widgets/layout.h"

#include "platform/object.h"
#include "platform/widgets/button.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform::widgets {

Affine2 Affine2::Rotation(float degrees) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0.0f, 0.0f};
}

Affine2 Affine2::Inverse() const {
    // The determinant is the factor by which the map scales areas; near zero the map cannot be
    // undone, and dividing by it would give huge or infinite values.
    const float determinant = a * d - b * c;
    if (std::abs(determinant) < 1e-12f)
        return {};
    const float ia = d / determinant;
    const float ib = -b / determinant;
    const float ic = -c / determinant;
    const float id = a / determinant;
    // The translation is undone after the linear part is inverted, so it has to pass through that
    // inverse and change sign.
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// The product applies `inner` first and this map second, so a chain of maps reads from parent to
// child.
Affine2 Affine2::operator*(const Affine2& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,        a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
}

float Affine2::ScaleX() const {
    return std::hypot(a, b);
}
float Affine2::ScaleY() const {
    // The sign keeps a mirrored axis mirrored.
    const float length = std::hypot(c, d);
    // A negative determinant means the map mirrors. The flip is reported on the y axis alone,
    // since ScaleX is a length and has no sign.
    return (a * d - b * c) < 0.0f ? -length : length;
}
float Affine2::AngleDegrees() const {
    return std::atan2(b, a) * 180.0f / std::numbers::pi_v<float>;
}

Rect Placement::WindowBounds() const {
    // All four corners are needed because a rotation can make any of them the outermost one.
    const Vec2 corners[4] = {toWindow.Apply({local.x, local.y}),
                             toWindow.Apply({local.x + local.width, local.y}),
                             toWindow.Apply({local.x, local.y + local.height}),
                             toWindow.Apply({local.x + local.width, local.y + local.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Vec2 Placement::WindowCentre() const {
    return toWindow.Apply({local.x + local.width * 0.5f, local.y + local.height * 0.5f});
}

// Size is added to the span between the anchors, so it can be negative. With a parent 1080 wide at
// x 0, anchors 0 and 1, size -40 and pivot 0.5, the width is 1040 and the pivot lies at 540, so
// the widget covers 20 to 1060.
ResolvedLayout ResolveLayout(const LayoutRect& layout, const Rect& parent) {
    const float left = parent.x + layout.anchorMin.x * parent.width;
    const float right = parent.x + layout.anchorMax.x * parent.width;
    const float top = parent.y + layout.anchorMin.y * parent.height;
    const float bottom = parent.y + layout.anchorMax.y * parent.height;
    ResolvedLayout resolved;
    resolved.size = {right - left + layout.size.x, bottom - top + layout.size.y};
    // The pivot sits at the same fraction of the stretched span as of the widget itself, so a
    // stretched widget with no extra size covers exactly the span between its anchors.
    resolved.pivotPosition = {left + (right - left) * layout.pivot.x + layout.position.x,
                              top + (bottom - top) * layout.pivot.y + layout.position.y};
    return resolved;
}

namespace {

// The object's placement given its parent's.
Rect Intersect(const Rect& a, const Rect& b) {
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not overlap give a zero size, not a negative one.
    return {left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)};
}

// Places an object from its parent's finished placement, so parents must be computed first. The
// clip is inherited, and narrowed when the parent clips its children.
Placement ChildPlacement(const Object& object, const Placement& parent) {
    const Transform& transform = object.transform();
    Placement placement;
    placement.clipped = parent.clipped;
    placement.clip = parent.clip;
    const Object* parentObject = object.Parent();
    if (parentObject && ClipsChildren(*parentObject)) {
        // The clip is the bounding box in window pixels, so a rotated parent clips to the upright
        // box around it.
        const Rect bounds = parent.WindowBounds();
        placement.clip = parent.clipped ? Intersect(parent.clip, bounds) : bounds;
        placement.clipped = true;
    }
    // A canvas starts a new space of its reference size and returns early: its own transform,
    // layout, scroll offset and pressed scale are not applied. A 1080 x 1920 reference in a 1920 x
    // 1080 window gives a fit of 0.5625, a width of 607.5 and a left offset of 656.25.
    if (auto* canvas = object.GetComponent<Canvas>()) {
        const Rect& area = parent.local;
        // At least 1, so that the divisions below stay finite.
        const float refW = std::max(canvas->referenceSize.x, 1.0f);
        const float refH = std::max(canvas->referenceSize.y, 1.0f);
        const float fit = std::min(area.width / refW, area.height / refH);
        const float offsetX = area.x + (area.width - refW * fit) * 0.5f;
        const float offsetY = area.y + (area.height - refH * fit) * 0.5f;
        placement.local = {0.0f, 0.0f, refW, refH};
        placement.toWindow =
            parent.toWindow * Affine2::Translation(offsetX, offsetY) * Affine2::Scaling(fit, fit);
        return placement;
    }
    Vec2 origin{0.0f, 0.0f};
    if (object.HasLayout()) {
        const ResolvedLayout resolved = ResolveLayout(object.layout(), parent.local);
        const Vec2 pivot = object.layout().pivot;
        origin = resolved.pivotPosition;
        // The pivot becomes the origin of the widget's own space, so rotation and scale turn about
        // it.
        placement.local = {-pivot.x * resolved.size.x, -pivot.y * resolved.size.y, resolved.size.x,
                           resolved.size.y};
    } else {
        // A plain container covers its parent's rectangle.
        placement.local = parent.local;
    }
    if (parentObject) {
        // Only the object registered as the view's content is shifted; other children of the view
        // stay put.
        if (auto* view = parentObject->GetComponent<ScrollView>(); view && view->content == &object) {
            const Vec2 offset =
                view->ContentOffset(parent.local, {placement.local.width, placement.local.height});
            origin.x += offset.x;
            origin.y += offset.y;
        }
    }
    // Read from the right: scale, rotate, move to the pivot position, then apply the parent's map.
    // Another order would make the rotation or scale affect the offset.
    placement.toWindow =
        parent.toWindow *
        Affine2::Translation(origin.x + transform.position.x, origin.y + transform.position.y) *
        Affine2::Rotation(transform.rotation) * Affine2::Scaling(transform.scale.x, transform.scale.y);
    if (auto* button = object.GetComponent<Button>(); button && button->CurrentScale() != 1.0f) {
        // The pressed look: the button and what is on it shrink about the button's centre.
        const float s = button->CurrentScale();
        const float cx = placement.local.x + placement.local.width * 0.5f;
        const float cy = placement.local.y + placement.local.height * 0.5f;
        // Moves the centre to the origin, scales there and moves back, which leaves the centre
        // where it was.
        placement.toWindow = placement.toWindow * Affine2::Translation(cx, cy) * Affine2::Scaling(s, s) *
                             Affine2::Translation(-cx, -cy);
    }
    return placement;
}

void VisitChildren(Object& object, const Placement& placement, float opacity, const WidgetVisitor& visit) {
    // Index-based: a visitor may add children (never remove: destruction is deferred).
    for (std::size_t i = 0; i < object.Children().size(); ++i) {
        Object& child = *object.Children()[i];
        // Skips the whole subtree, not just this object.
        if (!child.IsActiveSelf())
            continue;
        const Placement childPlacement = ChildPlacement(child, placement);
        float childOpacity = opacity;
        // Goes through the components one by one so that several groups on one object multiply:
        // two with alpha 0.5 give 0.25.
        for (auto& component : child.Components()) {
            if (auto* group = dynamic_cast<OpacityGroup*>(component.get());
                group && !group->IsDestroyed() && group->enabled()) {
                childOpacity *= std::clamp(group->alpha, 0.0f, 1.0f);
            }
        }
        if (visit(child, childPlacement, childOpacity))
            VisitChildren(child, childPlacement, childOpacity, visit);
    }
}

}  // namespace

void VisitWidgets(Object& root, const Rect& window, const WidgetVisitor& visit) {
    Placement rootPlacement;
    // The root covers the window with an identity map and no clip; its own transform and layout
    // are not applied.
    rootPlacement.local = window;
    VisitChildren(root, rootPlacement, 1.0f, visit);
}

Placement PlacementOf(const Object& object, const Rect& window) {
    std::vector<const Object*> chain;
    // Stops before the object without a parent, which is the root that VisitWidgets does not visit
    // either.
    for (const Object* current = &object; current && current->Parent(); current = current->Parent()) {
        chain.push_back(current);
    }
    Placement placement;
    placement.local = window;
    // The chain was collected from the object upwards, so it is walked backwards to place
    // ancestors first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) placement = ChildPlacement(**it, placement);
    return placement;
}

}  // namespace platform::widgets
