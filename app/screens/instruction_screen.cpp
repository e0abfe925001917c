#include "app/screens/instruction_screen.h"

#include "app/game_state_manager.h"
#include "platform/registry.h"
#include "platform/runtime.h"

void InstructionScreen::BackToMenu() {
    // One leave is enough: a second press while the leave plays would start it over.
    if (m_leaving)
        return;
    m_leaving = true;
    if (Orvo::GameStateManager* state = Orvo::GameStateManager::GetInstance()) {
        state->LoadScene(menuScreen);
    } else {
        // A failed load is logged by the screen manager; the page stays.
        (void)runtime().screens().Load(menuScreen);
    }
}

void InstructionScreen::OnFrame() {
    if (runtime().input().BackPressed())
        BackToMenu();
}

void InstructionScreen::Register(platform::ComponentRegistry& registry) {
    registry.Register<InstructionScreen>("InstructionScreen")
        .Field("menuScreen", &InstructionScreen::menuScreen)
        .Operation("BackToMenu", &InstructionScreen::BackToMenu);
}
