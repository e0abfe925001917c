/*
 * Keeps scheduled calls as shared entries and runs those that the game clock has reached.
 * Cancelling only marks an entry; RunDue skips marked entries and erases them at its end, so a
 * running call may schedule or cancel others.
 */
#include "platform/call_scheduler.h"

#include "platform/clock.h"
#include "platform/fail_soft.h"

#include <algorithm>

namespace platform {

void CallScheduler::Schedule(Component* owner, const std::string& name, double delay, double period,
                             bool repeating, std::function<void()> call) {
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->name = name;
    // A negative delay counts as none.
    entry->due = m_clock.GameTime() + std::max(0.0, delay);
    entry->period = period;
    entry->repeating = repeating;
    entry->call = std::move(call);
    entry->order = m_nextOrder++;
    m_entries.push_back(std::move(entry));
}

void CallScheduler::Cancel(const Component* owner, const std::string& name) {
    for (auto& entry : m_entries) {
        if (entry->owner == owner && entry->name == name)
            entry->cancelled = true;
    }
}

void CallScheduler::CancelAll(const Component* owner) {
    for (auto& entry : m_entries) {
        if (entry->owner == owner)
            entry->cancelled = true;
    }
}

bool CallScheduler::IsScheduled(const Component* owner, const std::string& name) const {
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
        return !entry->cancelled && entry->owner == owner && entry->name == name;
    });
}

void CallScheduler::RunDue() {
    // Allows for rounding in summed frame times: a call due at 1.0 runs when the clock stands at
    // 0.9999995.
    constexpr double kTimeEpsilon = 1e-6;
    double now = m_clock.GameTime();
    // The due entries are collected first, so a call that schedules another cannot disturb the
    // loop; the new one waits for the next RunDue.
    std::vector<std::shared_ptr<Entry>> due;
    for (auto& entry : m_entries) {
        if (!entry->cancelled && entry->due <= now + kTimeEpsilon)
            due.push_back(entry);
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->order < b->order;
    });
    for (auto& entry : due) {
        // An earlier call of this frame may have cancelled it (or destroyed its owner).
        if (entry->cancelled)
            continue;
        // The entry is updated before its call runs, so the call can cancel its own repetition or
        // schedule itself again by name. The next time counts from the due time, not from now: due
        // at 1.0 with period 0.5 and run at 1.02, it is next due at 1.5, so delays do not add up.
        if (entry->repeating) {
            // A period shorter than a frame runs once a frame; a zero period means every frame.
            entry->due = entry->period > 0.0 ? entry->due + entry->period : now + 1e-9;
        } else {
            entry->cancelled = true;
        }
        auto call = entry->call;
        // Without an owner there is no component to report a failure on, so the call runs outside
        // the try.
        if (!entry->owner) {
            call();
            continue;
        }
        try {
            call();
        } catch (...) {
            detail::ReportComponentFailure(*entry->owner, "the scheduled call '" + entry->name + "'",
                                           std::current_exception());
        }
    }
    std::erase_if(m_entries, [](const auto& entry) { return entry->cancelled; });
}

}  // namespace platform
