#pragma once

#include "platform/component.h"
#include "platform/registry.h"
#include "platform/routine.h"
#include "recognition/template_recognizer.h"

#include <string>
#include <vector>

namespace platform {
class Object;
namespace audio {
class AudioPlayer;
}
namespace animation {
class ParticleEffect;
}
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {

// One entry the recognition game can ask for: `name` equals the description of its tile.
struct RecognisationData {
    std::string name;
    std::string promptClip;
};

// The letter (or colour) recognition game: shows a target and speaks it; the child lays the tile
// that shows it, alone. A right tile earns a star, the right mark and a celebration, and two
// seconds later a new target comes, never the same twice in a row; a wrong tile shows the wrong
// mark; two or more tiles bring "Place only one tile at a time". The latest report decides, with no
// smoothing. OnRecogniseData is bound to the tile recognizer's result. Main thread only.
class RecognisationGameManager : public platform::Component {
  public:
    static constexpr const char* kOneTileText = "Place only one tile at a time";

    // Configured.
    platform::widgets::Text* targetText = nullptr;
    platform::widgets::Text* displayText = nullptr;
    std::string defaultDisplayText = "Place a Tile";
    std::string congratsClip;
    platform::animation::ParticleEffect* confetti = nullptr;
    platform::Object* rightIcon = nullptr;
    platform::Object* wrongIcon = nullptr;
    // The screen's player; the one on this object when left empty.
    platform::audio::AudioPlayer* audioPlayer = nullptr;
    std::vector<RecognisationData> recognisationData;

    // Run time.
    std::string target;
    std::string curr;
    bool waitingToReset = false;
    bool viewIsClear = true;
    int numOfTiles = 0;

    void OnRecogniseData(const Orvo::OpenCV::TemplateList& templates);
    // Chooses a new target, with the fade of ResetAnimation or at once.
    void Reset(bool withAnimation);
    void ResetWithAnimation() { Reset(true); }
    platform::Routine ResetAnimation(std::string name);
    void PlayAudio();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;

  private:
    platform::audio::AudioPlayer* Player();
    void SetPrompt(const std::string& text);
    void ShowMarks(bool right, bool wrong);
};

}  // namespace Orvo

namespace platform {
template <>
struct FieldCodec<Orvo::RecognisationData> {
    // {"name": "A", "promptClip": "audio/prompts/find-the-letter-a.wav"}
    static bool Read(const nlohmann::json& value, Orvo::RecognisationData& out, LoadContext& ctx);
};
}  // namespace platform
