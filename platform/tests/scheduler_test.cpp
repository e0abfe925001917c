#include "platform/component.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

struct Host : Component {};

TEST(ScheduledCalls, OnceAfterTheDelay) {
    Runtime runtime;  // 60 frames per second
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    std::vector<long> frames;
    host.Schedule("Ping", 0.25f, [&] { frames.push_back(runtime.clock().FrameCount()); });
    EXPECT_TRUE(host.IsScheduled("Ping"));
    runtime.Steps(30);
    EXPECT_EQ(frames, (std::vector<long>{15}));
    EXPECT_FALSE(host.IsScheduled("Ping"));
}

TEST(ScheduledCalls, RepeatingUntilCancelled) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    std::vector<long> frames;
    host.ScheduleRepeating("Check", 0.0f, 0.25f, [&] { frames.push_back(runtime.clock().FrameCount()); });
    runtime.Steps(46);
    EXPECT_EQ(frames, (std::vector<long>{1, 15, 30, 45}));
    host.CancelScheduled("Check");
    runtime.Steps(30);
    EXPECT_EQ(frames.size(), 4u);
}

TEST(ScheduledCalls, CancelByNameLeavesOtherNames) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    int a = 0, b = 0;
    host.Schedule("A", 0.1f, [&] { ++a; });
    host.Schedule("A", 0.2f, [&] { ++a; });
    host.Schedule("B", 0.1f, [&] { ++b; });
    host.CancelScheduled("A");
    runtime.Steps(30);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(ScheduledCalls, DestroyedOwnerNeverRunsAgain) {
    Runtime runtime;
    Object& object = runtime.CreateObject("H");
    Host& host = object.AddComponent<Host>();
    int calls = 0;
    host.ScheduleRepeating("Tick", 0.0f, 1.0f / 60.0f, [&] { ++calls; });
    host.Schedule("Later", 1.0f, [&] { calls += 100; });
    runtime.Steps(3);
    EXPECT_EQ(calls, 3);
    runtime.Destroy(host);
    runtime.Steps(120);
    EXPECT_EQ(calls, 3);
}

TEST(ScheduledCalls, ACallMayCancelAnotherDueInTheSameFrame) {
    Runtime runtime;
    Host& host = runtime.CreateObject("H").AddComponent<Host>();
    int second = 0;
    host.Schedule("First", 0.1f, [&] { host.CancelScheduled("Second"); });
    host.Schedule("Second", 0.1f, [&] { ++second; });
    runtime.Steps(10);
    EXPECT_EQ(second, 0);
}

}  // namespace
}  // namespace platform
