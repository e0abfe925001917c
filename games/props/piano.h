#pragma once

#include "platform/component.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace audio {
class AudioPlayer;
}
}  // namespace platform

namespace Orvo {

// Plays a stored tune note by note, half a second a note, over and over until the screen is left;
// Für Elise from the start. Each note cuts the one before off and presses its key on the keyboard
// picture, when the scene gives one. Main thread only.
class Piano : public platform::Component {
  public:
    // Configured: the player, one clip per note (the tunes use notes 0 to 17) and the keys.
    platform::audio::AudioPlayer* audioPlayer = nullptr;
    std::vector<std::string> painoTones;
    std::vector<platform::Object*> keys;
    // How far a pressed key sinks, in layout pixels.
    float keyPress = 12.0f;

    // The built-in tunes, as indexes into painoTones.
    std::vector<int> fur_elise;
    std::vector<int> in_the_end;
    std::vector<int> pirates_of_caribian;
    std::vector<int> do_re_me;
    std::vector<int> clocks;
    std::vector<int> temple_of_time;
    std::vector<int> twinkle_star;
    std::vector<int> marry_had_a_little_lamb;

    Piano();

    // Plays `tone` from its first note, repeating it; an empty tune plays nothing.
    platform::Routine PlayTone(std::vector<int> tone);
    // Switches to built-in tune `index` (0 Für Elise ... 7 Mary had a little lamb).
    void PlayTune(int index);
    // The note played last; -1 before the first.
    int LastNote() const { return m_lastNote; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;

  private:
    void PressKey(int note);

    int m_lastNote = -1;
    int m_pressedKey = -1;
};

}  // namespace Orvo
