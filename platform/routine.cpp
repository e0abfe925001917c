/*
 * Connects the coroutine types to the runner that schedules them. Each awaiter finds its runner
 * through the suspended routine's promise and hands over a wait or a child routine. Until a handle
 * is released, its Routine object owns the coroutine frame and destroys it.
 */
#include "platform/routine.h"

#include "platform/routine_runner.h"

#include <spdlog/spdlog.h>

#include <cassert>

namespace platform {

// The moved-from routine is left empty, so a frame has one owner. Without the self-check, the
// frame would be destroyed and its dangling handle kept.
Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (m_handle)
            m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle)
        m_handle.destroy();
}

Routine::ChildAwaiter Routine::operator co_await() && {
    return ChildAwaiter{std::move(*this)};
}

// Rethrows to learn the exception's type. Nothing escapes to the resumer; the routine then reaches
// its final suspension as after a normal return.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        spdlog::error("A routine ended with an exception: {}", error.what());
    } catch (...) {
        spdlog::error("A routine ended with an unknown exception");
    }
}

namespace {
RoutineRunner& RunnerOf(Routine::Handle handle) {
    assert(handle.promise().runner && "co_await works only inside a routine started with StartRoutine");
    return *handle.promise().runner;
}
}  // namespace

void Seconds::await_suspend(Routine::Handle handle) const {
    RoutineRunner& runner = RunnerOf(handle);
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Seconds;
    // A deadline, not a countdown: 0.5 seconds awaited at game time 10.0 gives 10.5.
    wait.until = runner.GameTime() + static_cast<double>(seconds);
    runner.BeginWait(handle, wait);
}

void EndOfFrame::await_suspend(Routine::Handle handle) const {
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::EndOfFrame;
    RunnerOf(handle).BeginWait(handle, wait);
}

void NextFrame::await_suspend(Routine::Handle handle) const {
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::NextFrame;
    RunnerOf(handle).BeginWait(handle, wait);
}

bool WaitFor::await_suspend(Routine::Handle handle) const {
    RoutineRunner& runner = RunnerOf(handle);
    // Returning false resumes the caller at once, so waiting on an ended routine does not hang.
    if (!runner.IsRunning(id))
        return false;
    RoutineWait wait;
    wait.kind = RoutineWait::Kind::Routine;
    wait.routine = id.value;
    runner.BeginWait(handle, wait);
    return true;
}

bool Routine::ChildAwaiter::await_suspend(Routine::Handle parent) {
    return RunnerOf(parent).StartChild(parent, std::move(child));
}

}  // namespace platform
