#pragma once

#include "platform/component.h"

#include <string>

namespace platform::audio {
class AudioPlayer;
}

// The app's four feedback sounds. Each sound first sets the player's volume (0.7 for the win and
// page-turn sounds, 0.5 for the button and error sounds) and then plays its clip as a one-shot that
// overlaps whatever still plays; the volume belongs to the player as a whole, so a sound that still
// plays takes the new volume too. Every screen that plays sounds holds one; the newest one created
// answers through m_instance until it goes. Main thread only.
class SoundManager : public platform::Component {
  public:
    static SoundManager* m_instance;

    // The player on the same object; found (or added) when the component is created.
    platform::audio::AudioPlayer* m_audioSource = nullptr;
    // Clip files, looked up under the asset roots.
    std::string m_winSound;
    std::string m_pageFlipSound;
    std::string m_buttonSound;
    std::string m_errorSound;

    void WinSound();
    void PageFlipSound();
    void ButtonSound();
    void ErrorSound();

  protected:
    void OnCreate() override;
    void OnDestroy() override;

  private:
    void PlayAt(const std::string& clip, float volume);
};
