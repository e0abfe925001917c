/*
 * Runs timed cover animations when a screen opens and when it is left, and raises an event at the
 * end of a run. OnStart and OnLeave choose a coroutine from the configured kind and keep its id,
 * so that a later leave can stop it. The coroutines get the event to raise by pointer, which lets
 * opening and leave share them. OnLeave(action) installs the action as listener before starting
 * the leave, so it runs when the leave completes.
 */
#include "app/scene_transition.h"

#include "common/utilities.h"
#include "platform/animation/animator.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

namespace Orvo {

using platform::Event;
using platform::Object;
using platform::Routine;
using platform::Vec2;

// Returns its argument unchanged, null included, so it can wrap the cover in a starting call; the
// routines handle the null themselves.
Object* SceneTransition::Cover(Object* ui, const char* role) {
    if (!ui)
        spdlog::warn("SceneTransition '{}': no {} cover is configured; only the timing runs", object().Path(),
                     role);
    return ui;
}

// Blends linearly over elapsed frame time: with `time` 0.5 and `t` 0.125 the fraction is 0.25, so
// a scale running from 1 to 0 stands at 0.75. `ui` is held as a raw pointer across frames and must
// outlive the routine.
Routine SceneTransition::ScaleAnimation(Object* ui, Vec2 initialScale, Vec2 targetScale,
                                        Event<>* onCompleteEvent, float time) {
    platform::Clock& clock = runtime().clock();
    if (ui)
        ui->SetActive(true);
    auto apply = [ui](Vec2 scale) {
        if (ui)
            ui->transform().scale = {scale.x, scale.y, 0.0f};
    };
    float t = 0.0f;
    while (t <= time) {
        // A `time` of 0 would divide 0 by 0; the fraction 1 goes straight to the target.
        const float fraction = time > 0.0f ? t / time : 1.0f;
        apply({initialScale.x + (targetScale.x - initialScale.x) * fraction,
               initialScale.y + (targetScale.y - initialScale.y) * fraction});
        co_await platform::EndOfFrame();
        t += clock.FrameTime();
    }
    // The last `t` inside the loop is usually short of `time`, so the exact target is set here and
    // held to another end of frame before the listeners run.
    apply(targetScale);
    co_await platform::EndOfFrame();
    onCompleteEvent->Invoke();
}

// The member `duration` sets the length in both branches, so the event comes with or without a
// cover; the last parameter is not used.
Routine SceneTransition::FadeAnimation(Object* ui, bool enable, Event<>* onCompleteEvent, float /*time*/) {
    if (ui) {
        ui->SetActive(true);
        co_await Utilities::FadeInFadeOutUIElement(*ui, enable, duration);
    } else {
        co_await platform::Seconds(duration);
    }
    co_await platform::EndOfFrame();
    onCompleteEvent->Invoke();
}

Routine SceneTransition::DelayBeforeAction(float time, Event<>* onCompleteEvent) {
    co_await platform::Seconds(time);
    onCompleteEvent->Invoke();
}

// The event depends on the delay alone. The animator is not asked whether it has finished, so an
// animation longer than `duration` is still playing when the listeners run.
platform::RoutineId SceneTransition::Fire(Object* ui, const char* trigger, Event<>* onCompleteEvent) {
    if (ui) {
        auto* animator = ui->GetComponent<platform::animation::Animator>();
        if (!animator)
            animator = ui->GetComponentInChildren<platform::animation::Animator>(true);
        if (animator) {
            animator->SetTrigger(trigger);
        } else {
            spdlog::warn("SceneTransition '{}': cover '{}' has no animator for '{}'", object().Path(),
                         ui->Path(), trigger);
        }
    }
    return StartRoutine(DelayBeforeAction(duration, onCompleteEvent));
}

void SceneTransition::OnStart() {
    switch (onTransitionAnimation) {
        case AnimationType::ScaleX:
            m_opening = StartRoutine(ScaleAnimation(Cover(transitionUI, "opening"), {1, 1}, {0, 1},
                                                    &onTransitionComplete, duration));
            break;
        case AnimationType::ScaleY:
            m_opening = StartRoutine(ScaleAnimation(Cover(transitionUI, "opening"), {1, 1}, {1, 0},
                                                    &onTransitionComplete, duration));
            break;
        case AnimationType::Fade:
            m_opening = StartRoutine(
                FadeAnimation(Cover(transitionUI, "opening"), false, &onTransitionComplete, duration));
            break;
        case AnimationType::Animation:
            m_opening = Fire(Cover(transitionUI, "opening"), "OnTransition", &onTransitionComplete);
            break;
        case AnimationType::None:
            break;
    }
}

void SceneTransition::OnLeave(std::function<void()> action) {
    onLeaveComplete.ClearConfiguredListeners();
    onLeaveComplete.RemoveAllListeners();
    // The listener owns the action. An empty one is skipped, because calling an empty
    // std::function throws.
    onLeaveComplete.AddListener([action = std::move(action)] {
        if (action)
            action();
    });
    OnLeave();
}

void SceneTransition::OnLeave() {
    // The leave takes over the covers: an opening still running would fight it, and a second
    // leave would raise the completion twice.
    StopRoutine(m_opening);
    StopRoutine(m_leaving);
    // Cleared so that IsLeaving gives false when the switch below starts nothing.
    m_leaving = {};
    switch (onLeaveAnimation) {
        case AnimationType::ScaleX:
            m_leaving = StartRoutine(
                ScaleAnimation(Cover(leaveUI, "leave"), {0, 1}, {1, 1}, &onLeaveComplete, duration));
            break;
        case AnimationType::ScaleY:
            m_leaving = StartRoutine(
                ScaleAnimation(Cover(leaveUI, "leave"), {1, 0}, {1, 1}, &onLeaveComplete, duration));
            break;
        case AnimationType::Fade:
            m_leaving =
                StartRoutine(FadeAnimation(Cover(transitionUI, "opening"), true, &onLeaveComplete, duration));
            break;
        case AnimationType::None:
        case AnimationType::Animation:
            // These two kinds reuse the opening's animated cover, so the opening's kind decides:
            // None here with Animation there still fires "OnLeave".
            if (onTransitionAnimation == AnimationType::Animation) {
                m_leaving = Fire(Cover(transitionUI, "opening"), "OnLeave", &onLeaveComplete);
            } else {
                spdlog::warn("SceneTransition '{}': this leave has no animation and never completes",
                             object().Path());
            }
            break;
    }
}

// The id stays set after the routine has ended, so a set id alone does not mean that the opening
// is still playing.
bool SceneTransition::IsOpening() const {
    return m_opening && IsRoutineRunning(m_opening);
}
bool SceneTransition::IsLeaving() const {
    return m_leaving && IsRoutineRunning(m_leaving);
}

}  // namespace Orvo
