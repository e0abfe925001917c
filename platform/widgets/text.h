#pragma once

#include "platform/component.h"
#include "platform/math_types.h"

#include <string>

namespace platform::render {
class DrawContext;
}

namespace platform::widgets {

enum class HorizontalAlignment { Left, Center, Right };
enum class VerticalAlignment { Top, Middle, Bottom };

// A line or paragraph of text drawn inside its object's layout rectangle. `font` is a font file
// (absolute, or relative to the asset roots) or one of the app's font names: "Andika",
// "Andika-Bold", "DejaVuSans", "DejaVuSans-Bold". With `wrap` the text breaks into lines at the
// rectangle's width; without it, it stays on one line ("\n" still breaks). Main thread only.
class Text : public Component {
  public:
    std::string text;
    std::string font = "Andika";
    float fontSize = 48.0f;
    Color color{0.15f, 0.15f, 0.2f, 1.0f};
    HorizontalAlignment alignment = HorizontalAlignment::Center;
    VerticalAlignment verticalAlignment = VerticalAlignment::Middle;
    bool wrap = true;
    // A coloured rim around the letters, in layout pixels; 0 for none.
    float outlineWidth = 0.0f;
    Color outlineColor{1.0f, 1.0f, 1.0f, 1.0f};

    void SetText(const std::string& value) { text = value; }
};

// Draws a Text (text_drawing.cpp; registered with the built-in drawers).
void DrawText(const Text& text, render::DrawContext& context);

}  // namespace platform::widgets
