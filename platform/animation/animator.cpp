/*
 * Reads animator controllers from JSON and plays their clips on scene objects. Play selects a
 * clip, whether called directly, through a trigger or integer parameter, or for the default clip;
 * OnFrame then advances the time, samples the tracks and fires the events passed. Play resets the
 * current name, time, fresh and finished fields together, and an event may call Play in the middle
 * of a frame, so these fields can change while events fire. Sampling relies on the keys being
 * sorted by time, which parsing takes care of.
 */
#include "platform/animation/animator.h"
#include "platform/json_depth.h"

#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace platform::animation {

using nlohmann::json;

namespace {

// Frame times summed in single precision fall a few ulps short of a key's time (30 steps of 1/60
// give 0.49999997); this much short still reaches it, far less than any frame.
constexpr float kTimeTolerance = 1e-4f;

// The property decides which type goes into key.value: Vec3 for position and scale, float for
// rotation and opacity, string for picture. Sample reads it back with std::get by the same
// property, so both switches must change together; a mismatch would throw there.
Status KeyValue(const json& value, AnimationClip::Property property, AnimationClip::Key& key) {
    switch (property) {
        case AnimationClip::Property::Position:
        case AnimationClip::Property::Scale: {
            if (!value.is_array() || value.size() < 2 || value.size() > 3)
                return Status::Error("expected [x, y] or [x, y, z]");
            for (const auto& part : value) {
                if (!part.is_number())
                    return Status::Error("expected numbers");
            }
            // A two-number scale keeps z at 1 rather than collapsing it to 0: [2, 3] becomes (2,
            // 3, 1) as a scale and (2, 3, 0) as a position.
            const float defaultZ = property == AnimationClip::Property::Scale ? 1.0f : 0.0f;
            key.value = Vec3{value[0].get<float>(), value[1].get<float>(),
                             value.size() == 3 ? value[2].get<float>() : defaultZ};
            return Status::Ok();
        }
        case AnimationClip::Property::Rotation:
        case AnimationClip::Property::Opacity:
            if (!value.is_number())
                return Status::Error("expected a number");
            key.value = value.get<float>();
            return Status::Ok();
        case AnimationClip::Property::Picture:
            if (!value.is_string())
                return Status::Error("expected a file name");
            key.value = value.get<std::string>();
            return Status::Ok();
    }
    return Status::Error("unknown property");
}

StatusOr<AnimationClip> ParseClip(const std::string& name, const json& definition) {
    if (!definition.is_object())
        return Status::Error("clip '" + name + "': expected an object");
    AnimationClip clip;
    clip.name = name;
    clip.length = definition.value("length", 1.0f);
    clip.loop = definition.value("loop", false);
    static const std::map<std::string, AnimationClip::Property> kProperties = {
        {"position", AnimationClip::Property::Position},
        {"scale", AnimationClip::Property::Scale},
        {"rotation", AnimationClip::Property::Rotation},
        {"opacity", AnimationClip::Property::Opacity},
        {"picture", AnimationClip::Property::Picture}};
    const json tracksJson = definition.value("tracks", json::array());
    for (const auto& trackJson : tracksJson) {
        AnimationClip::Track track;
        // An empty target stands for the animator's own object, for tracks and events alike.
        track.target = trackJson.value("target", "");
        const std::string property = trackJson.value("property", "");
        auto found = kProperties.find(property);
        if (found == kProperties.end())
            return Status::Error("clip '" + name + "': unknown property '" + property + "'");
        track.property = found->second;
        const json keysJson = trackJson.value("keys", json::array());
        for (const auto& keyJson : keysJson) {
            AnimationClip::Key key;
            if (!keyJson.is_object() || !keyJson.contains("time") || !keyJson["time"].is_number() ||
                !keyJson.contains("value")) {
                return Status::Error("clip '" + name + "': a key needs a time and a value");
            }
            key.time = keyJson["time"].get<float>();
            if (Status status = KeyValue(keyJson["value"], track.property, key); !status) {
                return Status::Error("clip '" + name + "', property '" + property + "': " + status.message());
            }
            track.keys.push_back(std::move(key));
        }
        // The stable sort keeps keys of equal time in file order, and Sample takes the last key
        // reached. Two keys at 0.5 with values 0 and 1 therefore make a jump to 1 at that moment.
        std::stable_sort(track.keys.begin(), track.keys.end(),
                         [](const auto& a, const auto& b) { return a.time < b.time; });
        clip.tracks.push_back(std::move(track));
    }
    const json eventsJson = definition.value("events", json::array());
    for (const auto& eventJson : eventsJson) {
        AnimationClip::EventKey key;
        if (!eventJson.is_object() || !eventJson.contains("call") || !eventJson["call"].is_string()) {
            return Status::Error("clip '" + name + "': an event needs a call");
        }
        key.time = eventJson.value("time", 0.0f);
        key.call = eventJson["call"].get<std::string>();
        key.target = eventJson.value("target", "");
        // Kept as raw JSON, since the type wanted is known only once CallEvent has found the
        // operation. A missing argument stays null and turns into that type's default.
        key.argument = eventJson.value("argument", json());
        clip.events.push_back(std::move(key));
    }
    // Events of equal time fire in file order.
    std::stable_sort(clip.events.begin(), clip.events.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    return clip;
}

float LerpFloat(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

StatusOr<AnimatorController> ParseAnimatorController(const json& definition) {
    if (!definition.is_object())
        return Status::Error("an animator controller is a JSON object");
    // json::value throws when the entry exists with another type, or when it is called on
    // something that is not an object. The catch below turns this into an error status, also for
    // what ParseClip throws.
    try {
        AnimatorController controller;
        // Held in a named variable because items() refers to the JSON value it was called on;
        // calling it on the temporary returned by value() would leave the loop with a dangling
        // reference.
        const json parametersJson = definition.value("parameters", json::object());
        for (const auto& [name, value] : parametersJson.items()) {
            if (!value.is_number_integer())
                return Status::Error("parameter '" + name + "': expected an integer");
            controller.parameters[name] = value.get<int>();
        }
        const json clipsJson = definition.value("clips", json::object());
        for (const auto& [name, value] : clipsJson.items()) {
            // One bad clip rejects the whole controller, so a caller never gets a partly filled
            // one.
            auto clip = ParseClip(name, value);
            if (!clip.ok())
                return clip.status();
            controller.clips[name] = std::move(clip).value();
        }
        controller.defaultClip = definition.value("defaultClip", "");
        const json triggersJson = definition.value("triggers", json::object());
        for (const auto& [name, value] : triggersJson.items()) {
            if (!value.is_string())
                return Status::Error("trigger '" + name + "': expected a clip name");
            controller.triggers[name] = value.get<std::string>();
        }
        const json statesJson = definition.value("states", json::array());
        for (const auto& stateJson : statesJson) {
            AnimatorController::State state;
            state.parameter = stateJson.value("parameter", "");
            state.value = stateJson.value("value", 0);
            state.clip = stateJson.value("clip", "");
            controller.states.push_back(std::move(state));
        }
        return controller;
    } catch (const json::exception& error) {
        return Status::Error(std::string("bad animator controller: ") + error.what());
    }
}

StatusOr<AnimatorController> LoadAnimatorController(const std::string& file) {
    const auto path = ResolveAssetPath(file);
    if (path.empty())
        return Status::Error("animator controller file not found: " + file);
    std::ifstream stream(path);
    // With exceptions turned off, a syntax error or an unreadable stream yields a discarded value,
    // which is tested next.
    json definition = json::parse(stream, nullptr, false);
    if (definition.is_discarded())
        return Status::Error("animator controller file is not valid JSON: " + path.string());
    // Reading it copies its parts, a call per level of nesting.
    if (const int depth = JsonDepth(definition); depth > kMaxJsonDepth) {
        return Status::Error(path.string() + ": nested " + std::to_string(depth) + " levels deep; at most " +
                             std::to_string(kMaxJsonDepth) + " are read");
    }
    auto controller = ParseAnimatorController(definition);
    if (!controller.ok())
        return Status::Error(path.string() + ": " + controller.status().message());
    return controller;
}

void Animator::SetController(AnimatorController definition) {
    m_controller = std::move(definition);
    // Keeps OnCreate from loading the configured file over a controller that was set in code.
    m_controllerSet = true;
    m_current.clear();
    // The default clip is only marked as due here and starts in the next OnFrame, which leaves
    // room for a Play call to choose another clip first.
    m_defaultDue = !m_controller.defaultClip.empty();
}

void Animator::OnCreate() {
    if (m_controllerSet || controller.empty())
        return;
    auto loaded = LoadAnimatorController(controller);
    if (!loaded.ok()) {
        spdlog::error("Animator '{}': {}", object().Path(), loaded.status().message());
        return;
    }
    SetController(std::move(loaded).value());
}

bool Animator::Play(const std::string& clip) {
    // An unknown name returns false and leaves the clip now playing untouched.
    auto found = m_controller.clips.find(clip);
    if (found == m_controller.clips.end()) {
        spdlog::warn("Animator '{}': no clip named '{}'", object().Path(), clip);
        return false;
    }
    // An explicit Play cancels a default clip that has not started yet.
    m_defaultDue = false;
    m_current = clip;
    m_time = 0.0f;
    // Makes the first frame include its start time; otherwise an event at time 0 would be skipped,
    // as later frames leave out their start.
    m_fresh = true;
    m_finished = false;
    // Shows the first pose at once instead of one frame later. Events at time 0 still wait for
    // OnFrame.
    Sample(found->second, 0.0f);
    return true;
}

void Animator::SetTrigger(const std::string& name) {
    auto found = m_controller.triggers.find(name);
    if (found == m_controller.triggers.end()) {
        spdlog::warn("Animator '{}': trigger '{}' has no clip", object().Path(), name);
        return;
    }
    Play(found->second);
}

void Animator::SetInteger(const std::string& name, int value) {
    // Stored even when no state matches, so GetInteger returns it regardless of the warning below.
    m_controller.parameters[name] = value;
    // The first state that matches wins, so the order of states in the file matters.
    for (const auto& state : m_controller.states) {
        if (state.parameter == name && state.value == value) {
            // Setting the same value again does not restart a clip that is still running, but it
            // does replay one that has finished.
            if (state.clip != m_current || m_finished)
                Play(state.clip);
            return;
        }
    }
    spdlog::warn("Animator '{}': no clip for {} = {}", object().Path(), name, value);
}

int Animator::GetInteger(const std::string& name) const {
    auto found = m_controller.parameters.find(name);
    // A parameter that was never defined or set reads as 0.
    return found == m_controller.parameters.end() ? 0 : found->second;
}

void Animator::OnFrame() {
    // The frame that starts the default clip shows it at time 0 and does not advance it.
    if (m_defaultDue) {
        Play(m_controller.defaultClip);
        return;
    }
    if (m_current.empty() || m_finished)
        return;
    // A copy of the name, because an event can change m_current; comparing the two later reveals
    // that another clip has started.
    const std::string playing = m_current;
    // Play stores a name only after finding it and SetController clears it, so at() finds the
    // clip.
    const AnimationClip& clip = m_controller.clips.at(playing);
    const float previous = m_time;
    const bool fresh = m_fresh;
    // Cleared before any event fires, so that a Play made by an event can set it again for the new
    // clip's first frame.
    m_fresh = false;
    m_time += runtime().clock().FrameTime();
    // Handles a clip still short of its end, and one of zero or negative length, which is held at
    // time 0. If such a clip loops, it is sampled every frame, but its events at time 0 fire on
    // the first frame only.
    if (m_time + kTimeTolerance < clip.length || clip.length <= 0.0f) {
        if (clip.length <= 0.0f)
            m_time = 0.0f;
        Sample(clip, m_time);
        FireEvents(clip, previous, m_time, fresh);
        if (clip.length <= 0.0f)
            m_finished = !clip.loop;
        return;
    }
    if (!clip.loop) {
        // Stops exactly at the end, so the final pose does not depend on how far the last frame
        // overshot.
        m_time = clip.length;
        Sample(clip, m_time);
        // Set before the events fire: a Play from one of them resets the flag, and setting it
        // afterwards would stop the new clip.
        m_finished = true;
        FireEvents(clip, previous, m_time, fresh);
        return;
    }
    // A looping clip fires the rest of this run's events, then the next run's up to the new time.
    FireEvents(clip, previous, clip.length, fresh);
    if (m_current != playing)
        return;  // an event started another clip
    // Wrap by whole runs, counting a time a few ulps short of the end as the end.
    m_time = std::max(m_time - clip.length * std::floor((m_time + kTimeTolerance) / clip.length), 0.0f);
    // For a length of 1, a previous time of 0.98 and a frame of 0.05, the call above covers the
    // events after 0.98 up to 1 and this one those from 0 to 0.03. Passing true includes events at
    // exactly 0, which belong to the new run.
    FireEvents(clip, 0.0f, m_time, true);
    Sample(clip, m_time);
}

void Animator::FireEvents(const AnimationClip& clip, float from, float to, bool includeFrom) {
    const std::string playing = m_current;
    for (const auto& key : clip.events) {
        // Each frame covers (from, to], both shifted by the tolerance so that frames still tile the
        // clip's time without gaps or overlaps.
        const bool due = (includeFrom ? key.time >= from : key.time > from + kTimeTolerance) &&
                         key.time <= to + kTimeTolerance;
        // An event at 0.5 is due in a frame ending at 0.49999997, because the tolerance extends
        // the end to just past 0.5. The next frame starts from 0.49999997 with the same shift, so
        // the event does not fire twice.
        if (!due)
            continue;
        CallEvent(key);
        // An event that starts another clip ends this one's events.
        if (m_current != playing || IsDestroyed())
            return;
    }
}

// Calls the named operation on every live component of the target that registers it, then passes
// the name on to the listeners of onAnimationEvent.
void Animator::CallEvent(const AnimationClip::EventKey& key) {
    Object* target = key.target.empty() ? &object() : object().Find(key.target);
    if (!target) {
        spdlog::warn("Animator '{}': event '{}' names a missing object '{}'", object().Path(), key.call,
                     key.target);
        return;
    }
    bool called = false;
    auto& registry = runtime().registry();
    // Copy the pointers: a called operation may add components.
    std::vector<Component*> components;
    std::vector<std::weak_ptr<void>> alive;
    for (auto& component : target->Components()) {
        components.push_back(component.get());
        alive.push_back(component->Lifetime());
    }
    for (std::size_t i = 0; i < components.size(); ++i) {
        // An operation called earlier in this loop may have destroyed a later component. The
        // expired test has to come first, since the raw pointer may only be followed while the
        // component exists.
        if (alive[i].expired() || components[i]->IsDestroyed())
            continue;
        const auto* info = registry.Find(components[i]->TypeName());
        if (!info)
            continue;
        auto operation = info->operations.find(key.call);
        if (operation == info->operations.end())
            continue;
        Argument argument;
        const json& value = key.argument;
        using Param = Operation::Param;
        // Converts the JSON argument to the type the operation takes; an absent or unsuitable one
        // becomes 0, false or an empty string. The number 2 suits both Int and Float, whereas 2.5
        // passed to an Int gives 0.
        switch (operation->second.param) {
            case Param::None:
                break;
            case Param::Int:
                argument = value.is_number_integer() ? value.get<int>() : 0;
                break;
            case Param::Float:
                argument = value.is_number() ? value.get<float>() : 0.0f;
                break;
            case Param::Bool:
                argument = value.is_boolean() ? value.get<bool>() : false;
                break;
            case Param::String:
                argument = value.is_string() ? value.get<std::string>() : std::string();
                break;
            case Param::Payload:
                spdlog::warn("Animator '{}': event '{}' cannot pass a payload", object().Path(), key.call);
                // Inside the switch, continue moves on to the next component, so this one is
                // neither called nor counted as having answered.
                continue;
        }
        operation->second.call(*components[i], argument, nullptr);
        called = true;
    }
    // One of the operations may have destroyed this animator, in which case its listeners must not
    // be invoked.
    if (IsDestroyed())
        return;
    onAnimationEvent.Invoke(key.call);
    // Warns only if nothing could have reacted: no operation ran and no listener is attached.
    if (!called && onAnimationEvent.RuntimeListenerCount() == 0 &&
        onAnimationEvent.ConfiguredListenerCount() == 0) {
        spdlog::warn("Animator '{}': no component answers event '{}'", object().Path(), key.call);
    }
}

void Animator::Sample(const AnimationClip& clip, float time) {
    for (const auto& track : clip.tracks) {
        if (track.keys.empty())
            continue;
        // Targets are looked up by name on every sample, so no pointer can go stale; a track whose
        // target is not found is skipped without a warning.
        Object* target = track.target.empty() ? &object() : object().Find(track.target);
        if (!target)
            continue;
        // The keys around `time`.
        std::size_t next = 0;
        while (next < track.keys.size() && track.keys[next].time <= time + kTimeTolerance) ++next;
        // `next` is the first key later than `time`. Before the first key both references mean key
        // 0, and after the last both mean the last key, so the end values are held. With keys 10
        // at time 0 and 30 at time 1, time 0.25 gives t = 0.25 and the value 15.
        const auto& before = track.keys[next == 0 ? 0 : next - 1];
        const auto& after = track.keys[std::min(next, track.keys.size() - 1)];
        float t = 0.0f;
        // Outside the keys t stays 0. The comparison of times also rules out a division by zero.
        if (next > 0 && next < track.keys.size() && after.time > before.time) {
            // The tolerance can select a key slightly ahead of `time`, which makes the fraction a
            // little negative; the clamp brings it back to 0.
            t = std::clamp((time - before.time) / (after.time - before.time), 0.0f, 1.0f);
        }
        Transform& transform = target->transform();
        switch (track.property) {
            case AnimationClip::Property::Position:
            case AnimationClip::Property::Scale: {
                const Vec3& a = std::get<Vec3>(before.value);
                const Vec3& b = std::get<Vec3>(after.value);
                const Vec3 value{LerpFloat(a.x, b.x, t), LerpFloat(a.y, b.y, t), LerpFloat(a.z, b.z, t)};
                (track.property == AnimationClip::Property::Position ? transform.position : transform.scale) =
                    value;
                break;
            }
            case AnimationClip::Property::Rotation:
                // Blends the plain numbers and does not look for the shorter way round: from 350
                // to 10 the halfway value is 180.
                transform.rotation =
                    LerpFloat(std::get<float>(before.value), std::get<float>(after.value), t);
                break;
            case AnimationClip::Property::Opacity: {
                const float value = LerpFloat(std::get<float>(before.value), std::get<float>(after.value), t);
                // An opacity group takes precedence; the image's own alpha is written only when
                // the object has no group.
                if (auto* group = target->GetComponent<OpacityGroup>()) {
                    group->alpha = value;
                } else if (auto* image = target->GetComponent<widgets::Image>()) {
                    image->color.a = value;
                }
                break;
            }
            case AnimationClip::Property::Picture:
                // Pictures do not blend: the earlier key's picture stays until the next key is
                // reached, and the first key's picture also shows before its time.
                if (auto* image = target->GetComponent<widgets::Image>())
                    image->picture = std::get<std::string>(before.value);
                break;
        }
    }
}

}  // namespace platform::animation
