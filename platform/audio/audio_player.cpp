/*
 * Turns clip names into voices of the current driver and keeps the ids it was given, so that
 * stopping, volume changes and the playing check reach only this player's sounds. The main voice
 * sits in the same list as the one-shots and is also remembered by its id, with -1 for none. The
 * driver and the time are looked up again on each call.
 */
#include "platform/audio/audio_player.h"

#include "platform/audio/audio_driver.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>

namespace platform::audio {

namespace {
// Names already reported, so a missing clip played every frame logs one line.
std::set<std::string>& Reported() {
    static std::set<std::string> reported;
    return reported;
}
}  // namespace

double AudioPlayer::Now() const {
    // An object outside a runtime has no clock, so its time is 0.
    return object().GetRuntime() ? runtime().clock().GameTime() : 0.0;
}

int AudioPlayer::Load(const std::string& name) {
    if (name.empty())
        return -1;
    const auto path = ResolveAssetPath(name);
    const int id = path.empty() ? -1 : CurrentDriver().LoadClip(path);
    // The insert succeeds only for a name not seen before, and the set is shared by all players.
    if (id < 0 && Reported().insert(name).second) {
        spdlog::warn("Audio clip '{}' is missing or unreadable; '{}' skips it", name, object().Path());
    }
    return id;
}

void AudioPlayer::OnStart() {
    if (playOnStart)
        Play();
}

void AudioPlayer::OnDisable() {
    Stop();
}

void AudioPlayer::Play() {
    AudioDriver& driver = CurrentDriver();
    const double now = Now();
    if (m_mainVoice >= 0)
        driver.StopVoice(m_mainVoice, now);
    // Taken off the list as well, so that later volume changes do not address the stopped voice.
    std::erase_if(m_voices, [&](const Voice& voice) { return voice.id == m_mainVoice; });
    m_mainVoice = -1;
    const int id = Load(clip);
    if (id < 0)
        return;
    m_mainVoice = driver.Start(id, volume, loop, now);
    if (m_mainVoice >= 0)
        m_voices.push_back({m_mainVoice, 1.0f});
}

void AudioPlayer::PlayOneShot(const std::string& name, float volumeScale) {
    const int id = Load(name);
    if (id < 0)
        return;
    AudioDriver& driver = CurrentDriver();
    const double now = Now();
    // Ended voices are dropped before each new one-shot, which keeps the list from growing with
    // every sound.
    std::erase_if(m_voices, [&](const Voice& voice) { return !driver.IsVoicePlaying(voice.id, now); });
    const int voice = driver.Start(id, std::clamp(volume * volumeScale, 0.0f, 1.0f), false, now);
    // Keeps the scale, not the clamped product: at volume 0.8 a scale of 1.5 plays at 1, and after
    // SetVolume(0.4) at 0.6.
    if (voice >= 0)
        m_voices.push_back({voice, volumeScale});
}

void AudioPlayer::Stop() {
    AudioDriver& driver = CurrentDriver();
    const double now = Now();
    for (const Voice& voice : m_voices) driver.StopVoice(voice.id, now);
    m_voices.clear();
    m_mainVoice = -1;
}

void AudioPlayer::SetVolume(float value) {
    volume = std::clamp(value, 0.0f, 1.0f);
    AudioDriver& driver = CurrentDriver();
    const double now = Now();
    for (const Voice& voice : m_voices)
        driver.SetVoiceVolume(voice.id, std::clamp(volume * voice.scale, 0.0f, 1.0f), now);
}

bool AudioPlayer::IsPlaying() const {
    AudioDriver& driver = CurrentDriver();
    const double now = Now();
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [&](const Voice& voice) { return driver.IsVoicePlaying(voice.id, now); });
}

}  // namespace platform::audio
