/*
 * Runs a balloon from launch to removal. SetBalloon places it and starts two tweens, an endless
 * sideways sway and a climb. The climb ends in Missed if nothing stops it, while Burst ends the
 * balloon early. Both ways lead to RemoveAfter, which hides the balloon at once, stops its tweens
 * and destroys the object after a delay.
 */
#include "arithmetic/balloon.h"

#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

using platform::animation::Ease;

namespace {
constexpr float kBurstRemoveSeconds = 4.0f;
constexpr float kMissRemoveSeconds = 0.1f;
}  // namespace

// `riseSeconds` is a duration and is kept in `speed`, so a larger value means a slower climb.
void Balloon::SetBalloon(platform::Vec3 startPosition, int number, float riseSeconds, float height) {
    numOnBalloon = number;
    if (text)
        text->SetText(std::to_string(number));
    auto& random = platform::Random::Shared();
    if (!balloonPictures.empty()) {
        const int look = random.Range(0, static_cast<int>(balloonPictures.size()));
        if (picture)
            picture->SetPicture(balloonPictures[look]);
        // Effects are paired with pictures by index. With three pictures and two effects, the
        // third picture gets no effect and Burst shows none.
        currentBurstEffect = look < static_cast<int>(burstEffects.size()) ? burstEffects[look] : nullptr;
    } else if (!burstEffects.empty()) {
        currentBurstEffect = burstEffects.front();
    }
    for (platform::Object* effect : burstEffects)
        if (effect)
            effect->SetActive(false);
    platform::Object& self = object();
    self.transform().position = startPosition;
    speed = riseSeconds;
    maxHeight = height;
    const float startX = startPosition.x;
    // With a start of 100, `minX` 20 and `maxX` 30, the turning point lies between 80 and 130, and
    // the balloon sways between it and the start.
    hoverTween =
        platform::animation::TweenLocalX(self, random.Range(startX - minX, startX + maxX), hoverSpeed);
    hoverTween->SetEase(Ease::Linear).SetLoops(-1, platform::animation::LoopType::Yoyo);
    moveTween = platform::animation::TweenLocalY(self, maxHeight, speed);
    moveTween->SetEase(Ease::InOutQuad).OnComplete([this] { Missed(); });
}

void Balloon::FloatFast() {
    if (m_removing)
        return;
    // Stopped before its handle is replaced; otherwise the slow climb could finish too and report
    // a second miss.
    if (moveTween && moveTween->IsPlaying())
        moveTween->Pause();
    moveTween = platform::animation::TweenLocalY(object(), maxHeight, fastSpeed);
    moveTween->SetEase(Ease::InOutQuad).OnComplete([this] { Missed(); });
}

void Balloon::Burst() {
    if (m_removing)
        return;
    if (currentBurstEffect)
        currentBurstEffect->SetActive(true);
    if (audioPlayer && !balloonPopSound.empty())
        audioPlayer->PlayOneShot(balloonPopSound);
    if (confetti)
        confetti->Play();
    RemoveAfter(kBurstRemoveSeconds);
}

// Listeners run before removal starts, so one may still call Burst; the short removal below then
// does nothing and the longer delay holds.
void Balloon::Missed() {
    if (canNotifyMiss) {
        if (BalloonMissed.ConfiguredListenerCount() + BalloonMissed.RuntimeListenerCount() == 0)
            spdlog::error("BalloonMissed not subscribed");
        else
            BalloonMissed.Invoke(this);
    }
    RemoveAfter(kMissRemoveSeconds);
}

void Balloon::RemoveAfter(float seconds) {
    if (m_removing)
        return;
    // Set first and never cleared here, so later calls to Burst, FloatFast or this method have no
    // effect and one removal is scheduled.
    m_removing = true;
    if (picture)
        picture->object().SetActive(false);
    if (text)
        text->SetText("");
    // Without this, a burst balloon could reach the top during its four-second wait and be
    // reported as missed.
    if (moveTween)
        moveTween->Kill();
    if (hoverTween)
        hoverTween->Kill();
    Schedule("Remove", seconds, [this] { runtime().Destroy(object()); });
}

void Balloon::Register(platform::ComponentRegistry& registry) {
    registry.Register<Balloon>("Balloon")
        .Field("burstEffects", &Balloon::burstEffects)
        .Field("balloonPopSound", &Balloon::balloonPopSound)
        .Field("confetti", &Balloon::confetti)
        .Field("picture", &Balloon::picture)
        .Field("balloonId", &Balloon::balloonId)
        .Field("minX", &Balloon::minX)
        .Field("maxX", &Balloon::maxX)
        .Field("hoverSpeed", &Balloon::hoverSpeed)
        .Field("balloonPictures", &Balloon::balloonPictures)
        .Field("text", &Balloon::text)
        .Field("audioPlayer", &Balloon::audioPlayer)
        .Field("fastSpeed", &Balloon::fastSpeed)
        .Operation("Burst", &Balloon::Burst)
        .Operation("FloatFast", &Balloon::FloatFast);
}
