/*
 * Turns button presses of the games menu into screen loads. The two game operations first put the
 * pressed game's id in Constants::gameIndex and then load their configured screen, so the id is in
 * place before the load is asked for. Every load goes through LoadNow, which refuses an empty
 * name. The back key is polled once a frame and passed to the game state singleton.
 */
#include "app/screens/menu_controller.h"

#include "app/constants.h"
#include "app/game_state_manager.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

namespace Vantor {

void MenuController::StartGame(std::int32_t gameId) {
    // The index stays changed even if the load is then refused.
    Constants::gameIndex = gameId;
    LoadNow(sceneName);
}

void MenuController::StartGameEnglish(std::int32_t gameId) {
    Constants::gameIndex = gameId;
    LoadNow(sceneNameEnglish);
}

void MenuController::PressedDebug() {
    LoadNow("DebugNumbers");
}

void MenuController::LoadNow(const std::string& screen) {
    if (screen.empty()) {
        spdlog::error("{}: no game screen configured for this button", object().Path());
        return;
    }
    // A failed load is logged by the screen manager and this menu stays.
    (void)runtime().screens().Load(screen);
}

void MenuController::OnFrame() {
    if (!runtime().input().BackPressed())
        return;
    // Without a game state instance the back key does nothing here.
    if (Orvo::GameStateManager* gameState = Orvo::GameStateManager::GetInstance())
        gameState->GotoMainMenu();
}

void MenuController::Register(platform::ComponentRegistry& registry) {
    registry.Register<MenuController>("MenuController")
        .Field("sceneName", &MenuController::sceneName)
        .Field("sceneNameEnglish", &MenuController::sceneNameEnglish)
        .Operation("StartGame", &MenuController::StartGame)
        .Operation("StartGameEnglish", &MenuController::StartGameEnglish)
        .Operation("PressedDebug", &MenuController::PressedDebug);
}

}  // namespace Vantor
