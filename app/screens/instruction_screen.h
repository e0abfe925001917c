#pragma once

#include "platform/component.h"

#include <string>

namespace platform {
class ComponentRegistry;
}

// The grown-ups' set-up page ("InstructionScreenPortrait"): its pictures and words are the scene's;
// this component only leads back. Back (the button or the back key) loads `menuScreen` through the
// screen's game state, so the leave transition plays. Main thread only.
class InstructionScreen : public platform::Component {
  public:
    std::string menuScreen = "MainMenuPortrait2.0";

    void BackToMenu();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;

  private:
    bool m_leaving = false;
};
