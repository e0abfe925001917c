/*
 * Drives one tween at a time on the component's own object, built anew from the configured fields
 * at each Play. Pause, Resume and Kill act on the handle kept from the last Play and do nothing
 * without one.
 */
#include "platform/animation/tween_player.h"

#include "platform/object.h"

namespace platform::animation {

void TweenPlayer::OnStart() {
    if (playOnStart)
        Play();
}

void TweenPlayer::OnDestroy() {
    Kill();
}

void TweenPlayer::Play() {
    // Ends the earlier tween first, so that two never write the same property.
    Kill();
    Object& target = object();
    switch (property) {
        case Property::Position:
            m_tween = TweenLocalPosition(target, to, duration);
            break;
        case Property::Rotation:
            m_tween = TweenLocalRotation(target, to.x, duration);
            break;
        case Property::Scale:
            m_tween = TweenLocalScale(target, to, duration);
            break;
        case Property::Height:
            m_tween = TweenHeight(target, to.x, duration);
            break;
        case Property::PositionX:
            m_tween = TweenLocalX(target, to.x, duration);
            break;
        case Property::PositionY:
            m_tween = TweenLocalY(target, to.x, duration);
            break;
    }
    // The callback captures a raw this, so it checks the component's lifetime before it touches
    // onComplete.
    std::weak_ptr<void> alive = Lifetime();
    m_tween->SetEase(ease).SetDelay(delay).SetLoops(loops, loopType).OnComplete([this, alive] {
        if (!alive.expired())
            onComplete.Invoke();
    });
}

void TweenPlayer::Pause() {
    if (m_tween)
        m_tween->Pause();
}

void TweenPlayer::Resume() {
    if (m_tween)
        m_tween->Play();
}

void TweenPlayer::Kill() {
    if (m_tween)
        m_tween->Kill();
    m_tween.reset();
}

}  // namespace platform::animation
