#pragma once

#include "platform/component.h"
#include "platform/math_types.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Object;
class Runtime;
}  // namespace platform

namespace platform::animation {

enum class Ease { Linear, OutQuad, InOutQuad };
// The eased fraction of `t` (0..1).
float ApplyEase(Ease ease, float t);

enum class LoopType {
    Restart,  // every loop runs from the start value to the end value
    Yoyo,     // every second loop runs back from the end value to the start value
};

// One running change of a value over time. A tween is made by the functions below, starts after its
// delay from the value its target has then, advances once per frame by the frame time (from the
// frame after it was made), and ends after all its loops; then its completion callbacks run once.
// It holds its target weakly: when the target object is destroyed the tween simply stops, without
// callbacks. Main thread only.
class Tween {
  public:
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    // `loops` runs (each one a full run of the duration); -1 repeats for ever.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Adds a callback that runs once when the tween completes (never when it is killed).
    Tween& OnComplete(std::function<void()> callback);

    void Pause() { m_paused = true; }
    void Play() { m_paused = false; }
    // Stops the tween where it is; no callback runs.
    void Kill() { m_killed = true; }

    bool IsPaused() const { return m_paused; }
    // Active and not paused.
    bool IsPlaying() const { return IsActive() && !m_paused; }
    bool IsComplete() const { return m_complete; }
    // Not yet complete, not killed and its target is still there.
    bool IsActive() const;
    // Completed runs so far.
    int CompletedLoops() const { return m_completedLoops; }

    // Advances by `seconds`; returns false once the tween is over (complete, killed or orphaned).
    bool Advance(float seconds);

    // Made by the factory functions; `capture` reads the start value, `apply` sets the value at a
    // fraction 0..1 between the captured start and the end.
    Tween(std::weak_ptr<void> targetAlive, float duration, std::function<void()> capture,
          std::function<void(float)> apply);

    std::int64_t createdFrame = 0;

  private:
    std::weak_ptr<void> m_targetAlive;
    float m_duration;
    std::function<void()> m_capture;
    std::function<void(float)> m_apply;
    std::vector<std::function<void()>> m_onComplete;
    Ease m_ease = Ease::OutQuad;
    LoopType m_loopType = LoopType::Restart;
    int m_loops = 1;
    int m_completedLoops = 0;
    float m_delay = 0.0f;
    float m_elapsed = 0.0f;  // within the current loop
    bool m_started = false;
    bool m_paused = false;
    bool m_killed = false;
    bool m_complete = false;
};

using TweenHandle = std::shared_ptr<Tween>;

// Tweens of an object's local transform and layout. `target` must belong to a runtime. The ease is
// OutQuad unless set otherwise.
TweenHandle TweenLocalPosition(Object& target, Vec3 to, float duration);
// One axis of the local position; the other axes stay free for other tweens (a balloon that rises
// while it hovers from side to side).
TweenHandle TweenLocalX(Object& target, float to, float duration);
TweenHandle TweenLocalY(Object& target, float to, float duration);
enum class RotationPath {
    Direct,    // from the start angle to `toDegrees` as given (720 turns twice)
    Shortest,  // the short way round to the same orientation, never more than half a turn
};
TweenHandle TweenLocalRotation(Object& target, float toDegrees, float duration,
                               RotationPath path = RotationPath::Direct);
TweenHandle TweenLocalScale(Object& target, Vec3 to, float duration);
// The height of the object's layout rectangle (its size along y).
TweenHandle TweenHeight(Object& target, float to, float duration);
// Any value: `apply` gets the eased value from `from` to `to`.
TweenHandle TweenValue(Object& target, float from, float to, float duration,
                       std::function<void(float)> apply);

// Advances every tween of a runtime once per frame, after the per-frame calls and routines. It
// lives on a persistent object that the first tween of a runtime makes. Main thread only.
class TweenDriver : public Component {
  public:
    static TweenDriver& Of(Runtime& runtime);
    void Add(TweenHandle tween);
    std::size_t ActiveCount() const { return m_tweens.size(); }

  protected:
    void OnAfterFrame() override;

  private:
    std::vector<TweenHandle> m_tweens;
};

// A component that every tween's target carries; its lifetime tells tweens that the target is gone.
class TweenAnchor : public Component {};

// Kills every tween of `target` (its position, rotation, height ... tweens) without completing them.
void KillTweens(Object& target);

}  // namespace platform::animation
