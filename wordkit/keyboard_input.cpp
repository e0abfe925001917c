/*
 * Decodes a frame's typed UTF-8 text one character at a time and raises a letter, space or
 * backspace event for each character that matches. OnFrame passes the text on only while the
 * shared canInput flag is set. ReadTyped itself does not look at the flag, so a direct call works
 * with the keyboard off, and a handler that clears the flag does not stop the rest of the same
 * text.
 */
#include "wordkit/keyboard_input.h"

#include "platform/input.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

namespace Vantor::CodeLibrary {

platform::Event<char16_t> KeyboardInput::AlphabetEntered;
platform::Event<char16_t> KeyboardInput::SpaceEntered;
platform::Event<char16_t> KeyboardInput::BackspaceEntered;
bool KeyboardInput::canInput = false;

namespace {

// Decodes the UTF-8 sequence at `at` into one character of the basic plane and moves past it;
// a broken or longer sequence gives 0.
char16_t NextCharacter(const std::string& text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80)
        return lead;
    // Number of continuation bytes that follow: 0xC3 gives 1, 0xE2 gives 2. A stray continuation
    // byte such as 0x85 gives -1 and is passed over alone.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for one extra byte, 0x0F for two. 0xC3
    // 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    unsigned value = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i) {
        // The byte that breaks a sequence is not consumed, so it is read next as a lead byte: 0xC3
        // followed by 'a' gives 0, then 'a'.
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (static_cast<unsigned char>(text[at++]) & 0x3Fu);
    }
    return value > 0xFFFF ? 0 : static_cast<char16_t>(value);
}

bool IsLetter(char16_t c) {
    // ASCII letters and the letters of the Latin-1 and Latin Extended blocks (accented letters),
    // leaving out the two signs that sit among them.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

}  // namespace

std::string ToUtf8(char16_t character) {
    const unsigned c = character;
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

void KeyboardInput::ReadTyped(const std::string& typed) {
    std::size_t at = 0;
    while (at < typed.size()) {
        const char16_t c = NextCharacter(typed, at);
        if (IsLetter(c)) {
            spdlog::info("AlphabetEntered: {}", ToUtf8(c));
            AlphabetEntered.Invoke(c);
        } else if (c == 32) {
            spdlog::info("SpaceEntered: {}", ToUtf8(c));
            SpaceEntered.Invoke(c);
        } else if (c == 8) {
            spdlog::info("BackspaceEntered: {}", ToUtf8(c));
            BackspaceEntered.Invoke(c);
        }
    }
}

void KeyboardInput::OnFrame() {
    if (canInput)
        ReadTyped(runtime().input().TypedText());
}

void KeyboardInput::Register(platform::ComponentRegistry& registry) {
    registry.Register<KeyboardInput>("KeyboardInput");
}

}  // namespace Vantor::CodeLibrary
