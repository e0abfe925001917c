#include "platform/routine.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/routine_runner.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct Host : Component {};

// Frame numbers (runtime.clock().FrameCount()) at which each step of a routine ran.
struct Trace {
    std::vector<std::string> steps;
    void Note(Runtime& runtime, const std::string& what) {
        steps.push_back(what + "@" + std::to_string(runtime.clock().FrameCount()));
    }
};

Routine WaitSeconds(Runtime& runtime, Trace& trace, float seconds) {
    trace.Note(runtime, "begin");
    co_await Seconds(seconds);
    trace.Note(runtime, "after");
}

TEST(Routines, SecondsWaitsForGameTimeAndRunsSynchronouslyToTheFirstWait) {
    Runtime runtime;  // 60 frames per second
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    Trace trace;
    runtime.Step();  // frame 1
    host.StartRoutine(WaitSeconds(runtime, trace, 0.5f));
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"begin@1"}));
    runtime.Steps(29);  // frames 2..30: 29/60 s < 0.5 s
    EXPECT_EQ(trace.steps.size(), 1u);
    runtime.Step();  // frame 31: 30/60 s
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"begin@1", "after@31"}));
}

TEST(Routines, ZeroSecondsAndNextFrameResumeInTheNextFrame) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    Trace trace;
    runtime.Step();
    host.StartRoutine([](Runtime& rt, Trace& t) -> Routine {
        co_await Seconds(0);
        t.Note(rt, "seconds0");
        co_await NextFrame();
        t.Note(rt, "next");
    }(runtime, trace));
    EXPECT_TRUE(trace.steps.empty());
    runtime.Steps(2);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"seconds0@2", "next@3"}));
}

// Records the phase in which end-of-frame routines resume: after the after-frame calls.
struct PhaseProbe : Component {
    std::vector<std::string>* journal;
    void OnFrame() override { journal->push_back("frame"); }
    void OnAfterFrame() override { journal->push_back("after"); }
};

TEST(Routines, EndOfFrameResumesAfterTheFrameIsDrawnEveryFrame) {
    Runtime runtime;
    std::vector<std::string> journal;
    auto& probe = runtime.CreateObject("P").AddComponent<PhaseProbe>();
    probe.journal = &journal;
    probe.StartRoutine([](std::vector<std::string>& j) -> Routine {
        for (int i = 0; i < 2; ++i) {
            co_await EndOfFrame();
            j.push_back("end");
        }
    }(journal));
    runtime.Steps(3);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"frame", "after", "end", "frame", "after", "end", "frame", "after"}));
}

Routine Inner(Runtime& runtime, Trace& trace) {
    trace.Note(runtime, "inner-begin");
    co_await Seconds(1.0f / 60.0f);
    trace.Note(runtime, "inner-end");
}

TEST(Routines, AwaitingARoutineRunsItAsAChildAndResumesWhenItEnds) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    Trace trace;
    runtime.Step();
    host.StartRoutine([](Runtime& rt, Trace& t) -> Routine {
        co_await Inner(rt, t);
        t.Note(rt, "outer-after-inner");
        co_await [](Runtime& r, Trace& tt) -> Routine {  // ends without waiting
            tt.Note(r, "instant");
            co_return;
        }(rt, t);
        t.Note(rt, "outer-end");
    }(runtime, trace));
    runtime.Steps(3);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"inner-begin@1", "inner-end@2", "outer-after-inner@2",
                                                     "instant@2", "outer-end@2"}));
    EXPECT_EQ(runtime.routines().Count(), 0u);
}

TEST(Routines, WaitForAnotherStartedRoutine) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    Trace trace;
    runtime.Step();
    RoutineId slow = host.StartRoutine(WaitSeconds(runtime, trace, 0.1f));
    host.StartRoutine([](Runtime& rt, Trace& t, RoutineId id) -> Routine {
        co_await WaitFor{id};
        t.Note(rt, "waiter");
    }(runtime, trace, slow));
    runtime.Steps(10);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"begin@1", "after@7", "waiter@7"}));
    EXPECT_FALSE(host.IsRoutineRunning(slow));
}

TEST(Routines, DestroyingTheOwnerStopsItsRoutinesForGood) {
    Runtime runtime;
    Object& object = runtime.CreateObject("H");
    Host& host = object.AddComponent<Host>();
    int ticks = 0;
    host.StartRoutine([](int& count) -> Routine {
        for (;;) {
            ++count;
            co_await NextFrame();
        }
    }(ticks));
    host.StartRoutine([](int& count) -> Routine {
        co_await [](int& c) -> Routine {  // a waiting child dies with its parent's owner
            for (;;) {
                ++c;
                co_await Seconds(0.01f);
            }
        }(count);
    }(ticks));
    runtime.Steps(3);
    int before = ticks;
    EXPECT_EQ(runtime.routines().Count(), 3u);
    runtime.Destroy(object);
    runtime.Steps(5);
    EXPECT_EQ(ticks, before);
    EXPECT_EQ(runtime.routines().Count(), 0u);
}

TEST(Routines, ARoutineMayDestroyItsOwnObject) {
    Runtime runtime;
    Object& object = runtime.CreateObject("H");
    Host& host = object.AddComponent<Host>();
    bool after = false;
    host.StartRoutine([](Runtime& rt, Object& self, bool& reached) -> Routine {
        co_await NextFrame();
        rt.Destroy(self);
        co_await NextFrame();
        reached = true;
    }(runtime, object, after));
    runtime.Steps(4);
    EXPECT_FALSE(after);
    EXPECT_EQ(runtime.Find("H"), nullptr);
}

TEST(Routines, StopRoutineStopsOnlyThatOne) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    int a = 0, b = 0;
    auto counter = [](int& count) -> Routine {
        for (;;) {
            ++count;
            co_await NextFrame();
        }
    };
    RoutineId first = host.StartRoutine(counter(a));
    host.StartRoutine(counter(b));
    runtime.Step();
    host.StopRoutine(first);
    runtime.Steps(3);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 5);
}

}  // namespace
}  // namespace platform
