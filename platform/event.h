#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Ends a run-time listener of an Event when it goes out of scope (or on Disconnect). Move-only; an
// empty connection (default-made, moved from or disconnected) does nothing. It holds its event
// weakly: when the event is gone first, the connection simply has nothing left to remove. Once
// Disconnect returns, the listener is never called again, not even by an Invoke in progress.
// Main thread only, like the event.
class Connection {
  public:
    Connection() = default;
    ~Connection() { Disconnect(); }
    Connection(Connection&& other) noexcept { *this = std::move(other); }
    Connection& operator=(Connection&& other) noexcept {
        if (this != &other) {
            Disconnect();
            m_listeners = std::move(other.m_listeners);
            m_remove = other.m_remove;
            m_id = other.m_id;
            other.m_listeners.reset();
            other.m_remove = nullptr;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Removes the listener now; nothing when the event is gone or it was removed already.
    void Disconnect() {
        if (auto listeners = m_listeners.lock(); listeners && m_remove)
            m_remove(listeners.get(), m_id);
        m_listeners.reset();
        m_remove = nullptr;
    }
    // True while the listener is still on a living event.
    bool Connected() const { return m_remove && !m_listeners.expired(); }

  private:
    template <typename... Args>
    friend class Event;
    using RemoveFunction = void (*)(void* listeners, std::uint64_t id);
    Connection(std::weak_ptr<void> listeners, RemoveFunction remove, std::uint64_t id)
        : m_listeners(std::move(listeners)), m_remove(remove), m_id(id) {}

    std::weak_ptr<void> m_listeners;
    RemoveFunction m_remove = nullptr;
    std::uint64_t m_id = 0;
};

// A multicast event. Configured listeners come from the screen file and stay for the life of the
// event; run-time listeners are added by code and end with their Connection (Connect), or by id
// (AddListener / RemoveListener), or all together (RemoveAllListeners keeps the configured ones).
// Invoke calls the configured listeners first, then the run-time ones, each in the order added; a
// listener added during Invoke is first called by the next Invoke, a listener removed during
// Invoke is not called again. Not copyable: connections refer to one event. Main thread only.
template <typename... Args>
class Event {
  public:
    using Listener = std::function<void(const Args&...)>;
    using ListenerId = std::uint64_t;

    Event() : m_listeners(std::make_shared<Listeners>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Adds a run-time listener that stays until its connection ends. Keep the result: dropping it
    // removes the listener at once.
    [[nodiscard]] Connection Connect(Listener listener) {
        ListenerId id = Add(std::move(listener));
        return Connection(std::weak_ptr<void>(m_listeners), &RemoveFrom, id);
    }
    // Adds a run-time listener that stays until RemoveListener(id) or RemoveAllListeners.
    ListenerId AddListener(Listener listener) { return Add(std::move(listener)); }
    void RemoveListener(ListenerId id) { RemoveFrom(m_listeners.get(), id); }
    void RemoveAllListeners() {
        for (auto& slot : m_listeners->runtime) slot->listener = nullptr;
        m_listeners->runtime.clear();
    }

    void AddConfiguredListener(Listener listener) {
        m_listeners->configured.push_back(std::make_shared<Slot>(Slot{0, std::move(listener)}));
    }
    void ClearConfiguredListeners() {
        for (auto& slot : m_listeners->configured) slot->listener = nullptr;
        m_listeners->configured.clear();
    }

    void Invoke(const Args&... args) const {
        // A snapshot of the slots: a listener may add or remove listeners, or end the owner of this
        // event; a removed slot has lost its function and is skipped.
        std::vector<std::shared_ptr<Slot>> slots;
        slots.reserve(m_listeners->configured.size() + m_listeners->runtime.size());
        slots.insert(slots.end(), m_listeners->configured.begin(), m_listeners->configured.end());
        slots.insert(slots.end(), m_listeners->runtime.begin(), m_listeners->runtime.end());
        for (auto& slot : slots) {
            if (slot->listener) {
                Listener call = slot->listener;
                call(args...);
            }
        }
    }

    std::size_t ConfiguredListenerCount() const { return m_listeners->configured.size(); }
    std::size_t RuntimeListenerCount() const { return m_listeners->runtime.size(); }

  private:
    struct Slot {
        ListenerId id;
        Listener listener;
    };
    struct Listeners {
        std::vector<std::shared_ptr<Slot>> configured;
        std::vector<std::shared_ptr<Slot>> runtime;
        ListenerId nextId = 0;
    };

    ListenerId Add(Listener listener) {
        ListenerId id = ++m_listeners->nextId;
        m_listeners->runtime.push_back(std::make_shared<Slot>(Slot{id, std::move(listener)}));
        return id;
    }
    static void RemoveFrom(void* listeners, ListenerId id) {
        auto& runtime = static_cast<Listeners*>(listeners)->runtime;
        std::erase_if(runtime, [id](const std::shared_ptr<Slot>& slot) {
            if (slot->id != id)
                return false;
            slot->listener = nullptr;
            return true;
        });
    }

    // Shared so that connections can hold it weakly; owned by this event alone.
    std::shared_ptr<Listeners> m_listeners;
};

}  // namespace platform
