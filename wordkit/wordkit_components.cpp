/*
 * Passes the caller's registry to each component class's own static Register, so adding a
 * component takes an include and a call here.
 */
#include "wordkit/wordkit_components.h"

#include "wordkit/keyboard_input.h"
#include "wordkit/string_checker.h"
#include "wordkit/typing_game.h"

namespace Vantor::CodeLibrary {

void RegisterWordKitComponents(platform::ComponentRegistry& registry) {
    KeyboardInput::Register(registry);
    StringChecker::Register(registry);
    TypingGame::Register(registry);
}

}  // namespace Vantor::CodeLibrary
