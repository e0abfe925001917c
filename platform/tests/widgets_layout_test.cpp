/*
 * Checks how layouts turn into window rectangles, from the plain anchor arithmetic of
 * ResolveLayout up to whole object trees. Tables of cases cover anchors and canvas fitting, with
 * the case name printed on a failure. The later tests build objects in a Runtime and read their
 * bounds through PlacementOf, or walk them with VisitWidgets to check order and opacity. No frame
 * is stepped: placements are computed on request from the current layout and transform.
 */
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/opacity_group.h"

#include <gtest/gtest.h>

namespace platform::widgets {
namespace {

// The layout's five pairs are, in order, the lower and upper anchors, the pivot, the offset from
// the anchors and the size. pivotPosition is expected in the parent's coordinate space, so it
// includes the parent's own x and y.
struct LayoutCase {
    const char* name;
    LayoutRect layout;
    Rect parent;
    Vec2 pivotPosition;
    Vec2 size;
};

TEST(Layout, ResolvesAnchorsPivotsAndSizes) {
    const Rect parent{0, 0, 1000, 500};
    // Where the two anchors coincide on an axis, the size is used as given; where they differ, it
    // is added to the anchored span, so -40 on a span of 1000 gives 960. In the last case the
    // parent starts at 100 and is 200 wide, so an anchor of 0.5 lands at 100 + 100 = 200.
    const LayoutCase cases[] = {
        {"fixed size at the centre",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}},
         parent,
         {500, 250},
         {200, 100}},
        {"fixed size at the top left, moved",
         {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {50, 60}},
         parent,
         {10, 20},
         {50, 60}},
        {"stretched over the whole parent",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
         parent,
         {500, 250},
         {1000, 500}},
        {"stretched with a margin of 20",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}},
         parent,
         {500, 250},
         {960, 460}},
        {"bottom strip, pivot at its bottom",
         {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}},
         parent,
         {500, 500},
         {1000, 80}},
        {"right half",
         {{0.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}},
         {100, 100, 200, 100},
         {200, 100},
         {100, 100}},
    };
    for (const auto& c : cases) {
        const ResolvedLayout resolved = ResolveLayout(c.layout, c.parent);
        EXPECT_FLOAT_EQ(resolved.pivotPosition.x, c.pivotPosition.x) << c.name;
        EXPECT_FLOAT_EQ(resolved.pivotPosition.y, c.pivotPosition.y) << c.name;
        EXPECT_FLOAT_EQ(resolved.size.x, c.size.x) << c.name;
        EXPECT_FLOAT_EQ(resolved.size.y, c.size.y) << c.name;
    }
}

struct CanvasCase {
    const char* name;
    Vec2 reference;
    Rect window;
    Rect expectedCanvas;  // the canvas's rectangle in window pixels
};

TEST(Layout, CanvasFitsAnyWindowWithoutDistortion) {
    // The canvas takes the smaller of the two window-to-reference ratios and is centred in the
    // space left over. For 1080 x 1920 on a 1920 x 1080 window the ratio is 1080 / 1920 = 0.5625,
    // so the width is 607.5 and the left edge (1920 - 607.5) / 2 = 656.25.
    const CanvasCase cases[] = {
        {"portrait on a window of the same shape", {1080, 1920}, {0, 0, 540, 960}, {0, 0, 540, 960}},
        {"portrait on a landscape window", {1080, 1920}, {0, 0, 1920, 1080}, {656.25f, 0, 607.5f, 1080}},
        {"landscape on a portrait window", {1920, 1080}, {0, 0, 1080, 1920}, {0, 656.25f, 1080, 607.5f}},
        {"landscape on a wider window", {1920, 1080}, {0, 0, 3840, 1080}, {960, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        Runtime runtime;
        Object& root = runtime.CreateObject("Canvas");
        root.AddComponent<Canvas>().referenceSize = c.reference;
        Object& box = root.AddChild("Box");
        // The box stretches over its parent without a margin, so its bounds are those of the
        // canvas.
        box.layout() = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
        const Rect bounds = PlacementOf(box, c.window).WindowBounds();
        EXPECT_NEAR(bounds.x, c.expectedCanvas.x, 0.01f) << c.name;
        EXPECT_NEAR(bounds.y, c.expectedCanvas.y, 0.01f) << c.name;
        EXPECT_NEAR(bounds.width, c.expectedCanvas.width, 0.01f) << c.name;
        EXPECT_NEAR(bounds.height, c.expectedCanvas.height, 0.01f) << c.name;
        EXPECT_NEAR(bounds.width / bounds.height, c.reference.x / c.reference.y, 1e-3f)
            << c.name << ": proportions kept";
    }
}

TEST(Layout, ScaleAndRotationApplyAboutThePivot) {
    Runtime runtime;
    Object& box = runtime.CreateObject("Box");
    box.layout() = {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 100}};
    // The pivot is the top left corner, so halving the width of 200 leaves x at 100.
    box.transform().scale = {0.5f, 1.0f, 1.0f};
    Rect bounds = PlacementOf(box, {0, 0, 1000, 1000}).WindowBounds();
    EXPECT_FLOAT_EQ(bounds.x, 100);
    EXPECT_FLOAT_EQ(bounds.width, 100);
    box.transform().scale = {1, 1, 1};
    // The position now places the centre at (100, 100). A quarter turn swaps width and height, and
    // the centre stays where it is.
    box.layout().pivot = {0.5f, 0.5f};
    box.transform().rotation = 90.0f;
    bounds = PlacementOf(box, {0, 0, 1000, 1000}).WindowBounds();
    EXPECT_NEAR(bounds.width, 100, 1e-3f);
    EXPECT_NEAR(bounds.height, 200, 1e-3f);
    EXPECT_NEAR(bounds.x + bounds.width / 2, 100, 1e-3f);
}

TEST(Layout, VisitsInDrawingOrderAndMultipliesOpacity) {
    Runtime runtime;
    Object& a = runtime.CreateObject("A");
    a.AddComponent<OpacityGroup>().alpha = 0.5f;
    Object& a1 = a.AddChild("A1");
    a1.AddComponent<OpacityGroup>().alpha = 0.5f;
    a.AddChild("A2").SetActive(false);
    runtime.CreateObject("B");
    std::vector<std::pair<std::string, float>> seen;
    VisitWidgets(runtime.screens().ScreenRoot(), {0, 0, 100, 100},
                 [&](Object& object, const Placement&, float opacity) {
                     seen.emplace_back(object.Name(), opacity);
                     return true;
                 });
    // A parent comes before its child, and the inactive A2 is not visited. A1 gets 0.5 * 0.5 =
    // 0.25, while B, outside A's group, keeps full opacity.
    const std::vector<std::pair<std::string, float>> expected{{"A", 0.5f}, {"A1", 0.25f}, {"B", 1.0f}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace platform::widgets
