/*
 * Checks, by reading pixels of an offscreen 400 by 300 window, how a drawing function is chosen
 * for a component type and how a render target is filled and shown. A test builds objects in the
 * fixture's runtime, steps it so that a frame is drawn, and then reads the last frame. Render
 * targets are shared between the images that show them and the component or draw calls that supply
 * their content. The drawer registry is global, so drawers registered by a test have to be removed
 * again.
 */
#include "platform/object.h"
#include "platform/render/draw_context.h"
#include "platform/render/drawer_registry.h"
#include "platform/render/render_target.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "platform/widgets/target_content.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace platform::render {
namespace {

using widgets::FillMethod;
using widgets::Image;

// Channels are in red, green, blue, alpha order. Black is also what the frame holds where nothing
// was drawn.
const cv::Vec4b kBlack(0, 0, 0, 255);
const cv::Vec4b kRed(255, 0, 0, 255);
const cv::Vec4b kGreen(0, 255, 0, 255);
const cv::Vec4b kBlue(0, 0, 255, 255);
const cv::Vec4b kWhite(255, 255, 255, 255);

// A component the platform has never heard of, drawn as a plain square of its colour.
struct Blot : Component {
    Color color{1, 0, 0, 1};
};
struct BigBlot : Blot {};

void DrawBlot(const Blot& blot, DrawContext& context) {
    context.Quad(context.cache().White(), nullptr, context.rect(), Faded(blot.color, context.opacity()));
}
// Ignores the component's own colour, which is red by default, so a green pixel proves that this
// function ran and not DrawBlot.
void DrawBigBlotGreen(const BigBlot& /*blot*/, DrawContext& context) {
    context.Quad(context.cache().White(), nullptr, context.rect(), Color{0, 1, 0, 1});
}

class RenderTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = Window::Open({.title = "test", .width = 400, .height = 300, .offscreen = true});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // window without checking it.
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        window = std::move(opened).value();
        window->Attach(runtime);
    }
    // Also runs when a test stops at a failed assertion, so its drawers do not leak into later
    // tests. After a normal run the drawers may already be gone.
    void TearDown() override {
        DrawerRegistry::Global().Unregister<Blot>();
        DrawerRegistry::Global().Unregister<BigBlot>();
    }

    // With the first three pairs zero, topLeft counts from the parent's top left corner and size
    // is in pixels.
    Object& Box(Object& parent, const std::string& name, Vec2 topLeft, Vec2 size) {
        Object& object = parent.AddChild(name);
        object.layout() = {{0, 0}, {0, 0}, {0, 0}, topLeft, size};
        return object;
    }
    Object& Box(const std::string& name, Vec2 topLeft, Vec2 size) {
        Object& object = runtime.CreateObject(name);
        object.layout() = {{0, 0}, {0, 0}, {0, 0}, topLeft, size};
        return object;
    }
    // OpenCV takes the row first, hence y before x. A change to the scene shows here only after
    // another step.
    cv::Vec4b Pixel(int x, int y) { return window->LastFrame().at<cv::Vec4b>(y, x); }

    // Declared before the window so that it is destroyed after it: the window is attached to this
    // runtime.
    Runtime runtime;
    std::unique_ptr<Window> window;
};

TEST_F(RenderTargetTest, AKindRegisteredFromOutsideIsDrawnByItsOwnFunction) {
    Box("Plain", {0, 0}, {100, 100}).AddComponent<Blot>().color = {0, 0, 1, 1};
    Box("Big", {200, 0}, {100, 100}).AddComponent<BigBlot>();
    runtime.Step();
    EXPECT_EQ(Pixel(50, 50), kBlack) << "nothing draws a kind without a drawer";

    DrawerRegistry::Global().Register<Blot>(DrawBlot);
    runtime.Step();
    EXPECT_EQ(Pixel(50, 50), kBlue);
    EXPECT_EQ(Pixel(150, 50), kBlack) << "only inside its rectangle";
    EXPECT_EQ(Pixel(250, 50), kRed) << "a derived kind without a drawer uses its base's";

    DrawerRegistry::Global().Register<BigBlot>(DrawBigBlotGreen);
    runtime.Step();
    EXPECT_EQ(Pixel(250, 50), kGreen) << "its own drawer wins once it has one";
    EXPECT_EQ(Pixel(50, 50), kBlue);

    DrawerRegistry::Global().Unregister<Blot>();
    DrawerRegistry::Global().Unregister<BigBlot>();
    runtime.Step();
    EXPECT_EQ(Pixel(50, 50), kBlack);
    EXPECT_EQ(Pixel(250, 50), kBlack);
}

