#include "platform/reparent.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace platform {
namespace {

using widgets::Affine2;
using widgets::PlacementOf;
using widgets::Rect;

struct Frame {
    Vec3 position;
    float rotation = 0.0f;
    Vec3 scale{1.0f, 1.0f, 1.0f};
    LayoutRect layout;
};

struct ReparentCase {
    const char* name;
    Frame from;
    Frame to;
    Frame object;
};

void Apply(Object& object, const Frame& frame) {
    object.transform().position = frame.position;
    object.transform().rotation = frame.rotation;
    object.transform().scale = frame.scale;
    object.layout() = frame.layout;
}

LayoutRect Fixed(Vec2 anchor, Vec2 size, Vec2 position = {}) {
    LayoutRect layout;
    layout.anchorMin = layout.anchorMax = anchor;
    layout.size = size;
    layout.position = position;
    return layout;
}

LayoutRect Stretched(Vec2 extra) {
    LayoutRect layout;
    layout.anchorMin = {0, 0};
    layout.anchorMax = {1, 1};
    layout.size = extra;
    return layout;
}

// The angle between two directions in degrees, in [0, 180].
float AngleBetween(float a, float b) {
    float difference = std::fmod(std::abs(a - b), 360.0f);
    return difference > 180.0f ? 360.0f - difference : difference;
}

class Reparent : public ::testing::TestWithParam<ReparentCase> {};

TEST_P(Reparent, KeepsWhereTheObjectIsOnTheScreen) {
    const ReparentCase& c = GetParam();
    const Rect window{0, 0, 1280, 720};
    Runtime runtime;
    Object& canvas = runtime.CreateObject("Canvas");
    canvas.AddComponent<widgets::Canvas>().referenceSize = {1000, 1000};
    Object& from = canvas.AddChild("From");
    Object& to = canvas.AddChild("To");
    Apply(from, c.from);
    Apply(to, c.to);
    Object& moving = from.AddChild("Moving");
    Apply(moving, c.object);
    moving.transform().position.z = 4.0f;

    const widgets::Placement before = PlacementOf(moving, window);
    ASSERT_TRUE(SetParentKeepingWorld(moving, to, window).ok()) << c.name;
    ASSERT_EQ(moving.Parent(), &to) << c.name;
    const widgets::Placement after = PlacementOf(moving, window);

    for (Vec2 corner : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}) {
        const Vec2 local{before.local.x + corner.x * before.local.width,
                         before.local.y + corner.y * before.local.height};
        const Vec2 was = before.toWindow.Apply(local);
        const Vec2 is = after.toWindow.Apply(local);
        EXPECT_NEAR(was.x, is.x, 0.01f) << c.name << " corner " << corner.x << "," << corner.y;
        EXPECT_NEAR(was.y, is.y, 0.01f) << c.name << " corner " << corner.x << "," << corner.y;
    }
    EXPECT_LT(AngleBetween(before.toWindow.AngleDegrees(), after.toWindow.AngleDegrees()), 0.01f) << c.name;
    EXPECT_NEAR(before.toWindow.ScaleX(), after.toWindow.ScaleX(), 1e-4f) << c.name;
    EXPECT_NEAR(before.toWindow.ScaleY(), after.toWindow.ScaleY(), 1e-4f) << c.name;
    EXPECT_FLOAT_EQ(moving.transform().position.z, 4.0f) << c.name;
    EXPECT_EQ(moving.layout().size, c.object.layout.size) << c.name << ": the layout stays";
}

INSTANTIATE_TEST_SUITE_P(
    Parents, Reparent,
    ::testing::Values(ReparentCase{"Translated",
                                   {{100, 50, 0}, 0, {1, 1, 1}, Fixed({0.5f, 0.5f}, {400, 400})},
                                   {{-200, 300, 0}, 0, {1, 1, 1}, Fixed({0.5f, 0.5f}, {200, 100})},
                                   {{10, 20, 0}, 0, {1, 1, 1}, Fixed({0.5f, 0.5f}, {50, 30})}},
                      ReparentCase{"RotatedAndScaledTarget",
                                   {{0, 0, 0}, 0, {1, 1, 1}, Fixed({0.2f, 0.3f}, {300, 300})},
                                   {{50, -80, 0}, 30, {2, 2, 1}, Fixed({0.7f, 0.6f}, {100, 100})},
                                   {{-15, 5, 0}, 10, {1, 1, 1}, Fixed({0.0f, 0.0f}, {60, 40}, {8, 8})}},
                      ReparentCase{"FromRotatedToMirrored",
                                   {{120, 40, 0}, -45, {0.5f, 0.5f, 1}, Fixed({0.5f, 0.5f}, {500, 200})},
                                   {{-60, 10, 0}, 90, {-1, 1, 1}, Fixed({0.1f, 0.9f}, {150, 150})},
                                   {{30, -30, 0}, 20, {1.5f, 1.5f, 1}, Fixed({1.0f, 0.0f}, {40, 40})}},
                      ReparentCase{"IntoAStretchedParent",
                                   {{0, 0, 0}, 15, {1, 1, 1}, Fixed({0.5f, 0.5f}, {300, 300})},
                                   {{0, 0, 0}, 0, {1, 1, 1}, Stretched({-100, -200})},
                                   {{5, 5, 0}, 0, {1, 1, 1}, Fixed({0.25f, 0.75f}, {80, 20})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReparentErrors, RefusesToMoveAnObjectUnderItselfAndChangesNothing) {
    Runtime runtime;
    Object& box = runtime.CreateObject("Box");
    Object& inner = box.AddChild("Inner");
    box.transform().position = {5, 6, 0};
    EXPECT_FALSE(SetParentKeepingWorld(box, inner).ok());
    EXPECT_FALSE(SetParentKeepingWorld(box, box).ok());
    EXPECT_EQ(inner.Parent(), &box);
    EXPECT_EQ(box.transform().position, (Vec3{5, 6, 0}));
    Object loose(nullptr, "Loose");
    EXPECT_FALSE(SetParentKeepingWorld(loose, box).ok());
}

}  // namespace
}  // namespace platform
