#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Vantor::CodeLibrary {

// Registers the word kit's components: KeyboardInput, StringChecker and the typing screen's
// TypingGame.
void RegisterWordKitComponents(platform::ComponentRegistry& registry);

}  // namespace Vantor::CodeLibrary