TEST_F(RenderTargetTest, ATargetShowsItsContentDrawnOnceUntilRedrawn) {
    auto target = std::make_shared<RenderTarget>(100, 100);
    target->clearColor = {0, 0, 1, 1};
    // The content: a red square in the target's top left quarter, kept off the screen.
    Object& holder = Box("Holder", {0, 0}, {400, 300});
    holder.AddComponent<widgets::TargetContent>().SetTarget(target);
    auto& square = Box(holder, "Square", {0, 0}, {50, 50}).AddComponent<Image>();
    square.color = {1, 0, 0, 1};
    // Shown twice as large at the screen's right.
    Box("Shown", {200, 0}, {200, 200}).AddComponent<Image>().target = target;
    // The target's 100 pixels cover 200 on the screen, so a screen point (x, y) shows the target's
    // ((x - 200) / 2, y / 2). Screen (250, 50) is target (25, 25), inside the red square; (350,
    // 50) is (75, 25), outside it.
    runtime.Step();
    EXPECT_EQ(Pixel(25, 25), kBlack) << "the content is not drawn on the screen";
    EXPECT_EQ(Pixel(250, 50), kRed) << "the content's square, scaled with the picture";
    EXPECT_EQ(Pixel(350, 50), kBlue) << "the clear colour around it";
    EXPECT_EQ(Pixel(250, 150), kBlue);

    square.color = {0, 1, 0, 1};
    runtime.Step();
    EXPECT_EQ(Pixel(250, 50), kRed) << "drawn once: a change shows only after Redraw";
    target->Redraw();
    runtime.Step();
    EXPECT_EQ(Pixel(250, 50), kGreen);

    target->redrawEveryFrame = true;
    square.color = {1, 1, 1, 1};
    runtime.Step();
    EXPECT_EQ(Pixel(250, 50), kWhite) << "a moving prop is drawn again on every frame";

    // Without its TargetContent the children are back on the screen and the target is cleared.
    holder.GetComponent<widgets::TargetContent>()->SetEnabled(false);
    // The link is dropped during this step, not by SetEnabled itself, so Content() is checked
    // after it.
    runtime.Step();
    EXPECT_EQ(target->Content(), nullptr);
    EXPECT_EQ(Pixel(25, 25), kWhite);
    EXPECT_EQ(Pixel(250, 50), kBlue);
}

TEST_F(RenderTargetTest, DrawCallsArePlayedIntoTheTargetOnce) {
    auto target = std::make_shared<RenderTarget>(40, 40);
    target->clearColor = {1, 1, 1, 1};
    int played = 0;
    // Coordinates inside the call are the target's own pixels. The quad covers x 0 to 20 of 40,
    // which the 80 pixel wide image shows as 0 to 40.
    target->AddDrawCall([&played](DrawContext& context) {
        ++played;
        context.Quad(context.cache().White(), nullptr, {0, 0, 20, 40}, Color{1, 0, 0, 1});
    });
    Image& shown = Box("Shown", {0, 0}, {80, 80}).AddComponent<Image>();
    shown.SetEnabled(false);
    runtime.Step();
    EXPECT_EQ(played, 0) << "nothing is drawn while no image shows the target";
    shown.target = target;
    shown.SetEnabled(true);
    runtime.Steps(3);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(Pixel(20, 40), kRed) << "the call's left half";
    EXPECT_EQ(Pixel(60, 40), kWhite);
    // Covers x 20 to 40 and y 0 to 20 of the target, so x 40 to 80 and y 0 to 40 on the screen.
    // Pixel (60, 20) lies inside it, while (20, 40) must keep the red of the first call.
    target->AddDrawCall([](DrawContext& context) {
        context.Quad(context.cache().White(), nullptr, {20, 0, 20, 20}, Color{0, 0, 1, 1});
    });
    runtime.Step();
    EXPECT_EQ(Pixel(60, 20), kBlue) << "a later call draws over what is there";
    EXPECT_EQ(Pixel(20, 40), kRed);
}

