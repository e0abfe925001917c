#pragma once

namespace platform {
class Object;
namespace audio {
class AudioPlayer;
}
}  // namespace platform

namespace Orvo {

// The screen's own audio player for a game component on `owner`: the one on the same object, else
// the first one of the running screen; null (the game then plays silently) when there is none.
platform::audio::AudioPlayer* FindScreenAudio(platform::Object& owner);

}  // namespace Orvo
