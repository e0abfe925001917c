#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <string>

namespace platform {
class ComponentRegistry;
}

// The kit's namespace keeps the name it is known by, outside the house naming.
namespace Vantor::CodeLibrary {  // NOLINT(readability-identifier-naming)

// Turns the characters typed on a hardware keyboard into letter, space and backspace events. Its
// state is class-wide: every instance reads the same frame's typing, so a screen holds one. While
// `canInput` is false nothing is read. Main thread only; the events are raised inside its frame call.
class KeyboardInput : public platform::Component {
  public:
    static platform::Event<char16_t> AlphabetEntered;
    static platform::Event<char16_t> SpaceEntered;
    static platform::Event<char16_t> BackspaceEntered;
    // False at launch; StringChecker::StartTyping sets it.
    static bool canInput;

    // Raises the events for `typed` (UTF-8, "\b" for backspace), in order, as a frame does with
    // the frame's typing; other characters (digits, enter, punctuation) are skipped.
    static void ReadTyped(const std::string& typed);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;
};

// The UTF-8 text of one 16-bit character.
std::string ToUtf8(char16_t character);

}  // namespace Vantor::CodeLibrary
