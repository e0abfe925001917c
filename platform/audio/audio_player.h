#pragma once

#include "platform/component.h"

#include <string>
#include <vector>

namespace platform::audio {

// A sound player on an object: a main clip that Play starts (cutting off the one before), one-shot
// clips that overlap whatever plays, and one volume for everything the player plays, applied to the
// sounds still playing when it changes. Clip files are looked up under the asset roots; a missing
// or unreadable file is logged once and skipped. Main thread only.
class AudioPlayer : public Component {
  public:
    std::string clip;
    float volume = 1.0f;
    bool loop = false;
    bool playOnStart = false;

    void SetClip(const std::string& name) { clip = name; }
    // Starts `clip` as the main sound, stopping the main sound that plays.
    void Play();
    // Starts `name` on top of whatever plays, at the player's volume times `volumeScale`.
    void PlayOneShot(const std::string& name, float volumeScale = 1.0f);
    // Stops everything this player plays.
    void Stop();
    // Sets the player's volume (clamped to 0..1), for what plays now and what plays later.
    void SetVolume(float value);
    // True while any of its sounds plays.
    bool IsPlaying() const;

  protected:
    void OnStart() override;
    void OnDisable() override;

  private:
    struct Voice {
        int id;
        float scale;
    };
    int Load(const std::string& name);
    double Now() const;
    int m_mainVoice = -1;
    std::vector<Voice> m_voices;
};

}  // namespace platform::audio
