/*
 * Plays the beetle parade as a chain in which each tween's completion starts the next step. Papa
 * walks and turns, then AnimateArmy sets the whole army moving and at the same time begins papa's
 * turn back and final walk. From there the two strands run side by side, and the army's alone ends
 * in reloading the screen. Papa is checked for null only in AnimatePapaBeetel, so the chain must
 * be entered there.
 */
#include "games/props/beetle_animator.h"

#include "platform/animation/animator.h"
#include "platform/animation/tween.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/widgets/image.h"

#include <spdlog/spdlog.h>

namespace Orvo {

namespace {
using platform::animation::Ease;
using platform::animation::RotationPath;

constexpr const char* kAnimationIndex = "AnimationIndex";
constexpr int kStanding = 0;
constexpr int kWalking = 1;
constexpr float kWalkDelaySeconds = 1.5f;
}  // namespace

void BeetleAnimator::PlayBeetleAnimation(int animIndex) {
    // Without a controller papa still moves through the parade, only without changing his
    // animation.
    if (beetleController)
        beetleController->SetInteger(kAnimationIndex, animIndex);
}

void BeetleAnimator::SetSkin(const std::string& skin) {
    for (auto* image : beetleSkin)
        if (image)
            image->SetPicture(skin);
}

void BeetleAnimator::AnimatePapaBeetel() {
    if (!papaBeetel) {
        spdlog::error("{}: no papa beetle", object().Path());
        return;
    }
    PlayBeetleAnimation(kWalking);
    // beetleSpeed is a duration and not a rate: 4 means a walk of four seconds, so a larger value
    // makes him slower. The same holds for beetleTurnSpeed and armySpeed.
    platform::animation::TweenLocalPosition(*papaBeetel, beetleInitialDistance, beetleSpeed)
        ->SetEase(Ease::Linear)
        .OnComplete([this] { TurnBeetleDownwards(); });
}

void BeetleAnimator::TurnBeetleDownwards() {
    // Only the z part of beetleRotation is used, as the sprites turn within the plane of the
    // screen.
    platform::animation::TweenLocalRotation(*papaBeetel, beetleRotation.z, beetleTurnSpeed,
                                            RotationPath::Shortest)
        ->SetEase(Ease::Linear)
        .OnComplete([this] { AnimateArmy(); });
}

void BeetleAnimator::AnimateArmy() {
    for (std::size_t i = 0; i < armyBeetel.size(); ++i) {
        platform::Object* beetle = armyBeetel[i];
        if (!beetle)
            continue;
        auto tween = platform::animation::TweenLocalY(*beetle, beetleFinalDistance, armySpeed);
        tween->SetEase(Ease::Linear);
        // All army tweens start together and last armySpeed seconds, so the end of one marks the
        // end of all, and a single callback avoids reloading the screen once per beetle. It hangs
        // on the last slot, which therefore must hold a beetle for the screen to restart.
        if (i + 1 == armyBeetel.size())
            tween->OnComplete([this] { OnAnimationComplete(); });
        // The animator is looked for on the beetle's first child, not on the beetle itself; a
        // beetle without one still slides along.
        if (!beetle->Children().empty())
            if (auto* animator = beetle->Children().front()->GetComponent<platform::animation::Animator>())
                animator->SetInteger(kAnimationIndex, kWalking);
    }
    TurnBeetleUpwards();
}

void BeetleAnimator::TurnBeetleUpwards() {
    // Papa stands for 1.5 s while the army sets off. The turn's delay and WalkDelay use the same
    // constant, so his walking animation resumes as the turn begins. The turn takes half of
    // beetleTurnSpeed: with 2 it lasts 1 s and ends 2.5 s after the army started.
    PlayBeetleAnimation(kStanding);
    platform::animation::TweenLocalRotation(*papaBeetel, 0.0f, beetleTurnSpeed * 0.5f, RotationPath::Shortest)
        ->SetEase(Ease::OutQuad)
        .SetDelay(kWalkDelaySeconds)
        .OnComplete([this] { MoveBeetelFinal(); });
    StartRoutine(WalkDelay());
}

platform::Routine BeetleAnimator::WalkDelay() {
    co_await platform::Seconds(kWalkDelaySeconds);
    PlayBeetleAnimation(kWalking);
}

void BeetleAnimator::MoveBeetelFinal() {
    // Nothing waits for this walk to end; the restart depends on the army alone.
    platform::animation::TweenLocalY(*papaBeetel, beetleFinalDistance, beetleSpeed)->SetEase(Ease::OutQuad);
}

void BeetleAnimator::OnAnimationComplete() {
    auto& screens = runtime().screens();
    // Loading the active screen by its own name starts it afresh; if that fails, the error is
    // logged and the finished parade stays as it is.
    if (auto status = screens.Load(screens.ActiveScreenName()); !status.ok())
        spdlog::error("{}: {}", object().Path(), status.message());
}

void BeetleAnimator::Register(platform::ComponentRegistry& registry) {
    registry.Register<BeetleAnimator>("BeetleAnimator")
        .Field("beetleController", &BeetleAnimator::beetleController)
        .Field("beetleSpeed", &BeetleAnimator::beetleSpeed)
        .Field("beetleTurnSpeed", &BeetleAnimator::beetleTurnSpeed)
        .Field("beetleRotation", &BeetleAnimator::beetleRotation)
        .Field("beetleInitialDistance", &BeetleAnimator::beetleInitialDistance)
        .Field("beetleFinalDistance", &BeetleAnimator::beetleFinalDistance)
        .Field("beetleSkin", &BeetleAnimator::beetleSkin)
        .Field("papaBeetel", &BeetleAnimator::papaBeetel)
        .Field("armyBeetel", &BeetleAnimator::armyBeetel)
        .Field("armySpeed", &BeetleAnimator::armySpeed)
        .Operation("AnimatePapaBeetel", &BeetleAnimator::AnimatePapaBeetel)
        .Operation("SetSkin", &BeetleAnimator::SetSkin)
        .Operation("PlayBeetleAnimation", &BeetleAnimator::PlayBeetleAnimation);
}

}  // namespace Orvo
