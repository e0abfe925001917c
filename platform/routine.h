#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace platform {

class RoutineRunner;

// A timed routine: a C++20 coroutine that runs on the main thread and waits between frames.
//
//   Routine Blink(Object& lamp) {
//       for (;;) {
//           lamp.SetActive(!lamp.IsActiveSelf());
//           co_await Seconds(0.5f);
//       }
//   }
//   component.StartRoutine(Blink(lamp));
//
// A Routine does nothing until it is started with Component::StartRoutine (it then runs at once up
// to its first wait) or awaited from another routine (`co_await Fade(...)` runs the inner routine
// and resumes the outer one when it ends). Its owner is the component that started it; it is
// destroyed, wherever it waits, when the owner is destroyed or stops it. Move-only.
class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Gives up the coroutine (the runner takes it when it starts the routine).
    Handle Release() { return std::exchange(m_handle, {}); }

    // Awaiting a routine from another routine runs it as a child.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

  private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { Nothing, Seconds, EndOfFrame, NextFrame, Routine };
    Kind kind = Kind::Nothing;
    double until = 0.0;              // game time, for Seconds
    std::int64_t frame = 0;          // frame count when the wait began
    bool inEndOfFramePhase = false;  // the wait began during the end-of-frame phase
    std::uint64_t routine = 0;       // the routine waited on, for Routine
};

struct Routine::promise_type {
    RoutineRunner* runner = nullptr;
    std::uint64_t id = 0;
    RoutineWait wait;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
};

// Identifies a started routine; it stays valid (and simply refers to nothing) after the routine ends.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(RoutineId, RoutineId) = default;
};

// co_await Seconds(t): resume once `t` seconds of game time have passed, at the earliest in the next frame.
struct Seconds {
    // A constructor rather than an aggregate: Seconds(duration) is then valid with every compiler
    // (parenthesised aggregate initialisation is C++20 that clang 14 lacks).
    constexpr explicit Seconds(float duration) : seconds(duration) {}
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

// co_await EndOfFrame(): resume after this frame has been drawn.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

// co_await NextFrame(): resume in the next frame, after its per-frame calls.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

// co_await WaitFor(id): resume when the started routine `id` has ended (at once if it has).
struct WaitFor {
    RoutineId id;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle parent);
    void await_resume() const noexcept {}
};

}  // namespace platform
