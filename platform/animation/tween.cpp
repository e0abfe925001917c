/*
 * Animates object properties over time through pairs of functions: one captures the start value,
 * the other applies an eased fraction. The TweenXxx helpers build such a pair and pass it to
 * Start, which ties the tween to an anchor component on the target and adds it to the runtime's
 * single TweenDriver. The driver advances its tweens after each frame and drops the inactive ones.
 * A tween holds only a weak reference to the anchor, so it ends when the anchor goes, whether
 * through KillTweens or with the target.
 */
#include "platform/animation/tween.h"

#include "platform/object.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform::animation {

namespace {
// Frame times summed in single precision fall a few ulps short of a whole duration (60 steps of
// 1/60 give 0.99999994); this much short still counts as the end, far less than any frame.
constexpr float kEndTolerance = 1e-4f;
}  // namespace

float ApplyEase(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutQuad:
            // Starts fast and slows towards the end: 0.5 gives 0.75.
            return t * (2.0f - t);
        case Ease::InOutQuad:
            // Two parabolas that meet at 0.5 with the same slope: 0.25 gives 0.125 and 0.75 gives
            // 0.875.
            return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
    }
    return t;
}

Tween::Tween(std::weak_ptr<void> targetAlive, float duration, std::function<void()> capture,
             std::function<void(float)> apply)
    : m_targetAlive(std::move(targetAlive)),
      m_duration(std::max(duration, 0.0f)),
      m_capture(std::move(capture)),
      m_apply(std::move(apply)) {}

Tween& Tween::SetEase(Ease ease) {
    m_ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    m_delay = std::max(seconds, 0.0f);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    // Zero loops would have no meaning as a count, so it becomes one; a negative count never meets
    // the end test in Advance and runs for ever.
    m_loops = loops == 0 ? 1 : loops;
    m_loopType = type;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    m_onComplete.push_back(std::move(callback));
    return *this;
}

bool Tween::IsActive() const {
    return !m_complete && !m_killed && !m_targetAlive.expired();
}

// Returns whether the tween still has work to do. The activity check must come first, because the
// capture and apply functions may hold raw pointers to the target.
bool Tween::Advance(float seconds) {
    if (!IsActive())
        return false;
    if (m_paused)
        return true;
    if (m_delay > 0.0f) {
        m_delay -= seconds;
        if (m_delay > 0.0f)
            return true;
        // The time left over after the delay goes into the tween: a delay of 0.1 and a step of
        // 0.25 leave 0.15 to play.
        seconds = -m_delay;
        m_delay = 0.0f;
    }
    // The start value is read only once the delay has run out, so a delayed tween sets off from
    // wherever the target is by then.
    if (!m_started) {
        m_started = true;
        m_capture();
    }
    m_elapsed += seconds;
    // A long frame may finish several loops at once.
    while (true) {
        const bool backwards = m_loopType == LoopType::Yoyo && (m_completedLoops % 2 == 1);
        if (m_duration > 0.0f && m_elapsed + kEndTolerance < m_duration) {
            const float fraction = ApplyEase(m_ease, m_elapsed / m_duration);
            m_apply(backwards ? 1.0f - fraction : fraction);
            return true;
        }
        // The exact end value is applied before the loop is counted, so the target lands on it
        // without rounding error or overshoot, even when a long frame passes several ends.
        m_apply(backwards ? 0.0f : 1.0f);
        ++m_completedLoops;
        m_elapsed = m_duration > 0.0f ? std::max(m_elapsed - m_duration, 0.0f) : 0.0f;
        if (m_loops > 0 && m_completedLoops >= m_loops) {
            // Marked complete before the callbacks run, so IsActive is already false inside them.
            // They run from a copy because a callback may add another through OnComplete, which
            // could reallocate the list being walked.
            m_complete = true;
            auto callbacks = m_onComplete;
            for (auto& callback : callbacks) callback();
            return false;
        }
        if (m_duration <= 0.0f)
            return true;  // an endless zero-length loop waits for the next frame
    }
}

// Finds the runtime's driver by searching the persistent root's children, and creates it on first
// use. A holder waiting for destruction is passed over, since tweens added to it would be lost
// with it.
TweenDriver& TweenDriver::Of(Runtime& runtime) {
    auto& root = runtime.screens().PersistentRoot();
    for (auto& child : root.Children()) {
        if (auto* driver = child->GetComponent<TweenDriver>(); driver && !child->IsPendingDestroy())
            return *driver;
    }
    Object& holder = runtime.CreateObject("Tweens");
    auto& driver = holder.AddComponent<TweenDriver>();
    runtime.KeepAcrossScreens(holder);
    return driver;
}

void TweenDriver::Add(TweenHandle tween) {
    // The frame number lets OnAfterFrame skip a tween in the frame that made it; otherwise it
    // would be charged for time that passed before it existed.
    tween->createdFrame = runtime().clock().FrameCount();
    m_tweens.push_back(std::move(tween));
}

