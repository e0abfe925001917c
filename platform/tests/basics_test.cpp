/*
 * Checks the small building blocks: random ranges, the fixed-step clock, events and the thread
 * pool. The tests pin down the edges callers depend on, such as which bounds a range includes and
 * when a new listener is first called.
 */
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/random.h"
#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace platform {
namespace {

TEST(Random, RangesAndSeeding) {
    Random random(42);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int value = random.Range(3, 7);
        ASSERT_GE(value, 3);
        ASSERT_LT(value, 7);
        seen.insert(value);
    }
    // The upper bound is left out for integers, while the float range below may reach its own.
    // With 2000 draws over four values, missing one is practically impossible.
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6}));
    EXPECT_EQ(random.Range(5, 5), 5);  // empty range
    for (int i = 0; i < 2000; ++i) {
        float value = random.Range(0.5f, 1.0f);
        ASSERT_GE(value, 0.5f);
        ASSERT_LE(value, 1.0f);
    }
    EXPECT_EQ(random.Range(2.0f, 2.0f), 2.0f);

    Random a(7), b(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
}

TEST(Clock, FixedStepAdvancesExactlyAndKeepsRealTimeInStep) {
    // A step of 0.25 has an exact binary form, so the sums carry no rounding.
    Clock clock(0.25);
    EXPECT_TRUE(clock.IsFixedStep());
    for (int i = 0; i < 4; ++i) clock.BeginFrame();
    EXPECT_EQ(clock.FrameCount(), 4);
    EXPECT_FLOAT_EQ(clock.FrameTime(), 0.25f);
    EXPECT_DOUBLE_EQ(clock.GameTime(), 1.0);
    EXPECT_DOUBLE_EQ(clock.RealTime(), 1.0);
    clock.SetTimeScale(0.0f);  // a paused game: game time stands, real time goes on
    clock.BeginFrame();
    EXPECT_DOUBLE_EQ(clock.GameTime(), 1.0);
    EXPECT_DOUBLE_EQ(clock.RealTime(), 1.25);
}

TEST(Event, ListenersAddedDuringInvokeWaitForTheNextInvoke) {
    Event<int> event;
    std::vector<int> got;
    event.AddListener([&](int value) {
        got.push_back(value);
        event.AddListener([&](int v) { got.push_back(v * 10); });
    });
    event.Invoke(1);
    EXPECT_EQ(got, (std::vector<int>{1}));
    // The first listener adds another one on this call too, but only the one added during
    // Invoke(1) runs: 2 x 10 = 20.
    event.Invoke(2);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 20}));
}

TEST(Event, RemovingOneListenerKeepsTheOthers) {
    Event<> event;
    int a = 0, b = 0, configured = 0;
    event.AddConfiguredListener([&] { ++configured; });
    auto first = event.AddListener([&] { ++a; });
    event.AddListener([&] { ++b; });
    event.RemoveListener(first);
    event.Invoke();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(configured, 1);
}

TEST(ThreadPool, RunsEveryItemAndFinishesTheQueueOnDestruction) {
    std::atomic<int> done{0};
    {
        // The inner scope ends the pool before the count is read. `done` is declared outside it,
        // so it outlives the workers that write to it.
        ThreadPool pool(3);
        for (int i = 0; i < 100; ++i) pool.Submit([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 100);
}

}  // namespace
}  // namespace platform
