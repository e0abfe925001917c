#pragma once

#include "platform/component.h"
#include "platform/math_types.h"

#include <functional>

namespace platform {

class Object;

namespace widgets {

// An axis-aligned rectangle; x, y is the top left corner, y points down.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool Contains(Vec2 point) const {
        return point.x >= x && point.y >= y && point.x <= x + width && point.y <= y + height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 2D affine map: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine2 {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    static Affine2 Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Affine2 Scaling(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    // Clockwise on screen (y points down), in degrees.
    static Affine2 Rotation(float degrees);

    Vec2 Apply(Vec2 point) const { return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty}; }
    // The map that undoes this one; the identity when this one collapses an axis.
    Affine2 Inverse() const;
    Affine2 operator*(const Affine2& inner) const;

    // The lengths of the mapped unit axes and the angle of the mapped x axis, in degrees.
    float ScaleX() const;
    float ScaleY() const;
    float AngleDegrees() const;
};

// Where a widget ends up: its rectangle in its own space (the pivot at the origin) and the map from
// its own space to window pixels.
struct Placement {
    Rect local;
    Affine2 toWindow;
    // Where the object may be drawn and pressed, in window pixels, when a Mask or ScrollView above
    // it limits that.
    bool clipped = false;
    Rect clip;

    // The rectangle's corners in window pixels, bounding box.
    Rect WindowBounds() const;
    // The centre of the rectangle in window pixels.
    Vec2 WindowCentre() const;
};

// The rectangle that `layout` gives inside `parent` (in the parent's space), and the position of
// its pivot there.
struct ResolvedLayout {
    Vec2 pivotPosition;
    Vec2 size;
};
ResolvedLayout ResolveLayout(const LayoutRect& layout, const Rect& parent);

// The root of a portrait or landscape screen: its children are laid out in a rectangle of the
// reference size, which is scaled by one factor to fit the window and centred in it, so a screen
// keeps its proportions on any window. Main thread only.
class Canvas : public Component {
  public:
    Vec2 referenceSize{1080.0f, 1920.0f};
    // Colour of the whole window behind the canvas (the bars left and right or above and below).
    Color background{0.0f, 0.0f, 0.0f, 0.0f};
};

// Visits every active object under `root` (not `root` itself) in drawing order: parents before
// their children, children in sibling order, so a later object is drawn above an earlier one.
// `window` is the rectangle of the whole window. `opacity` is the product of the opacity groups on
// the object and its ancestors. Return false from `visit` to skip an object's children.
using WidgetVisitor = std::function<bool(Object& object, const Placement& placement, float opacity)>;
void VisitWidgets(Object& root, const Rect& window, const WidgetVisitor& visit);

// The placement of one object (walking up from it to the screen's top level).
Placement PlacementOf(const Object& object, const Rect& window);

}  // namespace widgets
}  // namespace platform
