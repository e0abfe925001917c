#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

// A multicast event. Configured listeners come from the screen file and stay for the life of the
// event; run-time listeners are added by code and can be removed one by one or all together
// (RemoveAllListeners keeps the configured ones). Invoke calls the configured listeners first, then
// the run-time ones, each in the order added; a listener added or removed during Invoke takes effect
// from the next Invoke. Main thread only.
template <typename... Args>
class Event {
  public:
    using Listener = std::function<void(const Args&...)>;
    using ListenerId = std::uint64_t;

    ListenerId AddListener(Listener listener) {
        ListenerId id = ++m_nextId;
        m_runtime.push_back({id, std::move(listener)});
        return id;
    }
    void RemoveListener(ListenerId id) {
        std::erase_if(m_runtime, [id](const Entry& entry) { return entry.id == id; });
    }
    void RemoveAllListeners() { m_runtime.clear(); }

    void AddConfiguredListener(Listener listener) { m_configured.push_back({0, std::move(listener)}); }
    void ClearConfiguredListeners() { m_configured.clear(); }

    void Invoke(const Args&... args) const {
        auto configured = m_configured;
        auto runtime = m_runtime;
        for (auto& entry : configured) entry.listener(args...);
        for (auto& entry : runtime) entry.listener(args...);
    }

    std::size_t ConfiguredListenerCount() const { return m_configured.size(); }
    std::size_t RuntimeListenerCount() const { return m_runtime.size(); }

  private:
    struct Entry {
        ListenerId id;
        Listener listener;
    };
    std::vector<Entry> m_configured;
    std::vector<Entry> m_runtime;
    ListenerId m_nextId = 0;
};

}  // namespace platform
