#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Clock;
class Component;

// Calls scheduled by name on components: once after a delay, or repeatedly. A call that throws is
// a failure of its owner (fail_soft.h): the owner is disabled and its calls are cancelled, and the
// other due calls still run. Main thread only.
class CallScheduler {
  public:
    explicit CallScheduler(Clock& clock) : m_clock(clock) {}

    void Schedule(Component* owner, const std::string& name, double delay, double period, bool repeating,
                  std::function<void()> call);
    void Cancel(const Component* owner, const std::string& name);
    void CancelAll(const Component* owner);
    bool IsScheduled(const Component* owner, const std::string& name) const;

    // Runs every call that is due, in the order they fall due; repeating calls run at most once a frame.
    void RunDue();

  private:
    struct Entry {
        Component* owner;
        std::string name;
        double due;
        double period;
        bool repeating;
        std::function<void()> call;
        bool cancelled = false;
        std::uint64_t order;
    };
    Clock& m_clock;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::uint64_t m_nextOrder = 0;
};

}  // namespace platform
