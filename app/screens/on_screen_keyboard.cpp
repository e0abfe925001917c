#include "app/screens/on_screen_keyboard.h"

#include "platform/input.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/text_entry.h"

void OnScreenKeyboard::TypeKey(const std::string& key) {
    if (!entry)
        return;
    // The keys show capitals; a name is written with a capital only at the start of each word.
    const bool wordStart = entry->text.empty() || entry->text.back() == ' ';
    std::string typed = key;
    if (!wordStart) {
        for (char& c : typed)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    }
    entry->SetText(entry->text + typed);
}

void OnScreenKeyboard::Backspace() {
    if (!entry || entry->text.empty())
        return;
    std::string text = entry->text;
    // Back over the continuation bytes of a UTF-8 character to its first byte.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
    entry->SetText(text);
}

void OnScreenKeyboard::OnFrame() {
    if (!entry || entry->IsFocused() || !entry->object().IsActiveInHierarchy())
        return;
    // A focused entry takes the typing itself; this only forwards what would otherwise be lost.
    for (char c : runtime().input().TypedText()) {
        if (c == '\b') {
            Backspace();
        } else if (c == '\n' || c == '\r') {
            onEnter.Invoke();
            return;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            // Typed as it comes: a physical keyboard has its own shift key.
            entry->SetText(entry->text + c);
        }
    }
}

void OnScreenKeyboard::Register(platform::ComponentRegistry& registry) {
    registry.Register<OnScreenKeyboard>("OnScreenKeyboard")
        .Field("entry", &OnScreenKeyboard::entry)
        .Field("onEnter", &OnScreenKeyboard::onEnter)
        .Operation("TypeKey", &OnScreenKeyboard::TypeKey)
        .Operation("Backspace", &OnScreenKeyboard::Backspace);
}
