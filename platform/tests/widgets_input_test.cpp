/*
 * Drives buttons, a slider, a scroll bar, a toggle and a text entry with scripted input and checks
 * what they report. A test queues events on ScriptedPump and then steps the runtime, which polls
 * the pump; Poll moves the queue into the frame's Input and routes it to the widgets. Nothing
 * reaches a widget before that step, so the placing of the steps decides which events share a
 * frame. Results come back through listeners and the widgets' public state.
 */
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/pointer_router.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text_entry.h"
#include "platform/widgets/toggle.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::widgets {
namespace {

// Feeds scripted pointer events and typed text into each frame and routes them like the window.
class ScriptedPump : public EventPump {
  public:
    // The runtime keeps a pointer to this pump until the destructor takes it back. Declare the
    // pump after the runtime, so that it is destroyed first and m_runtime is still alive then.
    explicit ScriptedPump(Runtime& runtime) : m_runtime(runtime) { runtime.SetEventPump(this); }
    ~ScriptedPump() override { m_runtime.SetEventPump(nullptr); }
    // Routing comes last, once the frame's pointer events and text are in the input. The queues
    // are emptied so that the next frame doesn't repeat them.
    void Poll(Input& input) override {
        for (const auto& event : m_pointer) input.Pointer(event);
        if (!m_typed.empty())
            input.Type(m_typed);
        m_pointer.clear();
        m_typed.clear();
        m_router.Route(m_runtime, kWindow);
    }
    void Press(float x, float y) { m_pointer.push_back({PointerEvent::Kind::Down, x, y}); }
    void Move(float x, float y) { m_pointer.push_back({PointerEvent::Kind::Move, x, y}); }
    void Release(float x, float y) { m_pointer.push_back({PointerEvent::Kind::Up, x, y}); }
    void Tap(float x, float y) {
        Press(x, y);
        Release(x, y);
    }
    void Type(const std::string& text) { m_typed += text; }
    static constexpr Rect kWindow{0, 0, 1000, 1000};

  private:
    Runtime& m_runtime;
    PointerRouter m_router;
    std::vector<PointerEvent> m_pointer;
    std::string m_typed;
};

// With both anchors and the pivot at zero, the position is simply the top left corner in window
// pixels, so tests can work out hit points directly.
Object& Widget(Runtime& runtime, const std::string& name, Vec2 topLeft, Vec2 size) {
    Object& object = runtime.CreateObject(name);
    object.layout() = {{0, 0}, {0, 0}, {0, 0}, topLeft, size};
    return object;
}

TEST(PointerInput, AClickReachesTheTopMostPressableButtonOnly) {
    Runtime runtime;
    ScriptedPump pump(runtime);
    auto& below = Widget(runtime, "Below", {100, 100}, {300, 300}).AddComponent<Button>();
    auto& above = Widget(runtime, "Above", {200, 200}, {100, 100}).AddComponent<Button>();
    auto& hidden = Widget(runtime, "Hidden", {200, 200}, {100, 100}).AddComponent<Button>();
    // This button was created last and lies exactly over Above, so it would take the press if it
    // were active.
    hidden.object().SetActive(false);
    int belowClicks = 0, aboveClicks = 0;
    below.onClick.AddListener([&] { ++belowClicks; });
    above.onClick.AddListener([&] { ++aboveClicks; });

    pump.Tap(250, 250);  // both are under it: the later one is on top
    runtime.Step();
    EXPECT_EQ(aboveClicks, 1);
    EXPECT_EQ(belowClicks, 0);
    EXPECT_EQ(hidden.ClickCount(), 0);

    above.interactable = false;  // no longer pressable: the press falls through
    pump.Tap(250, 250);
    runtime.Step();
    EXPECT_EQ(aboveClicks, 1);
    EXPECT_EQ(belowClicks, 1);

    pump.Tap(50, 50);  // over nothing
    runtime.Step();
    EXPECT_EQ(belowClicks, 1);
}

TEST(PointerInput, AButtonShowsItsPressedLookAndClicksOnlyWhenReleasedOverIt) {
    Runtime runtime;
    ScriptedPump pump(runtime);
    auto& button = Widget(runtime, "Button", {100, 100}, {200, 100}).AddComponent<Button>();
    pump.Press(150, 150);
    runtime.Step();
    EXPECT_TRUE(button.IsPressed());
    EXPECT_FLOAT_EQ(button.CurrentScale(), button.pressedScale);
    EXPECT_EQ(button.CurrentTint(), button.pressedColor);
    // The button covers x 100 to 300 and y 100 to 200, so this point is well outside it.
    pump.Move(600, 600);
    pump.Release(600, 600);  // dragged away first
    runtime.Step();
    EXPECT_FALSE(button.IsPressed());
    EXPECT_EQ(button.ClickCount(), 0);
    pump.Press(150, 150);
    runtime.Step();
    pump.Release(160, 160);
    runtime.Step();
    EXPECT_EQ(button.ClickCount(), 1);
}

TEST(PointerInput, SliderFollowsTheDragAndReportsValues) {
    Runtime runtime;
    ScriptedPump pump(runtime);
    auto& slider = Widget(runtime, "Slider", {0, 0}, {1100, 100}).AddComponent<Slider>();
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    std::vector<float> values;
    slider.onValueChanged.AddListener([&](float value) { values.push_back(value); });
    // The handle (100 wide) travels from x = 50 to x = 1050.
    pump.Press(50, 50);
    runtime.Step();
    // The handle's centre is at (550 - 50) / 1000 = 0.5 of its travel, which gives 5 in the range
    // 0 to 10.
    pump.Move(550, 50);
    runtime.Step();
    pump.Move(5000, 50);
    pump.Release(5000, 50);
    runtime.Step();
    // The press at 50 stands for 0 and reports no change; the move to 5000 is held at the maximum
    // of 10.
    EXPECT_EQ(values, (std::vector<float>{5, 10}));
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), 1.0f);
    // Values set from code are held to the range as well, so -3 becomes 0.
    slider.SetValue(-3);
    EXPECT_FLOAT_EQ(slider.Value(), 0.0f);
}

