#pragma once

#include "platform/status.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// Plays loaded sound clips on voices. Clips are loaded once per path and kept until the driver
// goes; a voice is one playing of one clip. `now` is the game time in seconds, which the recording
// driver uses (the mixer ignores it). Main thread only.
class AudioDriver {
  public:
    virtual ~AudioDriver() = default;

    // The clip for the file `path` (already resolved), or -1 when it cannot be read.
    virtual int LoadClip(const std::filesystem::path& path) = 0;
    // Starts `clip` at `volume` (0..1); returns a voice, or -1 when nothing could play.
    virtual int Start(int clip, float volume, bool loop, double now) = 0;
    virtual void SetVoiceVolume(int voice, float volume, double now) = 0;
    virtual void StopVoice(int voice, double now) = 0;
    virtual bool IsVoicePlaying(int voice, double now) const = 0;
};

// A silent driver that records what was played, when and how loud, for tests: it keeps every voice
// it was given. A clip's length is read from its WAV header when it has one (a clip of unknown length
// plays until stopped).
class RecordingAudioDriver : public AudioDriver {
  public:
    struct Playing {
        std::string clip;  // the file's name, e.g. "success.wav"
        std::filesystem::path path;
        double startTime = 0.0;
        double stopTime = -1.0;                               // when stopped, or -1
        float volume = 1.0f;                                  // the volume now
        std::vector<std::pair<double, float>> volumeChanges;  // (time, volume) after the start
        bool loop = false;
        double length = -1.0;  // seconds, -1 when unknown
    };

    int LoadClip(const std::filesystem::path& path) override;
    int Start(int clip, float volume, bool loop, double now) override;
    void SetVoiceVolume(int voice, float volume, double now) override;
    void StopVoice(int voice, double now) override;
    bool IsVoicePlaying(int voice, double now) const override;

    // Every voice ever started, in order (the voice id is the index).
    const std::vector<Playing>& History() const { return m_history; }
    // The names of the clips started, in order.
    std::vector<std::string> PlayedClips() const;
    void ClearHistory() { m_history.clear(); }

  private:
    struct Clip {
        std::filesystem::path path;
        double length = -1.0;
    };
    std::vector<Clip> m_clips;
    std::map<std::filesystem::path, int> m_byPath;
    std::vector<Playing> m_history;
};

// A silent driver for runs without a sound card, which may go on for hours: voices play for as long
// as they would on the recording driver, but only those still playing are kept, so its memory stays
// bounded by the sounds that overlap. Clips are known by path, as on every driver.
class SilentAudioDriver : public AudioDriver {
  public:
    int LoadClip(const std::filesystem::path& path) override;
    int Start(int clip, float volume, bool loop, double now) override;
    void SetVoiceVolume(int, float, double) override {}
    void StopVoice(int voice, double now) override;
    bool IsVoicePlaying(int voice, double now) const override;

    // The voices kept: started, not stopped and not yet seen to have ended.
    std::size_t KeptVoices() const { return m_voices.size(); }

  private:
    struct Voice {
        double startTime = 0.0;
        double length = -1.0;  // seconds, -1 when unknown
        bool loop = false;
    };
    static bool Plays(const Voice& voice, double now);

    std::vector<double> m_clipLengths;
    std::map<std::filesystem::path, int> m_byPath;
    std::map<int, Voice> m_voices;
    int m_nextVoice = 0;
};

// The driver that players use: the one set with SetDriver, or a shared silent driver.
AudioDriver& CurrentDriver();
// Makes `driver` (not owned; null for the default) the current driver.
void SetDriver(AudioDriver* driver);

// Makes a driver current for its lifetime (tests).
class ScopedDriver {
  public:
    explicit ScopedDriver(AudioDriver& driver);
    ~ScopedDriver();
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;

  private:
    AudioDriver* m_previous;
};

// The SDL2_mixer driver: WAV and OGG clips on up to 32 voices, opened on the default device
// (SDL_AUDIODRIVER=dummy opens a silent device).
class MixerAudioDriver : public AudioDriver {
  public:
    // Opens the audio device; fails with the reason when there is none.
    static StatusOr<std::unique_ptr<MixerAudioDriver>> Open();
    ~MixerAudioDriver() override;

    int LoadClip(const std::filesystem::path& path) override;
    int Start(int clip, float volume, bool loop, double now) override;
    void SetVoiceVolume(int voice, float volume, double now) override;
    void StopVoice(int voice, double now) override;
    bool IsVoicePlaying(int voice, double now) const override;

  private:
    MixerAudioDriver() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::audio
