/*
 * Binds three component classes to the names that screen files use for them, for their fields and
 * for the operations that can be called by name. Plain members are bound by member pointer. The
 * two animation fields need a reader of their own, because a screen file may give the enum as a
 * name or as a number, and both share ReadAnimationType.
 */
#include "app/transition_components.h"

#include "app/scene_transition.h"
#include "app/sound_manager.h"
#include "app/timer_action_invoke.h"
#include "platform/audio/audio_player.h"
#include "platform/registry.h"
#include "platform/widgets/image.h"

#include <array>
#include <utility>

namespace {

// Sets `out` and returns true on a match; otherwise `out` keeps its value and the load context
// gets the error.
bool ReadAnimationType(const nlohmann::json& value, Orvo::AnimationType& out, platform::LoadContext& ctx) {
    // The position in this list is the number accepted in screen files, so 1 gives ScaleX and 4
    // gives Animation. Reordering the entries would change the meaning of files that use numbers.
    static const std::array<std::pair<const char*, Orvo::AnimationType>, 5> kNames = {{
        {"None", Orvo::AnimationType::None},
        {"ScaleX", Orvo::AnimationType::ScaleX},
        {"ScaleY", Orvo::AnimationType::ScaleY},
        {"Fade", Orvo::AnimationType::Fade},
        {"Animation", Orvo::AnimationType::Animation},
    }};
    if (value.is_number_integer()) {
        // Read as 64 bits so that a large number is compared with the range before it is narrowed
        // to an index. Values such as -1 or 5 fall through to the error at the end.
        const auto index = value.get<std::int64_t>();
        if (index >= 0 && index < static_cast<std::int64_t>(kNames.size())) {
            out = kNames[static_cast<std::size_t>(index)].second;
            return true;
        }
    } else if (value.is_string()) {
        // The comparison is exact and case-sensitive: "scalex" matches nothing.
        for (const auto& [name, type] : kNames) {
            if (value.get<std::string>() == name) {
                out = type;
                return true;
            }
        }
    }
    return ctx.Fail("expected an animation type: None, ScaleX, ScaleY, Fade or Animation (or 0 to 4)");
}

}  // namespace

void RegisterTransitionComponents(platform::ComponentRegistry& registry) {
    using Orvo::SceneTransition;
    // The strings are the keys written in screen files, so renaming a C++ member is harmless as
    // long as its string stays. The cast on OnLeave selects the form that takes no arguments.
    registry.Register<SceneTransition>("SceneTransition")
        .Field("duration", &SceneTransition::duration)
        .Field("transitionUI", &SceneTransition::transitionUI)
        .CustomField(
            "onTransitionAnimation",
            [](SceneTransition& transition, const nlohmann::json& value, platform::LoadContext& ctx) {
                return ReadAnimationType(value, transition.onTransitionAnimation, ctx);
            })
        .Field("onTransitionComplete", &SceneTransition::onTransitionComplete)
        .Field("leaveUI", &SceneTransition::leaveUI)
        .CustomField(
            "onLeaveAnimation",
            [](SceneTransition& transition, const nlohmann::json& value, platform::LoadContext& ctx) {
                return ReadAnimationType(value, transition.onLeaveAnimation, ctx);
            })
        .Field("onLeaveComplete", &SceneTransition::onLeaveComplete)
        .Operation("OnLeave", static_cast<void (SceneTransition::*)()>(&SceneTransition::OnLeave));

    // The four operations let a screen's configuration play a sound by name without code of its
    // own.
    registry.Register<SoundManager>("SoundManager")
        .Field("m_audioSource", &SoundManager::m_audioSource)
        .Field("m_winSound", &SoundManager::m_winSound)
        .Field("m_pageFlipSound", &SoundManager::m_pageFlipSound)
        .Field("m_buttonSound", &SoundManager::m_buttonSound)
        .Field("m_errorSound", &SoundManager::m_errorSound)
        .Operation("WinSound", &SoundManager::WinSound)
        .Operation("PageFlipSound", &SoundManager::PageFlipSound)
        .Operation("ButtonSound", &SoundManager::ButtonSound)
        .Operation("ErrorSound", &SoundManager::ErrorSound);

    using Orvo::TimerActionInvoke;
    // Only the settings are bound. The elapsed time and the completed flag are left out because
    // the timer resets them whenever it is enabled.
    registry.Register<TimerActionInvoke>("TimerActionInvoke")
        .Field("m_fillImage", &TimerActionInvoke::m_fillImage)
        .Field("m_totalFillTime", &TimerActionInvoke::m_totalFillTime)
        .Field("m_onTimerCompletion", &TimerActionInvoke::m_onTimerCompletion);
}
