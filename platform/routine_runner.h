#pragma once

#include "platform/routine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Clock;
class Component;

// Runs the started routines of all components. Each routine belongs to one component; a routine
// awaited from another runs as its child with the same owner. Main thread only.
class RoutineRunner {
  public:
    explicit RoutineRunner(Clock& clock) : m_clock(clock) {}
    ~RoutineRunner();

    // Takes the routine, runs it at once up to its first wait and returns its id.
    RoutineId Start(Component* owner, Routine routine);
    // Destroys a routine wherever it waits (and the children it waits on).
    void Stop(RoutineId id);
    void StopAll(const Component* owner);
    bool IsRunning(RoutineId id) const;
    std::size_t Count() const;

    // Frame phase: resumes routines whose Seconds, NextFrame or routine wait is over.
    void ResumeFramePhase();
    // End-of-frame phase: resumes routines that wait for the end of the frame.
    void ResumeEndOfFramePhase();

    // Used by the awaitables.
    void BeginWait(Routine::Handle handle, RoutineWait wait);
    // Starts `child` for the awaiting `parent`; false when the child ended at once.
    bool StartChild(Routine::Handle parent, Routine child);
    double GameTime() const;
    std::int64_t FrameCount() const;
    bool InEndOfFramePhase() const { return m_inEndOfFrame; }

  private:
    struct Entry {
        std::uint64_t id;
        const Component* owner;
        Routine::Handle handle;
        std::uint64_t parent = 0;  // the routine that awaits this one as its child
        bool running = false;      // inside resume() right now
        bool stopped = false;      // destroy when it next yields control
    };

    Entry* FindEntry(std::uint64_t id);
    const Entry* FindEntry(std::uint64_t id) const;
    // Resumes one entry; afterwards resumes any parent that waited on it if it ended.
    void Resume(std::uint64_t id);
    void Finish(std::uint64_t id);
    void DestroyEntry(std::uint64_t id);
    void Compact();
    bool IsDue(const Entry& entry, bool endOfFramePhase) const;

    Clock& m_clock;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::uint64_t m_nextId = 0;
    bool m_inEndOfFrame = false;
};

}  // namespace platform
