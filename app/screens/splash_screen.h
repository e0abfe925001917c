#pragma once

#include "platform/component.h"
#include "platform/routine.h"

#include <string>

namespace platform {
class ComponentRegistry;
class Object;
}  // namespace platform

namespace Orvo {

// The end of the splash: StartFade shows the logo, fades the menu's background in over it in
// `animationFadeDuration` seconds and then loads the portrait menu at once (no leave transition).
// The menu follows whether or not sign-up details are stored. Main thread only.
class SplashScreen : public platform::Component {
  public:
    // Configured: two objects each with an opacity group on or below them.
    platform::Object* logo = nullptr;
    platform::Object* menuBackground = nullptr;
    float animationFadeDuration = 0.5f;
    // The screen that follows the splash.
    std::string nextScreen = "MainMenuPortrait2.0";

    // Starts the fade; a second call while it runs is ignored.
    void StartFade();
    bool IsFading() const;

    static void Register(platform::ComponentRegistry& registry);

  private:
    platform::Routine fadeInAnimation();
    void SetOpacities();

    platform::RoutineId m_fade;
};

}  // namespace Orvo
