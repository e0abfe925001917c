#pragma once

namespace platform {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// An RGBA colour, each channel 0..1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
    friend bool operator==(const Color&, const Color&) = default;
};

// Placement of an object relative to its parent. Position is in the parent's units (layout pixels
// for widgets, y pointing down), rotation in degrees about the axis out of the screen.
struct Transform {
    Vec3 position;
    Vec3 scale{1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
};

// Where a widget sits inside its parent's rectangle. The anchors are fractions of the parent's
// rectangle (0,0 top left; 1,1 bottom right); when both anchors are equal the widget has the fixed
// `size`, otherwise it stretches between them and `size` is added to the stretched size. `position`
// moves the pivot from the anchor point; `pivot` is a fraction of the widget's own rectangle.
struct LayoutRect {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position;
    Vec2 size{100.0f, 100.0f};
};

}  // namespace platform
