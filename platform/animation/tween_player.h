#pragma once

#include "platform/animation/tween.h"
#include "platform/event.h"

namespace platform::animation {

// A tween configured in a screen file: it animates its own object's local position (or one axis
// of it), rotation, scale or layout height to a target value. Main thread only.
class TweenPlayer : public Component {
  public:
    enum class Property { Position, Rotation, Scale, Height, PositionX, PositionY };

    Property property = Property::Position;
    // The end value: a position or scale, or x alone for a rotation, a height or one axis.
    Vec3 to;
    float duration = 1.0f;
    float delay = 0.0f;
    Ease ease = Ease::InOutQuad;
    int loops = 1;  // -1 for ever
    LoopType loopType = LoopType::Yoyo;
    bool playOnStart = true;
    Event<> onComplete;

    // Starts the tween from the object's current value (ending one that is running).
    void Play();
    void Pause();
    void Resume();
    // Stops it without completing.
    void Kill();
    const TweenHandle& Current() const { return m_tween; }

  protected:
    void OnStart() override;
    void OnDestroy() override;

  private:
    TweenHandle m_tween;
};

}  // namespace platform::animation
