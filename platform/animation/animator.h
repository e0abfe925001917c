#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "platform/math_types.h"
#include "platform/status.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform::animation {

// One keyframed animation. Tracks animate a property of the animator's object or of an object
// below it ("target" is a child path, empty for the animator's own object):
//   position, scale  [x, y, z] (scale may be [x, y])   local transform, interpolated linearly
//   rotation         degrees                            local rotation, interpolated linearly
//   opacity          0..1                               the target's OpacityGroup, else its Image's alpha
//   picture          file name                          the target's Image picture, switched at each key
// Events call an operation by name on the components of the animator's object (or of "target")
// when the clip's time passes theirs.
struct AnimationClip {
    struct Key {
        float time = 0.0f;
        std::variant<Vec3, float, std::string> value;
    };
    enum class Property { Position, Scale, Rotation, Opacity, Picture };
    struct Track {
        std::string target;
        Property property = Property::Position;
        std::vector<Key> keys;  // sorted by time
    };
    struct EventKey {
        float time = 0.0f;
        std::string call;
        std::string target;
        nlohmann::json argument;  // null for none
    };

    std::string name;
    float length = 1.0f;
    bool loop = false;
    std::vector<Track> tracks;
    std::vector<EventKey> events;  // sorted by time
};

// The clips and the rules that choose them, read from a content file:
//   { "parameters": { "AnimationIndex": 0 },
//     "defaultClip": "Idle",
//     "clips": { "Idle": { "length": 1, "loop": true, "tracks": [ { "target": "Cover",
//                "property": "scale", "keys": [ { "time": 0, "value": [1, 1, 1] }, ... ] } ],
//                "events": [ { "time": 0.5, "call": "OnPageTurned" } ] }, ... },
//     "triggers": { "OnTransition": "Open", "OnLeave": "Close" },
//     "states": [ { "parameter": "AnimationIndex", "value": 1, "clip": "Walk" } ] }
struct AnimatorController {
    std::map<std::string, int> parameters;
    std::string defaultClip;
    std::map<std::string, AnimationClip> clips;
    std::map<std::string, std::string> triggers;
    struct State {
        std::string parameter;
        int value = 0;
        std::string clip;
    };
    std::vector<State> states;
};

// Reads a controller definition; the message names the first bad entry.
StatusOr<AnimatorController> ParseAnimatorController(const nlohmann::json& definition);
// Reads a controller file (looked up under the asset roots).
StatusOr<AnimatorController> LoadAnimatorController(const std::string& file);

// Plays the clips of a controller on its object: a trigger starts the clip it names, an integer
// parameter selects the clip of the state that matches it, and the default clip plays from the
// start. A trigger or state without a clip is logged and changes nothing. Main thread only.
class Animator : public Component {
  public:
    // The controller file (configured); read when the component is created.
    std::string controller;
    // Raised with the name of every event key reached, after the operations it calls.
    Event<std::string> onAnimationEvent;

    // Replaces the controller (for code and tests).
    void SetController(AnimatorController definition);
    const AnimatorController& Controller() const { return m_controller; }

    void SetTrigger(const std::string& name);
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    // Starts `clip` from its beginning; false (and a log line) when there is no such clip.
    bool Play(const std::string& clip);

    const std::string& CurrentClip() const { return m_current; }
    float ClipTime() const { return m_time; }
    bool IsPlaying() const { return !m_current.empty() && !m_finished; }

  protected:
    void OnCreate() override;
    void OnFrame() override;

  private:
    void Sample(const AnimationClip& clip, float time);
    void FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom);
    void CallEvent(const AnimationClip::EventKey& key);

    AnimatorController m_controller;
    bool m_controllerSet = false;
    bool m_defaultDue = false;  // the default clip starts in the first frame unless a clip was chosen
    std::string m_current;
    float m_time = 0.0f;
    bool m_fresh = false;  // the clip has just started: events at time 0 are still due
    bool m_finished = false;
};

}  // namespace platform::animation