void TweenDriver::OnAfterFrame() {
    const float frameTime = runtime().clock().FrameTime();
    const std::int64_t frame = runtime().clock().FrameCount();
    // Completion callbacks may start new tweens, so iterate over a snapshot.
    auto running = m_tweens;
    for (auto& tween : running) {
        if (tween->createdFrame == frame)
            continue;
        tween->Advance(frameTime);
    }
    // Works on the live list, not the snapshot, so tweens added by callbacks stay, while finished,
    // killed and orphaned ones go.
    std::erase_if(m_tweens, [](const TweenHandle& tween) { return !tween->IsActive(); });
}

namespace {

// Tweens of a target share one anchor, made on first use; its lifetime stands in for the target's.
std::weak_ptr<void> AnchorOf(Object& target) {
    auto* anchor = target.GetComponent<TweenAnchor>();
    if (!anchor)
        anchor = &target.AddComponent<TweenAnchor>();
    return anchor->Lifetime();
}

TweenHandle Start(Object& target, float duration, std::function<void()> capture,
                  std::function<void(float)> apply) {
    // The driver lookup below dereferences the runtime, so a target without one cannot be tweened.
    assert(target.GetRuntime() &&
           "tween targets must belong to a runtime (make them with Runtime::CreateObject)");
    auto tween = std::make_shared<Tween>(AnchorOf(target), duration, std::move(capture), std::move(apply));
    TweenDriver& driver = TweenDriver::Of(*target.GetRuntime());
    driver.Add(tween);
    return tween;
}

float Lerp(float from, float to, float t) {
    return from + (to - from) * t;
}

}  // namespace

// The start value sits in a shared_ptr because the capture function writes it and the apply
// function reads it; by-value captures would give each its own copy. The raw object pointer relies
// on Advance checking the anchor first. The helpers below follow the same pattern.
TweenHandle TweenLocalPosition(Object& target, Vec3 to, float duration) {
    auto from = std::make_shared<Vec3>();
    Object* object = &target;
    return Start(
        target, duration, [object, from] { *from = object->transform().position; },
        [object, from, to](float t) {
            object->transform().position = {Lerp(from->x, to.x, t), Lerp(from->y, to.y, t),
                                            Lerp(from->z, to.z, t)};
        });
}

TweenHandle TweenLocalScale(Object& target, Vec3 to, float duration) {
    auto from = std::make_shared<Vec3>();
    Object* object = &target;
    return Start(
        target, duration, [object, from] { *from = object->transform().scale; },
        [object, from, to](float t) {
            object->transform().scale = {Lerp(from->x, to.x, t), Lerp(from->y, to.y, t),
                                         Lerp(from->z, to.z, t)};
        });
}

// Writes x alone, so it can run beside a TweenLocalY on the same target, which a whole-position
// tween would overwrite.
TweenHandle TweenLocalX(Object& target, float to, float duration) {
    auto from = std::make_shared<float>();
    Object* object = &target;
    return Start(
        target, duration, [object, from] { *from = object->transform().position.x; },
        [object, from, to](float t) { object->transform().position.x = Lerp(*from, to, t); });
}

TweenHandle TweenLocalY(Object& target, float to, float duration) {
    auto from = std::make_shared<float>();
    Object* object = &target;
    return Start(
        target, duration, [object, from] { *from = object->transform().position.y; },
        [object, from, to](float t) { object->transform().position.y = Lerp(*from, to, t); });
}

TweenHandle TweenLocalRotation(Object& target, float toDegrees, float duration, RotationPath path) {
    auto from = std::make_shared<float>();
    auto end = std::make_shared<float>(toDegrees);
    Object* object = &target;
    return Start(
        target, duration,
        [object, from, end, toDegrees, path] {
            *from = object->transform().rotation;
            *end = toDegrees;
            // From 350 to 10 degrees, fmod gives -340, which becomes a turn of 20, so the tween
            // ends at 370 instead of spinning back through 340. The stored rotation may therefore
            // end outside 0 to 360.
            if (path == RotationPath::Shortest) {
                // The same orientation reached by a turn within (-180, 180].
                float turn = std::fmod(toDegrees - *from, 360.0f);
                if (turn > 180.0f)
                    turn -= 360.0f;
                if (turn <= -180.0f)
                    turn += 360.0f;
                *end = *from + turn;
            }
        },
        [object, from, end](float t) { object->transform().rotation = Lerp(*from, *end, t); });
}

TweenHandle TweenHeight(Object& target, float to, float duration) {
    auto from = std::make_shared<float>();
    Object* object = &target;
    return Start(
        target, duration, [object, from] { *from = object->layout().size.y; },
        [object, from, to](float t) { object->layout().size.y = Lerp(*from, to, t); });
}

TweenHandle TweenValue(Object& target, float from, float to, float duration,
                       std::function<void(float)> apply) {
    // The caller supplies the start value, so there is nothing to capture; the target serves only
    // to bound the tween's life.
    return Start(
        target, duration, [] {}, [from, to, apply = std::move(apply)](float t) { apply(Lerp(from, to, t)); });
}

// Ended tweens neither jump to their end value nor run their completion callbacks; properties stay
// as last applied.
void KillTweens(Object& target) {
    if (!target.GetRuntime())
        return;
    auto* anchor = target.GetComponent<TweenAnchor>();
    if (!anchor)
        return;
    // Tweens of this target watch its anchor: replacing the anchor ends them all.
    target.GetRuntime()->Destroy(*anchor);
}

}  // namespace platform::animation
