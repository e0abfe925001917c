#pragma once

namespace platform {
class ComponentRegistry;
}

// The kit's namespace keeps the name it is known by, outside the house naming.
namespace Vantor::CodeLibrary {  // NOLINT(readability-identifier-naming)

// Registers the word kit's components: KeyboardInput, StringChecker and the typing screen's
// TypingGame.
void RegisterWordKitComponents(platform::ComponentRegistry& registry);

}  // namespace Vantor::CodeLibrary
