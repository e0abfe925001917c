#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <string>

namespace platform {
class ComponentRegistry;
namespace widgets {
class TextEntry;
}
}  // namespace platform

// Letter keys on the screen for a text entry, for a child who cannot reach a keyboard: each key's
// button calls TypeKey with its letter, the rubout key Backspace. While the entry has no focus of
// its own, what is typed on a physical keyboard goes into it too, so a grown-up can type without
// pressing the box first; Enter raises `onEnter` (the name entry's confirm). Main thread only.
class OnScreenKeyboard : public platform::Component {
  public:
    // Configured: the entry the keys write into.
    platform::widgets::TextEntry* entry = nullptr;
    platform::Event<> onEnter;

    // Adds `key` at the end of the entry's text (cut to the entry's limit); its letters become
    // small letters except at the start of a word, so the keys M, I, A write "Mia".
    void TypeKey(const std::string& key);
    // Takes the last character (code point) away.
    void Backspace();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;
};
