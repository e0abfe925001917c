#pragma once

#include "platform/component.h"
#include "platform/event.h"
#include "platform/math_types.h"
#include "recognition/template_recognizer.h"

#include <string>
#include <vector>

class Balloon;

namespace platform {
class ComponentRegistry;
class Object;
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

namespace Vantor {

// The arithmetic game, answered with one number tile. `Constants::gameIndex` chooses the mode:
// 1 count the pictures, 2 add two groups, 3 an equation with one term hidden, 4 an equation with
// the answer hidden and number balloons (the right one bursts, the others float away, and letting
// the answer's balloon float away returns to the menu). Without a mode the screen says so and goes
// back to the menu after `noGameSeconds`. Main thread only.
class GamePrototypeManager : public platform::Component {
  public:
    // Configured.
    platform::widgets::Text* targetText = nullptr;
    platform::widgets::Text* displayText = nullptr;
    std::string defaultDisplayText;
    std::string congratsClip;
    platform::animation::ParticleEffect* confetti = nullptr;
    platform::Object* rightIcon = nullptr;
    platform::Object* wrongIcon = nullptr;
    std::string menuSceneName;
    int totalOptions = 4;
    std::vector<platform::Vec3> balloonPositionHolders;
    Balloon* balloonTemplate = nullptr;
    float balloonMinSpeed = 8.0f;
    float balloonMaxSpeed = 12.0f;
    float balloonMaxHeight = -1500.0f;
    std::string noGameText = "Choose a game in the menu";
    float noGameSeconds = 3.0f;

    // Run-time state, readable by tests.
    std::string target;
    std::string curr;
    bool waitingToReset = false;
    bool viewIsClear = true;
    int numOfTiles = 0;
    Balloon* selectedBalloon = nullptr;
    std::vector<int> options;
    std::vector<Balloon*> otherBalloons;

    // The tile recognizer's report of one analysed frame.
    void OnRecogniseData(const Orvo::OpenCV::TemplateList& templates);
    void PressedBackButton();
    // Answers the current question as if its tile were laid.
    void SimulateAnswer();
    // Starts the question routine again.
    void ResetGame();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;
    void OnFrame() override;

  private:
    platform::Routine QuestionRoutine();
    void CreateOptions();
    void CreateBalloons();
    void ShuffleOptions();
    void OnBalloonMissed(Balloon* balloon);
    void LoadMenu();

    platform::audio::AudioPlayer* m_audio = nullptr;
    platform::Connection m_missed;
    bool m_noGame = false;
};

}  // namespace Vantor
