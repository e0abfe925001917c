/*
 * Checks scrolling, clipping and the sharing of presses between a scroll view, its bar and the
 * buttons in its list. The fixture attaches an offscreen window to the runtime, and tests queue
 * pointer events on that window and step the runtime to deliver them. Scroll positions run from 0
 * to 1 over the 600 by which the list is taller than the view. Window y is turned into a place in
 * the list by taking off 100 and adding the scrolled distance.
 */
#include "platform/object.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/pointer_router.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/scroll_view.h"

#include <gtest/gtest.h>

namespace platform::widgets {
namespace {

// A view 200 × 400 at (100, 100) onto a list 1000 tall: ten rows of 100, each a button.
class ScrollViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = render::Window::Open({.width = 400, .height = 600, .offscreen = true});
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        window = std::move(opened).value();
        window->Attach(runtime);
        viewObject.layout() = {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 400}};
        // The anchors stretch the list over the view's width, so a width of 0 means no margin; the
        // height is a fixed 1000.
        list.layout() = {{0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 1000}};
        for (int i = 0; i < 10; ++i) {
            Object& row = list.AddChild("Row" + std::to_string(i));
            row.layout() = {{0, 0}, {1, 0}, {0, 0}, {0, 100.0f * i}, {0, 100}};
            row.AddComponent<Image>().color = i % 2 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
            rows.push_back(&row.AddComponent<Button>());
        }
        view.content = &list;
        barObject.layout() = {{0, 0}, {0, 0}, {0, 0}, {320, 100}, {30, 400}};
        view.scrollBar = &bar;
        // The view shows 400 of the list's 1000, hence 0.4.
        bar.size = 0.4f;
    }
    // Clicks in a single frame and returns the row whose count rose since the last call, or -1 if
    // none did. The counts are remembered in clicks, so repeated clicks on a row are noticed too.
    int ClickAt(float x, float y) {
        window->QueuePointer({PointerEvent::Kind::Down, x, y});
        window->QueuePointer({PointerEvent::Kind::Up, x, y});
        runtime.Step();
        for (int i = 0; i < 10; ++i) {
            if (rows[i]->ClickCount() > clicks[i]) {
                clicks[i] = rows[i]->ClickCount();
                return i;
            }
        }
        return -1;
    }

    // The order matters: the references below are initialised from the runtime and from each
    // other, and the window is destroyed before the runtime it is attached to.
    Runtime runtime;
    std::unique_ptr<render::Window> window;
    Object& viewObject = runtime.CreateObject("View");
    ScrollView& view = viewObject.AddComponent<ScrollView>();
    Object& list = viewObject.AddChild("List");
    Object& barObject = runtime.CreateObject("Bar");
    ScrollBar& bar = barObject.AddComponent<ScrollBar>();
    std::vector<Button*> rows;
    int clicks[10] = {};
};

TEST_F(ScrollViewTest, TheScrollBarMovesTheListAndOnlyTheRowsInViewCanBePressed) {
    runtime.Step();
    EXPECT_EQ(ClickAt(150, 150), 0);
    EXPECT_EQ(ClickAt(150, 550), -1) << "row 4 lies below the view: clipped, not pressable";
    bar.SetValue(0.5f);  // 600 of overflow: the list moves up by 300
    runtime.Step();
    EXPECT_FLOAT_EQ(view.value, 0.5f);
    // The row's parent is the list, so this is row 3 itself: the view's top at 100, plus its
    // offset of 300, less the 300 scrolled.
    const Rect row3 = PlacementOf(*rows[3]->object().Parent()->Children()[3], window->Area()).WindowBounds();
    EXPECT_FLOAT_EQ(row3.y, 100.0f + 300.0f - 300.0f);
    EXPECT_EQ(ClickAt(150, 150), 3);
    // 480 - 100 + 300 = 680 in the list, which is row 6.
    EXPECT_EQ(ClickAt(150, 480), 6);
}

TEST_F(ScrollViewTest, DraggingTheViewScrollsTheListAndMovesTheBar) {
    view.interactable = true;
    for (Button* row : rows) row->interactable = false;  // let the press reach the view
    runtime.Step();
    window->QueuePointer({PointerEvent::Kind::Down, 150, 400});
    runtime.Step();
    window->QueuePointer({PointerEvent::Kind::Move, 150, 100});  // up by 300 of 600
    runtime.Step();
    EXPECT_FLOAT_EQ(view.value, 0.5f);
    EXPECT_FLOAT_EQ(bar.value, 0.5f);
    // Dragging far past the end holds the value at 1.
    window->QueuePointer({PointerEvent::Kind::Move, 150, -2000});
    window->QueuePointer({PointerEvent::Kind::Up, 150, -2000});
    runtime.Step();
    EXPECT_FLOAT_EQ(view.value, 1.0f);
}

TEST_F(ScrollViewTest, ADragThatStartsOnAButtonScrollsTheListWithoutClicking) {
    runtime.Step();
    // With nothing scrolled, y 400 is 300 in the list, the top edge of row 3.
    window->QueuePointer({PointerEvent::Kind::Down, 150, 400});
    runtime.Step();
    EXPECT_TRUE(rows[3]->IsPressed());
    window->QueuePointer({PointerEvent::Kind::Move, 150, 390});  // a small wobble keeps the press
    runtime.Step();
    EXPECT_TRUE(rows[3]->IsPressed());
    // The longer move takes the press from the button. The scroll counts from the press at 400,
    // not from the wobble: 300 / 600 = 0.5.
    window->QueuePointer({PointerEvent::Kind::Move, 150, 100});
    window->QueuePointer({PointerEvent::Kind::Up, 150, 100});
    runtime.Step();
    EXPECT_FALSE(rows[3]->IsPressed());
    EXPECT_FLOAT_EQ(view.value, 0.5f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(rows[i]->ClickCount(), 0) << "row " << i;
}

TEST_F(ScrollViewTest, ReleasingOutsideTheViewEndsThePressWithoutAClick) {
    // The view takes no drags here, so the lost click comes from the release point alone.
    view.interactable = false;
    runtime.Step();
    window->QueuePointer({PointerEvent::Kind::Down, 150, 450});
    runtime.Step();
    ASSERT_TRUE(rows[3]->IsPressed());
    window->QueuePointer({PointerEvent::Kind::Move, 150, 560});
    window->QueuePointer({PointerEvent::Kind::Up, 150, 560});  // over row 4's place, but outside the view
    runtime.Step();
    EXPECT_FALSE(rows[3]->IsPressed());
    EXPECT_EQ(rows[3]->ClickCount(), 0);
    EXPECT_EQ(rows[4]->ClickCount(), 0);
}

TEST_F(ScrollViewTest, RowsAreDrawnOnlyInsideTheView) {
    runtime.Step();
    const cv::Mat frame = window->LastFrame();
    // OpenCV's at takes the row first, so the arguments are y, then x. The channels are in RGBA
    // order, which makes even rows blue.
    EXPECT_EQ(frame.at<cv::Vec4b>(150, 150), cv::Vec4b(0, 0, 255, 255)) << "row 0 in the view";
    EXPECT_EQ(frame.at<cv::Vec4b>(550, 150), cv::Vec4b(0, 0, 0, 255)) << "row 4 is below the view";
    EXPECT_EQ(frame.at<cv::Vec4b>(450, 150), cv::Vec4b(255, 0, 0, 255)) << "row 3 at the bottom of the view";
}

}  // namespace
}  // namespace platform::widgets
