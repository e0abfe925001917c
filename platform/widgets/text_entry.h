#pragma once

#include "platform/event.h"
#include "platform/widgets/pointer_target.h"

#include <cstdint>
#include <string>

namespace platform::render {
class DrawContext;
}

namespace platform::widgets {

// A box the child or a grown-up types into. A press on it gives it the keyboard focus; a press
// elsewhere takes the focus away. While focused it takes the characters typed in each frame
// ("\b" deletes the last character, "\n" ends the edit), shows a blinking caret after the text, and
// raises `onValueChanged` after each change and `onEndEdit` when the edit ends. Main thread only.
class TextEntry : public PointerTarget {
  public:
    std::string text;
    std::string placeholder;
    // Most characters (code points) kept; 0 for no limit.
    int characterLimit = 0;
    std::string font = "Andika";
    float fontSize = 44.0f;
    Color textColor{0.15f, 0.15f, 0.2f, 1.0f};
    Color placeholderColor{0.6f, 0.62f, 0.68f, 1.0f};
    Color boxColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color borderColor{0.55f, 0.62f, 0.85f, 1.0f};
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    bool IsFocused() const { return m_focused; }
    // True while any text entry has the focus (the window asks the system for a keyboard then).
    static bool AnyFocused() { return s_focusedCount > 0; }
    void Focus();
    // Ends the edit: raises onEndEdit when the entry had the focus.
    void Unfocus();
    // Replaces the text (cut to the limit); raises onValueChanged when it changes.
    void SetText(const std::string& value);
    // Applies typed input as if it came from the keyboard (works only while focused).
    void Type(const std::string& typed);
    // True in the half-seconds in which the caret is drawn.
    bool CaretVisible() const;

    void PointerDown(Vec2 position, const Rect& rect) override;

  protected:
    void OnFrame() override;
    void OnDisable() override;

  private:
    static int s_focusedCount;
    bool m_focused = false;
    std::int64_t m_pressedFrame = -1;
    double m_focusTime = 0.0;
};

// Draws a TextEntry (text_entry_drawing.cpp; registered with the built-in drawers).
void DrawTextEntry(const TextEntry& entry, render::DrawContext& context);

// The number of UTF-8 code points in `text`.
int CodePointCount(const std::string& text);

}  // namespace platform::widgets
