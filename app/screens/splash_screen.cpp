/*
 * Plays the end of the splash as a routine. StartFade puts both opacities at their starting values
 * and starts fadeInAnimation, which waits for the background to fade in and then asks the screen
 * manager for nextScreen. The id kept in m_fade is what IsFading checks, so it is also the guard
 * against a second start.
 */
#include "app/screens/splash_screen.h"

#include "app/game_state_manager.h"
#include "common/utilities.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/opacity_group.h"

#include <spdlog/spdlog.h>

namespace Orvo {

namespace {

// A null object, or one with no opacity group, is passed over, so the splash goes on without it.
void SetOpacity(platform::Object* object, float alpha) {
    if (!object)
        return;
    if (auto* group = object->GetComponentInChildren<platform::OpacityGroup>(true))
        group->alpha = alpha;
}

}  // namespace

bool SplashScreen::IsFading() const {
    return IsRoutineRunning(m_fade);
}

void SplashScreen::SetOpacities() {
    SetOpacity(menuBackground, 0.0f);
    SetOpacity(logo, 1.0f);
}

void SplashScreen::StartFade() {
    if (IsFading())
        return;
    SetOpacities();
    m_fade = StartRoutine(fadeInAnimation());
}

platform::Routine SplashScreen::fadeInAnimation() {
    SetOpacities();
    if (menuBackground) {
        co_await Utilities::FadeInFadeOutUIElement(*menuBackground, true, animationFadeDuration);
    } else {
        // Without a background there is nothing to wait for, so the next screen is requested
        // straight after this warning.
        spdlog::warn("Splash '{}' has no menu background to fade in", object().Path());
    }
    // Asked on the way as the start-up always has; either answer leads to the menu.
    const bool signedUp = GameStateManager::userHasSignedUp();
    spdlog::debug("Sign-up details {}stored", signedUp ? "" : "not ");
    // A failed load is logged by the screen manager; the splash stays.
    (void)runtime().screens().Load(nextScreen);
}

void SplashScreen::Register(platform::ComponentRegistry& registry) {
    registry.Register<SplashScreen>("SplashScreen")
        .Field("logo", &SplashScreen::logo)
        .Field("menuBackground", &SplashScreen::menuBackground)
        .Field("animationFadeDuration", &SplashScreen::animationFadeDuration, 0.0f, 60.0f)
        .Field("nextScreen", &SplashScreen::nextScreen)
        .Operation("StartFade", &SplashScreen::StartFade);
}

}  // namespace Orvo
