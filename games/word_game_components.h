#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo {

// Registers the word, fill-in, recognition and debug tile screens' components: SpellingLevels,
// WordGameManager, EnglishGameManager (English::GameManager), RecognisationGameManager and
// DebugTileScreen.
void RegisterWordGameComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo
