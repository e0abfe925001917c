/*
 * Runs a menu whose pop-ups fade in and out over one shared glass pane. OnStart hides them all; a
 * click operation checks its index with HasPopUp, then starts a routine that moves the alpha of
 * glass and pop-up together, a step a frame. The other paths lead out of the menu: the back key
 * quits, OnQuit clears one stored marker, and BackToZorbi20 sets another that the portrait menu
 * reads at its start.
 */
#include "app/screens/main_menu.h"

#include "app/game_state_manager.h"
#include "app/sound_manager.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/opacity_group.h"

#include <spdlog/spdlog.h>

#include <memory>

namespace Orvo {

namespace {

constexpr const char* kPortraitMenu = "MainMenuPortrait2.0";

void Show(platform::OpacityGroup* group, bool shown) {
    if (group)
        group->object().SetActive(shown);
}

void SetAlpha(platform::OpacityGroup* group, float alpha) {
    if (group)
        group->alpha = alpha;
}

}  // namespace

void MainMenu::OnStart() {
    Show(frostedGlass, false);
    for (platform::OpacityGroup* popUp : popUps) Show(popUp, false);
}

void MainMenu::OnFrame() {
    if (runtime().input().BackPressed())
        runtime().Quit();
}

void MainMenu::OnQuit() {
    // Progress is durable as soon as it is written; what is left is the portrait menu's marker
    // of a return from an activity, which a fresh start must not find.
    if (platform::PreferenceStore* store = runtime().preferences()) {
        if (platform::Status stored = store->SetInt("BackClicked", 0); !stored.ok())
            spdlog::error("\"BackClicked\" not cleared on quit: {}", stored.message());
    }
}

bool MainMenu::HasPopUp(int index) const {
    // An empty slot in the list counts as no pop-up, so the fade routines can use popUps[index]
    // without a test of their own.
    if (index >= 0 && index < static_cast<int>(popUps.size()) && popUps[index])
        return true;
    spdlog::error("{}: no pop-up {} (the menu has {})", object().Path(), index, popUps.size());
    return false;
}

void MainMenu::OnClickButton(int index) {
    if (HasPopUp(index))
        StartRoutine(OpenPopUp(index, duration));
}

void MainMenu::OnClickClosePopUp(int index) {
    if (HasPopUp(index))
        StartRoutine(ClosePopUp(index, duration));
}

platform::Routine MainMenu::OpenPopUp(int index, float time) {
    platform::OpacityGroup* popUp = popUps[index];
    Show(frostedGlass, true);
    Show(popUp, true);
    float t = 0.0f;
    while (t <= time) {
        // With a time of 0.5 and frames of 0.125 s, alpha goes 0, 0.25, 0.5, 0.75, 1. A time of 0
        // runs the first pass with alpha 1 and avoids dividing 0 by 0.
        const float alpha = time > 0.0f ? t / time : 1.0f;
        SetAlpha(frostedGlass, alpha);
        SetAlpha(popUp, alpha);
        co_await platform::EndOfFrame();
        t += runtime().clock().FrameTime();
    }
    // Frame times seldom add up to the exact duration, so the loop's last step usually falls short
    // of 1.
    SetAlpha(frostedGlass, 1.0f);
    SetAlpha(popUp, 1.0f);
}

platform::Routine MainMenu::ClosePopUp(int index, float time) {
    platform::OpacityGroup* popUp = popUps[index];
    Show(frostedGlass, true);
    Show(popUp, true);
    float t = 0.0f;
    while (t <= time) {
        const float alpha = time > 0.0f ? 1.0f - t / time : 0.0f;
        SetAlpha(frostedGlass, alpha);
        SetAlpha(popUp, alpha);
        co_await platform::EndOfFrame();
        t += runtime().clock().FrameTime();
    }
    SetAlpha(frostedGlass, 0.0f);
    SetAlpha(popUp, 0.0f);
    // Switched off only after the last fade step, since an inactive object would not show the
    // fade.
    Show(frostedGlass, false);
    Show(popUp, false);
}

void MainMenu::BackToZorbi20() {
    if (GameStateManager* gameState = GameStateManager::GetInstance()) {
        gameState->LoadScene(kPortraitMenu);
    } else {
        spdlog::error("{}: no game state on this screen to open the portrait menu", object().Path());
    }
    // Sound and marker do not depend on the load: both follow even without a game state. The
    // portrait menu takes the marker as a sign to open on its level panel instead of the add-child
    // one.
    if (SoundManager::m_instance)
        SoundManager::m_instance->ButtonSound();
    if (platform::PreferenceStore* store = runtime().preferences()) {
        if (platform::Status stored = store->SetInt("Zorbi1Back", 1); !stored.ok())
            spdlog::error("\"Zorbi1Back\" not stored: {}", stored.message());
    }
}

void MainMenu::Register(platform::ComponentRegistry& registry) {
    registry.Register<MainMenu>("MainMenu")
        .Field("duration", &MainMenu::duration, 0.0f, 10.0f)
        .Field("frostedGlass", &MainMenu::frostedGlass)
        .Field("popUps", &MainMenu::popUps)
        .Operation("OnClickButton", &MainMenu::OnClickButton)
        .Operation("OnClickClosePopUp", &MainMenu::OnClickClosePopUp)
        .Operation("BackToZorbi20", &MainMenu::BackToZorbi20);
}

}  // namespace Orvo
