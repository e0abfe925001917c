/*
 * Provides the two drivers that make no sound and the pointer that selects the current driver.
 * Neither runs anything in the background: whether a voice plays is worked out from the time
 * passed in, its start and its clip's length. The recording driver keeps voices in a list where
 * the index is the id, while the silent one forgets them once stopped or, at the next start, once
 * ended.
 */
#include "platform/audio/audio_driver.h"

#include <SDL.h>

#include <limits>
#include <system_error>

namespace platform::audio {

namespace {

// The length in seconds of a WAV file, or -1 when it is not one SDL can read.
double WavLength(const std::filesystem::path& path) {
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.string().c_str(), &spec, &buffer, &length))
        return -1.0;
    // Only the byte count is needed; freeing the samples before the checks below keeps the early
    // return from leaking them.
    SDL_FreeWAV(buffer);
    const int bytesPerFrame = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    if (bytesPerFrame <= 0 || spec.freq <= 0)
        return -1.0;
    // For 16-bit stereo a frame is 4 bytes, so 176400 bytes at 44100 Hz are 44100 frames, or 1
    // second.
    return static_cast<double>(length) / bytesPerFrame / spec.freq;
}

// The clip id of `path`: the one it has in `byPath`, or a new one from `add`, which is given the
// clip's length; -1 when no file is there.
template <typename Add>
int FindOrAddClip(std::map<std::filesystem::path, int>& byPath, const std::filesystem::path& path, Add add) {
    if (auto found = byPath.find(path); found != byPath.end())
        return found->second;
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined counts as no file.
    // A file that exists but is no readable WAV still gets an id, with length -1.
    if (!std::filesystem::is_regular_file(path, error))
        return -1;
    const int id = add(WavLength(path));
    byPath[path] = id;
    return id;
}

// Returns a reference to the pointer itself, so that callers can assign through it.
AudioDriver*& Current() {
    static AudioDriver* current = nullptr;
    return current;
}

}  // namespace

int RecordingAudioDriver::LoadClip(const std::filesystem::path& path) {
    return FindOrAddClip(m_byPath, path, [&](double length) {
        m_clips.push_back({path, length});
        return static_cast<int>(m_clips.size()) - 1;
    });
}

int RecordingAudioDriver::Start(int clip, float volume, bool loop, double now) {
    if (clip < 0 || clip >= static_cast<int>(m_clips.size()))
        return -1;
    Playing playing;
    playing.path = m_clips[clip].path;
    playing.clip = playing.path.filename().string();
    playing.startTime = now;
    playing.volume = volume;
    playing.loop = loop;
    playing.length = m_clips[clip].length;
    m_history.push_back(std::move(playing));
    // Ids are positions in the history, so they start again at 0 after ClearHistory.
    return static_cast<int>(m_history.size()) - 1;
}

void RecordingAudioDriver::SetVoiceVolume(int voice, float volume, double now) {
    // A voice that has ended is left alone, so the record holds only changes made while it played.
    if (voice < 0 || voice >= static_cast<int>(m_history.size()) || !IsVoicePlaying(voice, now))
        return;
    m_history[voice].volume = volume;
    m_history[voice].volumeChanges.emplace_back(now, volume);
}

void RecordingAudioDriver::StopVoice(int voice, double now) {
    // The first stop counts. A voice that ran out by itself keeps stopTime at -1, even if it is
    // stopped later.
    if (voice < 0 || voice >= static_cast<int>(m_history.size()) || !IsVoicePlaying(voice, now))
        return;
    m_history[voice].stopTime = now;
}

bool RecordingAudioDriver::IsVoicePlaying(int voice, double now) const {
    if (voice < 0 || voice >= static_cast<int>(m_history.size()))
        return false;
    const Playing& playing = m_history[voice];
    if (playing.stopTime >= 0.0)
        return false;
    if (playing.loop || playing.length < 0.0)
        return true;
    // The end is exclusive: a clip of 1.5 seconds started at 2.0 plays at 3.4 but no longer at
    // 3.5.
    return now < playing.startTime + playing.length;
}

std::vector<std::string> RecordingAudioDriver::PlayedClips() const {
    std::vector<std::string> names;
    for (const auto& playing : m_history) names.push_back(playing.clip);
    return names;
}

int SilentAudioDriver::LoadClip(const std::filesystem::path& path) {
    return FindOrAddClip(m_byPath, path, [&](double length) {
        m_clipLengths.push_back(length);
        return static_cast<int>(m_clipLengths.size()) - 1;
    });
}

int SilentAudioDriver::Start(int clip, float, bool loop, double now) {
    if (clip < 0 || clip >= static_cast<int>(m_clipLengths.size()))
        return -1;
    // Voices that have ended are forgotten here, where new ones come, so that a player that never
    // asks about its voices again costs nothing.
    std::erase_if(m_voices, [now](const auto& entry) { return !Plays(entry.second, now); });
    const int voice = m_nextVoice;
    // Starts again at 0 after the largest int, since signed overflow is undefined.
    m_nextVoice = m_nextVoice == std::numeric_limits<int>::max() ? 0 : m_nextVoice + 1;
    m_voices[voice] = {.startTime = now, .length = m_clipLengths[clip], .loop = loop};
    return voice;
}

void SilentAudioDriver::StopVoice(int voice, double) {
    // Erasing an unknown or already forgotten id does nothing.
    m_voices.erase(voice);
}

bool SilentAudioDriver::IsVoicePlaying(int voice, double now) const {
    const auto found = m_voices.find(voice);
    return found != m_voices.end() && Plays(found->second, now);
}

// The same rule as on the recording driver, without the stop time, because a stopped voice is
// erased at once.
bool SilentAudioDriver::Plays(const Voice& voice, double now) {
    return voice.loop || voice.length < 0.0 || now < voice.startTime + voice.length;
}

AudioDriver& CurrentDriver() {
    static SilentAudioDriver silent;
    return Current() ? *Current() : silent;
}

void SetDriver(AudioDriver* driver) {
    Current() = driver;
}

// The previous pointer may be null, and restoring it then brings back the shared silent driver.
// Nested scopes must end in reverse order.
ScopedDriver::ScopedDriver(AudioDriver& driver) : m_previous(Current()) {
    Current() = &driver;
}
ScopedDriver::~ScopedDriver() {
    Current() = m_previous;
}

}  // namespace platform::audio
