#pragma once

#include "recognition/template_recognizer.h"

#include <string>
#include <vector>

namespace platform {
class Object;
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {

// One letter box of the word games: a copy of a template box. Its first child is the tile picture,
// shown while the box holds a found letter; its first text widget (on it or below it) shows the
// letter. Holds no ownership: the box belongs to the screen. Main thread only.
struct TextBox {
    platform::Object* boxObject = nullptr;
    platform::Object* tile = nullptr;
    platform::widgets::Text* textField = nullptr;

    TextBox() = default;
    // Finds `tile` and `textField` on `box` and sets the text.
    TextBox(platform::Object& box, const std::string& text);
    void Initialize(const std::string& text);
    void SetText(const std::string& text) const;
    const std::string& Letter() const;
    void ShowTile(bool show) const;
    void Show(bool show) const;
};

// What one report of letter tiles makes of a word: each letter of the word found among the tiles
// (each tile used once, in report order), and the letters left over.
struct LetterMatch {
    // Per position of the word: the letter when a tile was found for it, else empty.
    std::vector<std::string> found;
    int foundCount = 0;
    // The tiles' letters that no position used, in report order.
    std::vector<std::string> leftovers;
    // Exactly the word's letters lie in view: as many tiles as letters, and every letter found.
    bool complete = false;
};

// Matches the upper-cased descriptions of `templates` against the letters of `targetWord` (upper
// case), left to right, each tile used once. A description of more than one character never
// matches a letter and is a leftover.
LetterMatch MatchLetters(const std::string& targetWord, const Orvo::OpenCV::TemplateList& templates);

// True when the report says the play board is not in view.
bool IsViewNotClear(const Orvo::OpenCV::TemplateList& templates);

// Lays out a centred row of `count` shown copies of `box` under the box's parent, named Box1,
// Box2, ..., `padding` apart, centred on `centreX`, and hides `box`. Returns the copies.
std::vector<platform::Object*> LayOutBoxRow(platform::Object& box, int count, float padding, float centreX);

// Upper case of ASCII letters.
std::string UpperCase(std::string text);

}  // namespace Orvo
