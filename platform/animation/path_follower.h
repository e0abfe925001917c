#pragma once

#include "platform/animation/tween.h"
#include "platform/component.h"
#include "platform/event.h"

#include <vector>

namespace platform::animation {

// Moves its object's local position along straight segments through `waypoints`, at an even speed
// along the whole path, taking `duration` seconds (shaped by `ease`). With loops it starts over (or
// comes back, with Yoyo). Main thread only.
class PathFollower : public Component {
  public:
    std::vector<Vec3> waypoints;
    float duration = 2.0f;
    Ease ease = Ease::Linear;
    int loops = 1;  // -1 for ever
    LoopType loopType = LoopType::Restart;
    bool playOnStart = false;
    // Raised once when the last loop ends.
    Event<> onComplete;

    // Starts (or resumes) following from where it is on the path.
    void Play();
    void Pause();
    // Puts the object on the first waypoint and stops; Play then starts from there.
    void ResetToStart();

    bool IsPlaying() const { return m_playing; }
    // 0 at the first waypoint, 1 at the last, before easing.
    float Progress() const;
    // The point at `fraction` (0..1) of the path's length.
    Vec3 PointAt(float fraction) const;

  protected:
    void OnStart() override;
    void OnFrame() override;

  private:
    float m_elapsed = 0.0f;
    int m_completedLoops = 0;
    bool m_playing = false;
};

}  // namespace platform::animation
