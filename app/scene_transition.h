#pragma once

#include "app/leave_transition.h"
#include "platform/event.h"
#include "platform/math_types.h"
#include "platform/routine.h"

#include <functional>

namespace platform {
class Object;
}

namespace Orvo {

// How a cover moves when a screen opens or is left.
enum class AnimationType { None = 0, ScaleX = 1, ScaleY = 2, Fade = 3, Animation = 4 };

// A screen's opening and leaving cover animations. When the screen starts, the opening plays on
// `transitionUI` and then raises `onTransitionComplete`; OnLeave plays the leave (on `leaveUI` for
// the scaling kinds, on `transitionUI` for the fading and animated ones) and then raises
// `onLeaveComplete`. The game state hands it every screen change through OnLeave(action), so the
// next screen loads when the leave has finished. Kinds:
//   ScaleX / ScaleY  the cover's horizontal / vertical scale runs 1 → 0 (opening), 0 → 1 (leave)
//   Fade             the cover fades out and hides (opening), shows and fades in (leave)
//   Animation        the trigger "OnTransition" (opening) / "OnLeave" (leave) fires on the cover's
//                    animator, and the event follows `duration` seconds later
//   None             nothing (a None leave animates only when the opening is Animation)
// A missing cover is logged and the timing still runs, so navigation never gets stuck on it.
// Main thread only.
class SceneTransition : public LeaveTransition {
  public:
    float duration = 0.5f;
    platform::Object* transitionUI = nullptr;
    AnimationType onTransitionAnimation = AnimationType::None;
    platform::Event<> onTransitionComplete;
    platform::Object* leaveUI = nullptr;
    AnimationType onLeaveAnimation = AnimationType::None;
    platform::Event<> onLeaveComplete;

    // Makes `action` the only listener of onLeaveComplete (the configured ones are dropped) and
    // starts the leave. Calling it again while a leave plays restarts the leave, and only the newest
    // action runs, once.
    void OnLeave(std::function<void()> action) override;
    // Starts the leave animation.
    void OnLeave();

    bool IsOpening() const;
    bool IsLeaving() const;

  protected:
    void OnStart() override;

  private:
    platform::Routine ScaleAnimation(platform::Object* ui, platform::Vec2 initialScale,
                                     platform::Vec2 targetScale, platform::Event<>* onCompleteEvent,
                                     float time);
    platform::Routine FadeAnimation(platform::Object* ui, bool enable, platform::Event<>* onCompleteEvent,
                                    float time);
    platform::Routine DelayBeforeAction(float time, platform::Event<>* onCompleteEvent);
    platform::RoutineId Fire(platform::Object* ui, const char* trigger, platform::Event<>* onCompleteEvent);
    platform::Object* Cover(platform::Object* ui, const char* role);

    platform::RoutineId m_opening;
    platform::RoutineId m_leaving;
};

}  // namespace Orvo
