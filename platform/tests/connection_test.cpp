/*
 * Checks how long an event's listeners last. Connect hands back a Connection whose lifetime is the
 * listener's: dropping it, assigning over it or disconnecting it ends the listener, even in the
 * middle of an Invoke. The later tests reach the same machinery through a component's Listen,
 * where destroying the component takes the handle's place. They run both orders of destruction,
 * listener first and event first, and then a listener that throws.
 */
#include "platform/component.h"
#include "platform/event.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

TEST(Connection, EndsItsListenerWhenItGoesOutOfScope) {
    Event<int> event;
    std::vector<int> got;
    {
        Connection connection = event.Connect([&](int value) { got.push_back(value); });
        EXPECT_TRUE(connection.Connected());
        event.Invoke(1);
    }
    event.Invoke(2);
    EXPECT_EQ(got, (std::vector<int>{1}));
    EXPECT_EQ(event.RuntimeListenerCount(), 0u);
}

TEST(Connection, MovingKeepsTheListenerAndTheMovedFromEndsNothing) {
    Event<> event;
    int calls = 0;
    Connection kept;
    {
        // The scope ends while kept still holds the listener. Had the move left first in charge,
        // its destructor would remove the listener and the next Invoke would count 0, not 1.
        Connection first = event.Connect([&] { ++calls; });
        kept = std::move(first);
        EXPECT_FALSE(first.Connected());
    }
    event.Invoke();
    EXPECT_EQ(calls, 1);
    kept = Connection();  // assigning over a connection ends its listener
    event.Invoke();
    EXPECT_EQ(calls, 1);
}

TEST(Connection, IsSafeWhenTheEventDiesFirst) {
    auto event = std::make_unique<Event<>>();
    Connection connection = event->Connect([] {});
    event.reset();
    EXPECT_FALSE(connection.Connected());
    connection.Disconnect();  // nothing left to remove; must not touch the freed event
}

TEST(Connection, ADisconnectDuringInvokeStopsTheListenerAtOnce) {
    Event<> event;
    std::vector<char> calls;
    // Declared ahead of first because first's listener captures it by reference. It is filled in
    // only after that listener is connected.
    Connection second;
    Connection first = event.Connect([&] {
        calls.push_back('a');
        // Listener 'a' was connected first and so runs first; 'b' is removed in the same round
        // before its turn comes. Two Invokes therefore leave two 'a' entries and no 'b'.
        second.Disconnect();
    });
    second = event.Connect([&] { calls.push_back('b'); });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<char>{'a', 'a'}));
}

TEST(Connection, AListenerMayEndItselfWhileItRuns) {
    Event<> event;
    int calls = 0;
    // The optional lets the listener destroy its own handle. It has to exist before the lambda
    // that captures it.
    std::optional<Connection> self;
    self = event.Connect([&] {
        ++calls;
        self.reset();
    });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(calls, 1);
}

// Listens to an event of another object for as long as it lives.
// The count lives outside the component, so that tests read it after the component is freed.
struct Listener : Component {
    int* calls = nullptr;
    bool fail = false;
    // The counter is kept by address, so it must outlive the listening.
    void Follow(Event<int>& event, int& counter) {
        calls = &counter;
        Listen(event, [this](int) {
            // Counted before the throw, so failed calls show up in the total too.
            ++*calls;
            if (fail)
                throw std::runtime_error("listener broke");
        });
    }
};
struct Source : Component {
    Event<int> changed;
};

TEST(ComponentConnections, EndWhenTheListeningComponentIsDestroyed) {
    Runtime runtime;
    auto& source = runtime.CreateObject("Source").AddComponent<Source>();
    auto& listener = runtime.CreateObject("Listener").AddComponent<Listener>();
    int calls = 0;
    listener.Follow(source.changed, calls);
    source.changed.Invoke(1);
    // Destroy ends the listening at once, while the memory goes only in Step. Invoke(2) covers the
    // time between the two and Invoke(3) the time after, and the count stays at 1.
    runtime.Destroy(listener.object());
    source.changed.Invoke(2);
    runtime.Step();  // the listener's memory goes here
    source.changed.Invoke(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(source.changed.RuntimeListenerCount(), 0u);
}

TEST(ComponentConnections, OutliveTheEventsTheyListenTo) {
    Runtime runtime;
    auto& source = runtime.CreateObject("Source").AddComponent<Source>();
    auto& listener = runtime.CreateObject("Listener").AddComponent<Listener>();
    int calls = 0;
    listener.Follow(source.changed, calls);
    source.changed.Invoke(1);
    runtime.Destroy(source.object());
    runtime.Step();  // the event is freed with its object
    runtime.Destroy(listener.object());
    runtime.Step();  // ending the connection must not touch the freed event
    EXPECT_EQ(calls, 1);
}

TEST(ComponentConnections, AListenerThatThrowsDisablesItsComponentOnce) {
    Runtime runtime;
    LogCapture log;
    auto& source = runtime.CreateObject("Source").AddComponent<Source>();
    auto& listener = runtime.CreateObject("Listener").AddComponent<Listener>();
    listener.fail = true;
    int calls = 0;
    listener.Follow(source.changed, calls);
    source.changed.Invoke(1);
    // The first exception does not leave Invoke, and the second call still reaches the component:
    // 2 calls, but 1 log line.
    source.changed.Invoke(2);
    EXPECT_FALSE(listener.enabled());
    EXPECT_TRUE(listener.HasFailed());
    EXPECT_EQ(calls, 2);  // disabled components still hear their events
    EXPECT_EQ(log.Count("listener broke"), 1);
    EXPECT_TRUE(log.Contains("on 'Listener'"));
}

}  // namespace
}  // namespace platform
