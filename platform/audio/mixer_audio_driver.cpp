/*
 * Plays clips through SDL_mixer on a fixed number of channels. Each start gets a new voice id,
 * linked both ways with its channel, so that the id of an ended sound cannot act on the sound that
 * took its channel. Open starts SDL audio and the device before it makes the driver, and the
 * destructor takes them down in reverse.
 */
#include "platform/audio/audio_driver.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform::audio {

namespace {
constexpr int kVoices = 32;
}

struct MixerAudioDriver::Impl {
    struct ChunkDeleter {
        void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
    };
    // The index is the clip id; clips are only appended, so ids stay valid until the driver goes.
    std::vector<std::unique_ptr<Mix_Chunk, ChunkDeleter>> clips;
    std::map<std::filesystem::path, int> byPath;
    // The voice each channel plays now; a voice whose channel was taken over has ended.
    std::vector<int> channelVoice = std::vector<int>(kVoices, -1);
    int nextVoice = 0;
    std::map<int, int> voiceChannel;

    // If voice 3 played on channel 0 and voice 7 has taken that channel since, channelVoice[0] is
    // 7 and voice 3 gives -1.
    int ChannelOf(int voice) const {
        auto found = voiceChannel.find(voice);
        if (found == voiceChannel.end())
            return -1;
        return channelVoice[found->second] == voice ? found->second : -1;
    }
};

StatusOr<std::unique_ptr<MixerAudioDriver>> MixerAudioDriver::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return Status::Error(std::string("no audio: ") + SDL_GetError());
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // Copied before the clean-up calls, which may replace SDL's error text.
        const std::string reason = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Status::Error("cannot open the audio device: " + reason);
    }
    Mix_AllocateChannels(kVoices);
    std::unique_ptr<MixerAudioDriver> driver(new MixerAudioDriver());
    driver->m_impl = std::make_unique<Impl>();
    return driver;
}

MixerAudioDriver::~MixerAudioDriver() {
    if (!m_impl)
        return;
    Mix_HaltChannel(-1);
    // The chunks are freed after playback is halted and before the mixer closes; left to the
    // member's own destructor, they would be freed after Mix_CloseAudio.
    m_impl->clips.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int MixerAudioDriver::LoadClip(const std::filesystem::path& path) {
    if (auto found = m_impl->byPath.find(path); found != m_impl->byPath.end())
        return found->second;
    // A failure is not remembered, so the next request for this path tries the file again.
    Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str());
    if (!chunk)
        return -1;
    const int id = static_cast<int>(m_impl->clips.size());
    m_impl->clips.emplace_back(chunk);
    m_impl->byPath[path] = id;
    return id;
}

int MixerAudioDriver::Start(int clip, float volume, bool loop, double) {
    if (clip < 0 || clip >= static_cast<int>(m_impl->clips.size()))
        return -1;
    // Channel -1 asks for any free one; when all are busy the call fails and no playing sound is
    // cut off.
    const int channel = Mix_PlayChannel(-1, m_impl->clips[clip].get(), loop ? -1 : 0);
    if (channel < 0 || channel >= kVoices)
        return -1;
    // A channel keeps the volume of its previous sound, so each start sets it. Adding 0.5 rounds
    // to the nearest step: 0.7 of 128 is 89.6 and becomes 90.
    Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
    const int voice = m_impl->nextVoice++;
    m_impl->channelVoice[channel] = voice;
    m_impl->voiceChannel[voice] = channel;
    // Forget voices that can no longer be asked about.
    std::erase_if(m_impl->voiceChannel,
                  [&](const auto& entry) { return m_impl->channelVoice[entry.second] != entry.first; });
    return voice;
}

void MixerAudioDriver::SetVoiceVolume(int voice, float volume, double) {
    const int channel = m_impl->ChannelOf(voice);
    if (channel >= 0)
        Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f));
}

void MixerAudioDriver::StopVoice(int voice, double) {
    const int channel = m_impl->ChannelOf(voice);
    if (channel >= 0)
        Mix_HaltChannel(channel);
}

bool MixerAudioDriver::IsVoicePlaying(int voice, double) const {
    const int channel = m_impl->ChannelOf(voice);
    // A voice that ended by itself still owns its channel until another takes it, so the mixer is
    // asked too.
    return channel >= 0 && Mix_Playing(channel) != 0;
}

}  // namespace platform::audio
