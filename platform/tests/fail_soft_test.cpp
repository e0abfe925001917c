/*
 * Makes a component throw from one chosen callback and checks that the damage stays with that
 * component. The parametrised test builds a Thrower beside a Steady neighbour, steps the runtime
 * ten frames, then compares the neighbour's counters with the frame count and looks for a single
 * log line naming the failing call. The last test takes the same rule through a scene binding: an
 * event field is filled from JSON, and the bound operation throws when the event is invoked.
 */
#include "platform/component.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace platform {
namespace {

enum class Call { Create, Enable, Start, Frame, AfterFrame, Scheduled, Repeating, Focus, Quit };

// Throws from the one call it is told to; counts how often that call reached it.
struct Thrower : Component {
    // Must be set before the object becomes active, or an OnCreate or OnEnable failure would be
    // missed.
    Call failing = Call::Frame;
    int reached = 0;
    int frames = 0;
    // Callbacks pass in their own Call, and just the one matching failing counts and throws. The
    // count goes up first, so reached includes the call that threw.
    void Fail(Call call) {
        if (call != failing)
            return;
        ++reached;
        throw std::runtime_error("broken on purpose");
    }
    void OnCreate() override { Fail(Call::Create); }
    void OnEnable() override { Fail(Call::Enable); }
    void OnStart() override {
        // Scheduled only when it is the case under test, so the other cases have no extra calls
        // running.
        if (failing == Call::Scheduled)
            Schedule("Later", 0.05f, [this] { Fail(Call::Scheduled); });
        if (failing == Call::Repeating)
            ScheduleRepeating("Often", 0.0f, 0.02f, [this] { Fail(Call::Repeating); });
        Fail(Call::Start);
    }
    void OnFrame() override {
        ++frames;
        Fail(Call::Frame);
    }
    void OnAfterFrame() override { Fail(Call::AfterFrame); }
    void OnFocusChanged(bool) override { Fail(Call::Focus); }
    void OnQuit() override { Fail(Call::Quit); }
};

// A neighbour that must keep getting every call.
struct Steady : Component {
    int starts = 0, frames = 0, afterFrames = 0, scheduled = 0;
    void OnStart() override {
        ++starts;
        // With an interval of 0 the call is expected once per frame, so scheduled can be compared
        // directly with the frame count.
        ScheduleRepeating("Tick", 0.0f, 0.0f, [this] { ++scheduled; });
    }
    void OnFrame() override { ++frames; }
    void OnAfterFrame() override { ++afterFrames; }
};

struct Sender : Component {
    Event<> onClick;
};

struct FailingCall {
    const char* name;
    Call call;
    const char* logged;  // the call as the log line names it
};

class FailSoft : public ::testing::TestWithParam<FailingCall> {};

TEST_P(FailSoft, TheThrowerIsDisabledAndLoggedOnceWhileTheLoopGoesOn) {
    const FailingCall& c = GetParam();
    LogCapture log;
    Runtime runtime;
    runtime.registry().Register<Thrower>("Thrower");
    auto& steady = runtime.CreateObject("Steady").AddComponent<Steady>();
    Object& holder = runtime.CreateObject("Holder");
    holder.SetActive(false);  // so that the thrower is configured before its first call
    // The child itself is active but its parent is not, so Attach runs no callback yet.
    // SetActive(true) on the holder then sets off OnCreate and OnEnable, with failing already
    // chosen.
    Object& object = holder.AddChild("Thrower");
    auto component = runtime.registry().Create("Thrower");
    auto& thrower = static_cast<Thrower&>(object.Attach(std::move(component)));
    thrower.failing = c.call;
    holder.SetActive(true);

    // Enough frames for the one-shot call, due after 0.05 s, to happen before the checks.
    constexpr int kFrames = 10;
    for (int frame = 0; frame < kFrames; ++frame) {
        runtime.Step();
        // Even frames give focus and odd ones take it away, so the failing callback is provoked
        // repeatedly. The log count of 1 below then shows that repeats stay quiet.
        if (c.call == Call::Focus)
            runtime.SetFocus(frame % 2 == 0);
    }
    // Comes after the loop, so the ten frames have run before the quit callback throws.
    if (c.call == Call::Quit)
        runtime.Quit();

    EXPECT_EQ(runtime.clock().FrameCount(), kFrames) << c.name;
    EXPECT_EQ(steady.starts, 1) << c.name;
    EXPECT_EQ(steady.frames, kFrames) << c.name;
    EXPECT_EQ(steady.afterFrames, kFrames) << c.name;
    EXPECT_EQ(steady.scheduled, kFrames) << c.name;
    EXPECT_FALSE(thrower.enabled()) << c.name;
    EXPECT_TRUE(thrower.HasFailed()) << c.name;
    EXPECT_FALSE(steady.HasFailed()) << c.name;
    // A disabled component is not called again (a repeating call is cancelled with it); focus
    // changes still reach it, and their failures are not logged again.
    if (c.call != Call::Focus) {
        EXPECT_EQ(thrower.reached, 1) << c.name;
    }
    EXPECT_EQ(log.Count("broken on purpose"), 1) << c.name;
    EXPECT_TRUE(log.Contains("Component Thrower on 'Holder/Thrower' threw in " + std::string(c.logged)))
        << c.name << ": " << (log.Lines().empty() ? std::string("no log line") : log.Lines()[0]);
}

// The lambda turns the name field into the test's name. GoogleTest wants unique names without
// spaces or quotes, which is why name is kept apart from logged, for example ScheduledOnce and
// "the scheduled call 'Later'".
INSTANTIATE_TEST_SUITE_P(
    Calls, FailSoft,
    ::testing::Values(
        FailingCall{"OnCreate", Call::Create, "OnCreate"}, FailingCall{"OnEnable", Call::Enable, "OnEnable"},
        FailingCall{"OnStart", Call::Start, "OnStart"}, FailingCall{"OnFrame", Call::Frame, "OnFrame"},
        FailingCall{"OnAfterFrame", Call::AfterFrame, "OnAfterFrame"},
        FailingCall{"ScheduledOnce", Call::Scheduled, "the scheduled call 'Later'"},
        FailingCall{"ScheduledRepeating", Call::Repeating, "the scheduled call 'Often'"},
        FailingCall{"Focus", Call::Focus, "OnFocusChanged"}, FailingCall{"Quit", Call::Quit, "OnQuit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FailSoftBindings, AnOperationCalledByASceneBindingThatThrowsDisablesItsTarget) {
    // Through the screen loader's own binding code rather than a hand-made listener.
    struct Target : Component {
        int calls = 0;
        void Open() {
            ++calls;
            throw std::logic_error("no such menu");
        }
    };
    LogCapture log;
    Runtime runtime;
    // The registered type name and operation name together form the "Target.Open" that the
    // binding's call refers to.
    runtime.registry().Register<Target>("Target").Operation("Open", &Target::Open);
    runtime.registry().Register<Sender>("Sender").Field("onClick", &Sender::onClick);
    Object& menu = runtime.CreateObject("Menu");
    Object& button = runtime.CreateObject("Button");
    auto& target = static_cast<Target&>(menu.Attach(runtime.registry().Create("Target")));
    auto& sender = static_cast<Sender&>(button.Attach(runtime.registry().Create("Sender")));
    LoadContext ctx(runtime.registry(), "test", runtime.screens().ScreenRoot());
    // Looks up the reader registered for the onClick field and runs it on the sender, which
    // connects the JSON binding to the event. It returns false on failure, with the reason in ctx.
    ASSERT_TRUE(runtime.registry().Find("Sender")->fields.at("onClick")(
        sender, nlohmann::json::parse(R"([ { "target": "Menu", "call": "Target.Open" } ])"), ctx))
        << ctx.error();
    sender.onClick.Invoke();
    runtime.Step();
    sender.onClick.Invoke();
    EXPECT_FALSE(target.enabled());
    EXPECT_EQ(target.calls, 2);  // bindings still reach it; the failure is not logged again
    EXPECT_EQ(log.Count("no such menu"), 1);
    EXPECT_TRUE(log.Contains("Component Target on 'Menu' threw in Target.Open"));
}

}  // namespace
}  // namespace platform
