/*
 * Copies the game state's static flag into a switch once at the start, then polls the back key
 * each frame to go to the menu; the flag is static, so OnStart reads it without a game state
 * instance.
 */
#include "app/screens/debug_screen.h"

#include "app/game_state_manager.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/toggle.h"

#include <spdlog/spdlog.h>

namespace Orvo {

void DebugScreen::OnStart() {
    if (!debugToggle) {
        spdlog::error("{}: the debug screen has no switch configured", object().Path());
        return;
    }
    // Set without raising the switch's event: showing the flag must not write it back.
    debugToggle->isOn = GameStateManager::isDebuging;
}

void DebugScreen::OnFrame() {
    if (!runtime().input().BackPressed())
        return;
    // With no game state on the screen the press does nothing.
    if (GameStateManager* gameState = GameStateManager::GetInstance())
        gameState->GotoMainMenu();
}

void DebugScreen::Register(platform::ComponentRegistry& registry) {
    registry.Register<DebugScreen>("DebugScreen").Field("debugToggle", &DebugScreen::debugToggle);
}

}  // namespace Orvo