TEST(PointerInput, ScrollBarDragsItsHandle) {
    Runtime runtime;
    ScriptedPump pump(runtime);
    auto& bar = Widget(runtime, "Bar", {0, 0}, {40, 1000}).AddComponent<ScrollBar>();
    bar.size = 0.2f;      // handle 200 long, 800 of travel
    pump.Press(20, 100);  // on the handle, 100 below its top
    runtime.Step();
    // The grip stays 100 below the handle's top, so the top moves to 400, and 400 / 800 = 0.5.
    pump.Move(20, 500);
    runtime.Step();
    EXPECT_FLOAT_EQ(bar.value, 0.5f);
    pump.Release(20, 500);
    // The handle now spans 400 to 600, so 990 misses it. Its top can go no further than 800, which
    // is value 1.
    pump.Press(20, 990);  // beside the handle: it jumps there
    runtime.Step();
    EXPECT_FLOAT_EQ(bar.value, 1.0f);
}

TEST(PointerInput, ToggleFlipsOnEachTap) {
    Runtime runtime;
    ScriptedPump pump(runtime);
    auto& toggle = Widget(runtime, "Switch", {0, 0}, {120, 60}).AddComponent<Toggle>();
    std::vector<bool> states;
    toggle.onValueChanged.AddListener([&](bool on) { states.push_back(on); });
    pump.Tap(60, 30);
    runtime.Step();
    pump.Tap(60, 30);
    runtime.Step();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

TEST(PointerInput, TextEntryTakesTypedTextWhileFocused) {
    Runtime runtime;
    ScriptedPump pump(runtime);
    auto& entry = Widget(runtime, "Name", {0, 0}, {600, 100}).AddComponent<TextEntry>();
    // The limit counts characters, not bytes: "Zoé" is three characters but four bytes in UTF-8.
    entry.characterLimit = 6;
    std::vector<std::string> changes;
    std::vector<std::string> ends;
    entry.onValueChanged.AddListener([&](const std::string& text) { changes.push_back(text); });
    entry.onEndEdit.AddListener([&](const std::string& text) { ends.push_back(text); });

    pump.Type("ignored");  // not focused yet
    runtime.Step();
    EXPECT_EQ(entry.text, "");

    pump.Tap(100, 50);
    // The tap and the text share a frame, so the entry must gain focus before it takes the text.
    pump.Type("Zoé");
    runtime.Step();
    EXPECT_TRUE(entry.IsFocused());
    EXPECT_EQ(entry.text, "Zoé");
    // Two backspaces leave "Z", the first removing both bytes of "é". Adding the rest makes "Zara
    // lee", which is cut to "Zara l".
    pump.Type("\b\bara lee");  // backspace removes whole characters; the limit keeps six
    runtime.Step();
    EXPECT_EQ(entry.text, "Zara l");
    EXPECT_EQ(CodePointCount(entry.text), 6);
    pump.Tap(900, 900);  // a press elsewhere ends the edit
    runtime.Step();
    EXPECT_FALSE(entry.IsFocused());
    // Text typed without focus reports nothing, and a frame's backspaces and letters together
    // report one change.
    EXPECT_EQ(changes, (std::vector<std::string>{"Zoé", "Zara l"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"Zara l"}));

    pump.Tap(100, 50);
    // A newline ends the edit, and onEndEdit is called even though no text was typed since the
    // tap.
    pump.Type("\n");
    runtime.Step();
    EXPECT_FALSE(entry.IsFocused());
    EXPECT_EQ(ends.size(), 2u);
}

}  // namespace
}  // namespace platform::widgets
