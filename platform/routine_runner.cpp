/*
 * Drives coroutines by hand: each started routine is an entry with an id and a handle, resumed
 * when its wait is over. BeginWait and StartChild store a wait in the promise, the two phase
 * methods poll those waits, and a routine that ends wakes its waiters through Finish. Code that
 * resumes a routine looks entries up by id, because a running routine may start or stop others.
 * Ended entries stay in the list with an empty handle until Compact runs after a phase, so a phase
 * can walk by index.
 */
#include "platform/routine_runner.h"

#include "platform/clock.h"

#include <algorithm>

namespace platform {

namespace {
// Game time is a sum of float frame times; a wait of exactly n frames must not miss by rounding.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

RoutineRunner::~RoutineRunner() {
    for (auto& entry : m_entries) {
        if (entry->handle)
            entry->handle.destroy();
    }
}

RoutineId RoutineRunner::Start(Component* owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    if (!handle)
        return {};
    auto entry = std::make_unique<Entry>();
    // Ids start at 1 and are not reused, so a parent of 0 means none and an old id finds no other
    // routine.
    entry->id = ++m_nextId;
    entry->owner = owner;
    entry->handle = handle;
    // Set before the first resume: StartChild finds the parent's entry through the id in its
    // promise.
    handle.promise().runner = this;
    handle.promise().id = entry->id;
    std::uint64_t id = entry->id;
    m_entries.push_back(std::move(entry));
    Resume(id);
    return RoutineId{id};
}

bool RoutineRunner::StartChild(Routine::Handle parent, Routine child) {
    Entry* parentEntry = FindEntry(parent.promise().id);
    Routine::Handle handle = child.Release();
    if (!handle || !parentEntry)
        return false;
    auto entry = std::make_unique<Entry>();
    entry->id = ++m_nextId;
    entry->owner = parentEntry->owner;
    entry->handle = handle;
    entry->parent = parentEntry->id;
    handle.promise().runner = this;
    handle.promise().id = entry->id;
    std::uint64_t id = entry->id;
    m_entries.push_back(std::move(entry));

    // The wait is set before the child runs, so a child that suspends leaves the parent already
    // waiting on it. Resume is not used here: the parent is still inside its own resume() and
    // learns of an instant end from the return value, whereas Finish skips running entries.
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Routine;
    wait.routine = id;
    parent.promise().wait = wait;
    // The child runs now; if it ends at once the parent simply carries on.
    Entry* childEntry = FindEntry(id);
    childEntry->running = true;
    handle.resume();
    childEntry = FindEntry(id);
    childEntry->running = false;
    if (childEntry->stopped) {
        DestroyEntry(id);
        return true;
    }
    if (handle.done()) {
        handle.destroy();
        childEntry->handle = {};
        parent.promise().wait = {};
        return false;
    }
    return true;
}

void RoutineRunner::BeginWait(Routine::Handle handle, RoutineWait wait) {
    // IsDue compares this frame and phase, so that a wait never ends in the phase that began it.
    wait.frame = m_clock.FrameCount();
    wait.inEndOfFramePhase = m_inEndOfFrame;
    handle.promise().wait = wait;
}

double RoutineRunner::GameTime() const {
    return m_clock.GameTime();
}
std::int64_t RoutineRunner::FrameCount() const {
    return m_clock.FrameCount();
}

RoutineRunner::Entry* RoutineRunner::FindEntry(std::uint64_t id) {
    for (auto& entry : m_entries) {
        if (entry->id == id)
            return entry.get();
    }
    return nullptr;
}

const RoutineRunner::Entry* RoutineRunner::FindEntry(std::uint64_t id) const {
    for (auto& entry : m_entries) {
        if (entry->id == id)
            return entry.get();
    }
    return nullptr;
}

bool RoutineRunner::IsRunning(RoutineId id) const {
    const Entry* entry = FindEntry(id.value);
    return entry && entry->handle && !entry->stopped;
}

std::size_t RoutineRunner::Count() const {
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& entry) {
        return entry->handle && !entry->stopped;
    }));
}

void RoutineRunner::Resume(std::uint64_t id) {
    Entry* entry = FindEntry(id);
    if (!entry || !entry->handle || entry->stopped || entry->running)
        return;
    entry->running = true;
    entry->handle.resume();
    // The entry is still there: Compact keeps running entries, and DestroyEntry only marks them.
    entry = FindEntry(id);
    entry->running = false;
    if (entry->stopped) {
        DestroyEntry(id);
        return;
    }
    if (entry->handle.done())
        Finish(id);
}