TEST_F(RenderTargetTest, ATargetInsideItsOwnContentShowsItsLastPicture) {
    auto target = std::make_shared<RenderTarget>(50, 50);
    target->clearColor = {0, 1, 0, 1};
    target->redrawEveryFrame = true;
    Object& holder = Box("Holder", {0, 0}, {50, 50});
    holder.AddComponent<widgets::TargetContent>().SetTarget(target);
    Box(holder, "Mirror", {0, 0}, {50, 50}).AddComponent<Image>().target = target;
    Box("Shown", {100, 100}, {50, 50}).AddComponent<Image>().target = target;
    // Drawing the target meets an image of the same target, so it must not start drawing it again
    // from within. The second step gives Mirror an earlier picture to show, green like the clear
    // colour.
    runtime.Steps(2);
    EXPECT_EQ(Pixel(125, 125), kGreen);
}

// A picture revealed to 0, 50 and 100 % (and a quarter, for the pie's direction): which quarters
// of its square are shown.
TEST_F(RenderTargetTest, ARevealShowsTheRightPartOfTheTargetsPicture) {
    auto target = std::make_shared<RenderTarget>(50, 50);
    target->clearColor = {1, 1, 1, 1};
    Image& image = Box("Revealed", {100, 100}, {100, 100}).AddComponent<Image>();
    image.target = target;
    struct Quarter {
        const char* name;
        int x, y;  // a point inside it, in the image
    };
    // Each point is the centre of its quarter, 25 pixels away from the dividing lines, so soft
    // edges there cannot affect the result.
    const Quarter quarters[] = {
        {"top left", 25, 25}, {"top right", 75, 25}, {"bottom left", 25, 75}, {"bottom right", 75, 75}};
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        std::vector<std::string> shown;  // the other quarters stay black
    };
    const std::vector<std::string> all = {"top left", "top right", "bottom left", "bottom right"};
    // The origin is read per method. Horizontal starts at the left for 0 and the right for 1;
    // Vertical at the bottom for 0 and the top for 1. Radial runs clockwise from the top, right,
    // bottom or left for 0 to 3, so origin 3 at 0.5 passes the top left and then the top right.
    // None ignores the amount.
    const std::vector<Case> cases = {
        {FillMethod::Horizontal, 0, 0.0f, {}},
        {FillMethod::Horizontal, 0, 0.5f, {"top left", "bottom left"}},
        {FillMethod::Horizontal, 1, 0.5f, {"top right", "bottom right"}},
        {FillMethod::Horizontal, 1, 1.0f, all},
        {FillMethod::Vertical, 0, 0.0f, {}},
        {FillMethod::Vertical, 0, 0.5f, {"bottom left", "bottom right"}},
        {FillMethod::Vertical, 1, 0.5f, {"top left", "top right"}},
        {FillMethod::Vertical, 0, 1.0f, all},
        {FillMethod::Radial, 0, 0.0f, {}},
        {FillMethod::Radial, 0, 0.25f, {"top right"}},
        {FillMethod::Radial, 0, 0.5f, {"top right", "bottom right"}},
        {FillMethod::Radial, 1, 0.5f, {"bottom right", "bottom left"}},
        {FillMethod::Radial, 2, 0.5f, {"bottom left", "top left"}},
        {FillMethod::Radial, 3, 0.25f, {"top left"}},
        {FillMethod::Radial, 3, 0.5f, {"top left", "top right"}},
        {FillMethod::Radial, 2, 1.0f, all},
        {FillMethod::None, 0, 0.0f, all},
    };
    // Indexed by the numeric value of FillMethod, so the order has to follow the enum.
    const char* methodNames[] = {"None", "Horizontal", "Vertical", "Radial"};
    for (const Case& test : cases) {
        image.fillMethod = test.method;
        image.fillOrigin = test.origin;
        image.fillAmount = test.amount;
        runtime.Step();
        for (const Quarter& quarter : quarters) {
            const bool shown =
                std::find(test.shown.begin(), test.shown.end(), quarter.name) != test.shown.end();
            EXPECT_EQ(Pixel(100 + quarter.x, 100 + quarter.y), shown ? kWhite : kBlack)
                << methodNames[static_cast<int>(test.method)] << " from origin " << test.origin << " at "
                << test.amount * 100 << " %: the " << quarter.name << " quarter should be "
                << (shown ? "shown" : "hidden");
        }
    }
}

}  // namespace
}  // namespace platform::render
