/*
 * Matches reported letter tiles against a word and drives the boxes that show the result.
 * LayOutBoxRow makes the box objects, a TextBox wraps one of them and keeps pointers to its tile
 * and text, and MatchLetters works out which letter belongs at which position. A TextBox skips any
 * piece it did not find, so a box without a tile picture or text widget still handles the rest.
 */
#include "games/text_box.h"

#include "platform/object.h"
#include "platform/object_copy.h"
#include "platform/widgets/text.h"

#include <cctype>

namespace Orvo {

TextBox::TextBox(platform::Object& box, const std::string& text) : boxObject(&box) {
    Initialize(text);
}

void TextBox::Initialize(const std::string& text) {
    if (!boxObject)
        return;
    tile = boxObject->Children().empty() ? nullptr : boxObject->Children().front().get();
    textField = boxObject->GetComponentInChildren<platform::widgets::Text>(true);
    SetText(text);
}

void TextBox::SetText(const std::string& text) const {
    if (textField)
        textField->SetText(text);
}

const std::string& TextBox::Letter() const {
    // A shared empty string, so the returned reference stays valid when there is no text widget.
    static const std::string kNone;
    return textField ? textField->text : kNone;
}

void TextBox::ShowTile(bool show) const {
    if (tile)
        tile->SetActive(show);
}

void TextBox::Show(bool show) const {
    if (boxObject)
        boxObject->SetActive(show);
}

LetterMatch MatchLetters(const std::string& targetWord, const Orvo::OpenCV::TemplateList& templates) {
    LetterMatch match;
    std::vector<std::string> letters;
    // A null tile keeps its slot as an empty string, the same mark a used tile gets below. Neither
    // can equal the one-character `wanted` or become a leftover.
    letters.reserve(templates.size());
    for (const Orvo::OpenCV::Template* tile : templates)
        letters.push_back(tile ? UpperCase(tile->description) : "");
    match.found.resize(targetWord.size());
    for (std::size_t i = 0; i < targetWord.size(); ++i) {
        // For BOOK and the tiles O, K, X, B, found becomes B, O, empty, K with foundCount 3, and X
        // is left over. The sizes agree at 4, yet the match is not complete.
        const std::string wanted(1, targetWord[i]);
        for (std::string& letter : letters) {
            if (letter == wanted) {
                match.found[i] = wanted;
                letter.clear();
                ++match.foundCount;
                break;
            }
        }
    }
    for (std::string& letter : letters)
        if (!letter.empty())
            match.leftovers.push_back(std::move(letter));
    // The size test counts null and undescribed tiles too, so one extra tile of any kind prevents
    // completion.
    match.complete =
        templates.size() == targetWord.size() && match.foundCount == static_cast<int>(targetWord.size());
    return match;
}

bool IsViewNotClear(const Orvo::OpenCV::TemplateList& templates) {
    // Compares addresses, so a copy of the shared template would not be recognised.
    return !templates.empty() && templates.front() == &Orvo::OpenCV::Template::ViewNotClearTemplate();
}

std::vector<platform::Object*> LayOutBoxRow(platform::Object& box, int count, float padding, float centreX) {
    std::vector<platform::Object*> row;
    platform::Object* parent = box.Parent();
    if (!parent)
        return row;
    // The template is shown while it is copied, so the copies come out shown.
    box.SetActive(true);
    const float width = box.layout().size.x;
    // With width 100, padding 20, count 3 and centreX 0 the row spans 340, so x0 is -170 + 50 =
    // -120 and the boxes sit at -120, 0 and 120.
    const float x0 = centreX -
                     (width * static_cast<float>(count) + padding * static_cast<float>(count - 1)) / 2.0f +
                     width / 2.0f;
    for (int i = 0; i < count; ++i) {
        platform::Object* copy = platform::Instantiate(box, *parent);
        if (!copy)
            continue;
        copy->SetName("Box" + std::to_string(i + 1));
        copy->layout().position = {x0 + static_cast<float>(i) * (width + padding), 0.0f};
        row.push_back(copy);
    }
    box.SetActive(false);
    return row;
}

std::string UpperCase(std::string text) {
    // toupper is undefined for negative values, hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace Orvo
