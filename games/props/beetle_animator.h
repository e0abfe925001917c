#pragma once

#include "platform/component.h"
#include "platform/math_types.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace animation {
class Animator;
}
namespace widgets {
class Image;
}
}  // namespace platform

namespace Orvo {

// A beetle parade of flat sprites: the papa beetle walks to his place and turns, the army of
// beetles marches up to `beetleFinalDistance`, papa turns back and follows, and when the last army
// beetle arrives the screen starts again from its beginning. Each beetle's animator plays standing
// (its integer "AnimationIndex" 0) or walking (1). Lengths are layout pixels (y points down),
// durations seconds, the rotation degrees about the axis out of the screen (`beetleRotation.z`).
// Main thread only.
class BeetleAnimator : public platform::Component {
  public:
    // Configured.
    platform::animation::Animator* beetleController = nullptr;
    float beetleSpeed = 4.0f;
    float beetleTurnSpeed = 2.0f;
    platform::Vec3 beetleRotation;
    platform::Vec3 beetleInitialDistance;
    float beetleFinalDistance = 3.0f;
    // The pictures that wear the beetles' skin.
    std::vector<platform::widgets::Image*> beetleSkin;
    platform::Object* papaBeetel = nullptr;
    std::vector<platform::Object*> armyBeetel;
    float armySpeed = 2.0f;

    // Starts the parade.
    void AnimatePapaBeetel();
    // Dresses every beetle in `skin` (a picture under the asset roots).
    void SetSkin(const std::string& skin);
    void PlayBeetleAnimation(int animIndex);

    static void Register(platform::ComponentRegistry& registry);

  private:
    void TurnBeetleDownwards();
    void AnimateArmy();
    void TurnBeetleUpwards();
    platform::Routine WalkDelay();
    void MoveBeetelFinal();
    void OnAnimationComplete();
};

}  // namespace Orvo