void RoutineRunner::Finish(std::uint64_t id) {
    Entry* entry = FindEntry(id);
    entry->handle.destroy();
    entry->handle = {};
    // Whoever waited on this routine carries on at once, in the order they started.
    std::vector<std::uint64_t> waiting;
    // Ids are gathered before any resume, because a resumed waiter can add entries and invalidate
    // this loop.
    for (auto& other : m_entries) {
        if (other->handle && !other->stopped && !other->running &&
            other->handle.promise().wait.kind == RoutineWait::Kind::Routine &&
            other->handle.promise().wait.routine == id) {
            waiting.push_back(other->id);
        }
    }
    for (auto waiter : waiting) {
        if (Entry* other = FindEntry(waiter))
            other->handle.promise().wait = {};
        Resume(waiter);
    }
}

void RoutineRunner::DestroyEntry(std::uint64_t id) {
    Entry* entry = FindEntry(id);
    if (!entry)
        return;
    // A coroutine may be destroyed only while suspended, so a running one is marked here and
    // destroyed by Resume or StartChild once it yields.
    if (entry->running) {
        entry->stopped = true;
        return;
    }
    if (entry->handle)
        entry->handle.destroy();
    entry->handle = {};
    entry->stopped = true;
}

void RoutineRunner::Stop(RoutineId id) {
    // Children first: a parent's frame is destroyed only after what it waits on.
    std::vector<std::uint64_t> children;
    // If routine 1 awaits 2 and 2 awaits 3, stopping 1 destroys the frames in the order 3, 2, 1.
    for (auto& entry : m_entries) {
        if (entry->parent == id.value && entry->handle && !entry->stopped)
            children.push_back(entry->id);
    }
    for (auto child : children) Stop(RoutineId{child});
    DestroyEntry(id.value);
}

void RoutineRunner::StopAll(const Component* owner) {
    std::vector<std::uint64_t> owned;
    for (auto& entry : m_entries) {
        if (entry->owner == owner && entry->handle && !entry->stopped)
            owned.push_back(entry->id);
    }
    // Children carry their parent's owner, so they are in the list already.
    for (auto id : owned) DestroyEntry(id);
}

bool RoutineRunner::IsDue(const Entry& entry, bool endOfFramePhase) const {
    const RoutineWait& wait = entry.handle.promise().wait;
    std::int64_t frame = m_clock.FrameCount();
    switch (wait.kind) {
        case RoutineWait::Kind::Seconds:
            // For a wait until 1.0, a game time of 0.9999995 gives 1.0000005 and is due. A wait of
            // zero seconds still lasts until the next frame.
            return !endOfFramePhase && frame > wait.frame && m_clock.GameTime() + kTimeEpsilon >= wait.until;
        case RoutineWait::Kind::NextFrame:
            return !endOfFramePhase && frame > wait.frame;
        case RoutineWait::Kind::EndOfFrame:
            // A wait begun in the frame phase of frame 7 is due at the end of 7; one begun in that
            // end phase is due at the end of 8.
            return endOfFramePhase && (frame > wait.frame || !wait.inEndOfFramePhase);
        case RoutineWait::Kind::Nothing:
        // Not polled: Finish resumes the waiter when the awaited routine ends.
        case RoutineWait::Kind::Routine:
            return false;
    }
    return false;
}

void RoutineRunner::ResumeFramePhase() {
    m_inEndOfFrame = false;
    // Routines started during the walk land behind this count and have already run to their first
    // wait. The list holds pointers, so its growth does not move an entry.
    std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry* entry = m_entries[i].get();
        if (entry->handle && !entry->stopped && !entry->running && IsDue(*entry, false))
            Resume(entry->id);
    }
    Compact();
}

void RoutineRunner::ResumeEndOfFramePhase() {
    m_inEndOfFrame = true;
    std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry* entry = m_entries[i].get();
        if (entry->handle && !entry->stopped && !entry->running && IsDue(*entry, true))
            Resume(entry->id);
    }
    m_inEndOfFrame = false;
    Compact();
}

void RoutineRunner::Compact() {
    std::erase_if(m_entries, [](const auto& entry) { return !entry->handle && !entry->running; });
}

}  // namespace platform
