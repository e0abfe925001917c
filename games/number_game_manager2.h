#pragma once

#include "platform/component.h"
#include "recognition/template_recognizer.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
namespace animation {
class ParticleEffect;
}
namespace audio {
class AudioPlayer;
}
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {

// The target-number game of the counting and addition screens: it shows and speaks a target from 1
// to 24, shows the tiles the camera sees as a sum ("3 + 5") with their total, and when the total
// equals the target it adds a star, celebrates and picks a new target that always differs from the
// last. Every recognizer report replaces the one before; a report that says the view is not clear
// leaves the lines as they were and counts nothing. Main thread only.
class NumberGameManager2 : public platform::Component {
  public:
    // Configured.
    platform::widgets::Text* targetText = nullptr;
    platform::widgets::Text* displayText = nullptr;
    platform::widgets::Text* currSumText = nullptr;
    std::string congratsClip;
    platform::animation::ParticleEffect* confetti = nullptr;
    // The spoken numbers, indexed by the number; entries 0 to 24 are needed.
    std::vector<std::string> numberSounds;

    // Run-time state, readable by tests.
    std::string recognisedText;
    int numOfTiles = 0;
    int targetSum = 0;
    int currSum = 0;
    bool viewNotClear = false;

    // The tile recognizer's report of one analysed frame.
    void OnRecogniseData(const Orvo::OpenCV::TemplateList& templates);
    // Picks a new target (never the current one); with `withAnimation` the shown number fades out
    // and in and is spoken, otherwise it changes at once.
    void Reset(bool withAnimation);
    void ResetWithAnimation() { Reset(true); }
    // Speaks the current target.
    void PlayAudio();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;

  private:
    platform::Routine ResetAnimation(int num);

    platform::audio::AudioPlayer* m_audio = nullptr;
};

}  // namespace Orvo
