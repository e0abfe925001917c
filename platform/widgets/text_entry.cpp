/*
 * Edits a UTF-8 string from typed input and tracks which entries have the focus. A press focuses
 * the entry; OnFrame then passes the typed text to Type, which applies it through SetText, until a
 * newline, a press elsewhere or disabling calls Unfocus. Focus and Unfocus keep a count shared by
 * all entries, so m_focused should change only through them.
 */
#include "platform/widgets/text_entry.h"

#include "platform/runtime.h"

#include <cmath>

namespace platform::widgets {

namespace {

bool IsContinuationByte(char c) {
    // UTF-8 continuation bytes have 10 as their top bits: 0xA9 & 0xC0 is 0x80.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Drops the continuation bytes and then the lead byte, so a two-byte letter such as C3 A9 goes as
// a whole.
void RemoveLastCodePoint(std::string& text) {
    while (!text.empty() && IsContinuationByte(text.back())) text.pop_back();
    if (!text.empty())
        text.pop_back();
}

// The first `count` code points of `text`.
std::string FirstCodePoints(const std::string& text, int count) {
    std::size_t end = 0;
    int seen = 0;
    while (end < text.size()) {
        if (!IsContinuationByte(text[end])) {
            // Stops at the lead byte of the next code point, so the last one kept has all its
            // bytes.
            if (seen == count)
                break;
            ++seen;
        }
        ++end;
    }
    return text.substr(0, end);
}

}  // namespace

int TextEntry::s_focusedCount = 0;

int CodePointCount(const std::string& text) {
    int count = 0;
    for (char c : text) count += IsContinuationByte(c) ? 0 : 1;
    return count;
}

void TextEntry::Focus() {
    // Without this check a second call would count the same entry twice.
    if (m_focused)
        return;
    m_focused = true;
    ++s_focusedCount;
    if (object().GetRuntime())
        m_focusTime = runtime().clock().GameTime();
}

void TextEntry::Unfocus() {
    if (!m_focused)
        return;
    // The state is updated before the event, so a handler already sees the entry without focus.
    m_focused = false;
    --s_focusedCount;
    onEndEdit.Invoke(text);
}

void TextEntry::SetText(const std::string& value) {
    std::string limited = characterLimit > 0 ? FirstCodePoints(value, characterLimit) : value;
    if (limited == text)
        return;
    text = std::move(limited);
    onValueChanged.Invoke(text);
}

void TextEntry::Type(const std::string& typed) {
    if (!m_focused || !interactable)
        return;
    // Edits gather in a copy, so one call raises onValueChanged at most once.
    std::string edited = text;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '\b') {
            RemoveLastCodePoint(edited);
        } else if (c == '\n' || c == '\r') {
            // The text is stored before the edit ends, so onEndEdit gets the final text;
            // characters after the newline are dropped.
            SetText(edited);
            Unfocus();
            return;
        } else if (static_cast<unsigned char>(c) >= 0x20 || IsContinuationByte(c)) {
            edited.push_back(c);
        }
    }
    SetText(edited);
}

bool TextEntry::CaretVisible() const {
    if (!m_focused)
        return false;
    if (!object().GetRuntime())
        return true;
    const double sinceFocus = runtime().clock().GameTime() - m_focusTime;
    // Visible in the first half of each second: 1.3 s after focusing leaves 0.3, 1.7 s leaves 0.7
    // and hides it.
    return std::fmod(sinceFocus, 1.0) < 0.5;
}

void TextEntry::PointerDown(Vec2 position, const Rect& rect) {
    PointerTarget::PointerDown(position, rect);
    if (!interactable)
        return;
    m_pressedFrame = runtime().clock().FrameCount();
    Focus();
}

void TextEntry::OnFrame() {
    if (!m_focused)
        return;
    Input& input = runtime().input();
    for (const PointerEvent& event : input.PointerEvents()) {
        // A Down event in the frame of this entry's own press is that press, so it does not end
        // the edit.
        if (event.kind == PointerEvent::Kind::Down && m_pressedFrame != runtime().clock().FrameCount()) {
            Unfocus();
            return;
        }
    }
    if (!input.TypedText().empty())
        Type(input.TypedText());
}

void TextEntry::OnDisable() {
    PointerTarget::OnDisable();
    Unfocus();
}

}  // namespace platform::widgets
