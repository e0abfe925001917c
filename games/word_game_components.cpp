#include "games/word_game_components.h"

#include "games/debug_tile_screen.h"
#include "games/fill_in_game_manager.h"
#include "games/recognisation_game_manager.h"
#include "games/word_game_manager.h"

namespace Orvo {

void RegisterWordGameComponents(platform::ComponentRegistry& registry) {
    SpellingLevels::Register(registry);
    // The fill-in game inherits the spelling game's fields, so the spelling game comes first.
    WordGameManager::Register(registry);
    English::GameManager::Register(registry);
    RecognisationGameManager::Register(registry);
    DebugTileScreen::Register(registry);
}

}  // namespace Orvo
