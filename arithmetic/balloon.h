#pragma once

#include "platform/animation/tween.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/math_types.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace animation {
class ParticleEffect;
}
namespace audio {
class AudioPlayer;
}
namespace widgets {
class Image;
class Text;
}  // namespace widgets
}  // namespace platform

// One number balloon of the arithmetic game: it hovers from side to side while it rises to
// `maxHeight` (a local y; y points down, so the height lies above the start), bursts when its
// number is the answer, floats away fast otherwise. The answer's balloon that reaches its height
// unanswered raises BalloonMissed. Main thread only.
class Balloon : public platform::Component {
  public:
    // Raised when a balloon whose miss counts reaches its height.
    static inline platform::Event<Balloon*> BalloonMissed;

    // Configured: one burst object per look, the pop sound, the burst's confetti, the picture, the
    // number text, the player of the pop sound and the looks.
    std::vector<platform::Object*> burstEffects;
    std::string balloonPopSound;
    platform::animation::ParticleEffect* confetti = nullptr;
    platform::widgets::Image* picture = nullptr;
    int balloonId = 0;
    float minX = 0.2f;
    float maxX = 0.4f;
    float hoverSpeed = 1.0f;
    std::vector<std::string> balloonPictures;
    platform::widgets::Text* text = nullptr;
    platform::audio::AudioPlayer* audioPlayer = nullptr;
    float fastSpeed = 2.0f;

    // Run-time state.
    platform::Object* currentBurstEffect = nullptr;
    float speed = 0.0f;
    float maxHeight = 0.0f;
    bool canNotifyMiss = true;
    int numOnBalloon = 0;
    platform::animation::TweenHandle moveTween;
    platform::animation::TweenHandle hoverTween;

    // Shows `number`, picks a look, places the balloon at `startPosition` (local) and lets it rise to
    // `height` over `riseSeconds`.
    void SetBalloon(platform::Vec3 startPosition, int number, float riseSeconds, float height);
    // Shows the burst, plays the pop sound and confetti, and removes the balloon 4 seconds later.
    void Burst();
    // Stops the slow rise and rises to its height in `fastSpeed` seconds.
    void FloatFast();
    bool IsRemoving() const { return m_removing; }

    static void Register(platform::ComponentRegistry& registry);

  private:
    void Missed();
    void RemoveAfter(float seconds);

    bool m_removing = false;
};
