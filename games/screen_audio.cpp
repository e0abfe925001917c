/*
 * Prefers the owner's own audio player and searches the runtime only when there is none; an owner
 * without a runtime then gets null.
 */
#include "games/screen_audio.h"

#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/runtime.h"

namespace Orvo {

platform::audio::AudioPlayer* FindScreenAudio(platform::Object& owner) {
    if (auto* own = owner.GetComponent<platform::audio::AudioPlayer>())
        return own;
    if (platform::Runtime* runtime = owner.GetRuntime())
        return runtime->FindComponent<platform::audio::AudioPlayer>();
    return nullptr;
}

}  // namespace Orvo
