/*
 * Runs the typing game: it draws a word from a shuffled order, lays out a box per character,
 * starts the checker on the word and plays its prompt. The checker's events drive the messages and
 * sounds, and a win schedules the next word. The boxes are not driven by events but redrawn after
 * each frame from the checker's typed sequence. Picture, message, sound and confetti are optional
 * and skipped when unset; without words or a checker no round starts.
 */
#include "wordkit/typing_game.h"

#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/object_copy.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"
#include "wordkit/keyboard_input.h"
#include "wordkit/string_checker.h"
#include "wordkit/string_utilities.h"

#include <cctype>

namespace Vantor::CodeLibrary {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void TypingGame::OnStart() {
    // The letter box in the scene is a template: BuildBoxes copies it for each character, and the
    // template itself stays hidden.
    if (letterBox)
        letterBox->SetActive(false);
    if (wrongText)
        wrongText->SetText("");
    m_order.clear();
    // The order holds indexes into words, taken once here, so the list must keep its length
    // afterwards.
    for (std::size_t i = 0; i < words.size(); ++i) m_order.push_back(i);
    Shuffle::ShuffleArray(m_order);
    Listen(StringChecker::RoundWon, [this] { Won(); });
    Listen(StringChecker::IncorrectValueEntered, [this](const std::string& letter) { Wrong(letter); });
    // For the last letter this runs before Won, since the checker raises the letter's event first;
    // the done message is therefore not wiped.
    Listen(StringChecker::CorrectValueEntered, [this](const std::string&) {
        if (wrongText)
            wrongText->SetText("");
    });
    NextWord();
}

void TypingGame::NextWord() {
    m_celebrating = false;
    if (words.empty() || !checker)
        return;
    // Every entry is used once before the order is shuffled again. The new order may begin with
    // the word just played.
    if (m_next >= m_order.size()) {
        m_next = 0;
        Shuffle::ShuffleArray(m_order);
    }
    const TypingWord& entry = words[m_order[m_next++]];
    // Upper case for the answer; typed letters are raised to match only when shown, so lower-case
    // typing relies on the checker's ignoreCase.
    m_word = Upper(entry.word);
    if (picture)
        picture->SetPicture(entry.picture);
    if (wrongText)
        wrongText->SetText("");
    BuildBoxes();
    checker->StartTyping(m_word);
    if (audio)
        audio->SetClip(entry.promptClip);
    PlayAudio();
}

void TypingGame::PlayAudio() {
    if (audio && !audio->clip.empty())
        audio->Play();
}

void TypingGame::BuildBoxes() {
    // The previous word's boxes go first, as the new word may have another length.
    for (platform::Object* box : m_boxes) runtime().Destroy(*box);
    m_boxes.clear();
    if (!letterBox || !letterBox->Parent())
        return;
    const float width = letterBox->layout().size.x;
    const float count = static_cast<float>(m_word.size());
    // Centres the row on zero. With width 100, padding 10 and three letters the row is 320 wide,
    // so the first box sits at -160 + 50 = -110 and the others at 0 and 110.
    const float first = -(width * count + padding * (count - 1.0f)) / 2.0f + width / 2.0f;
    for (std::size_t i = 0; i < m_word.size(); ++i) {
        platform::Object* box = platform::Instantiate(*letterBox, *letterBox->Parent());
        if (!box)
            continue;
        box->SetName("Box" + std::to_string(i + 1));
        box->layout().position = {first + static_cast<float>(i) * (width + padding),
                                  letterBox->layout().position.y};
        // A space gets a hidden box instead of none, which keeps the gap in the row and lets box i
        // stand for answer position i.
        box->SetActive(m_word[i] != ' ');
        m_boxes.push_back(box);
    }
    ShowTyped();
}

void TypingGame::OnAfterFrame() {
    // Backspace changes the typed sequence without an event of the checker's; follow it here.
    ShowTyped();
}

void TypingGame::ShowTyped() {
    if (!checker)
        return;
    const auto& typed = checker->valuesEntered;
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        // With "CAT" and only "C" typed, box 0 takes typedColor, box 1 nextColor and box 2
        // emptyColor. Once the word is complete no box is next.
        const bool filled = i < typed.size();
        if (auto* text = m_boxes[i]->GetComponentInChildren<platform::widgets::Text>(true))
            text->SetText(filled ? Upper(typed[i]) : "");
        if (auto* image = m_boxes[i]->GetComponent<platform::widgets::Image>())
            image->color = filled ? typedColor : i == typed.size() ? nextColor : emptyColor;
    }
}

void TypingGame::Wrong(const std::string& letter) {
    if (m_celebrating)
        return;
    if (wrongText) {
        std::string message = wrongMessage;
        // 8 is the length of "{letter}". Only its first occurrence is replaced, and a message
        // without it is shown unchanged.
        if (auto at = message.find("{letter}"); at != std::string::npos)
            message.replace(at, 8, Upper(letter));
        wrongText->SetText(message);
    }
    if (audio && !wrongClip.empty())
        audio->PlayOneShot(wrongClip);
}

void TypingGame::Won() {
    if (m_celebrating)
        return;
    // Holds until NextWord clears it; meanwhile further wins and wrong letters are ignored, so the
    // word is counted once and the done message stays.
    m_celebrating = true;
    ++m_wordsDone;
    ShowTyped();
    if (wrongText)
        wrongText->SetText(doneMessage);
    if (audio && !congratsClip.empty())
        audio->PlayOneShot(congratsClip);
    if (confetti)
        confetti->Play();
    Schedule("NextWord", nextWordDelay, [this] { NextWord(); });
}

void TypingGame::Register(platform::ComponentRegistry& registry) {
    registry.Register<TypingGame>("TypingGame")
        .Field("words", &TypingGame::words)
        .Field("picture", &TypingGame::picture)
        .Field("letterBox", &TypingGame::letterBox)
        .Field("padding", &TypingGame::padding)
        .Field("wrongText", &TypingGame::wrongText)
        .Field("wrongMessage", &TypingGame::wrongMessage)
        .Field("doneMessage", &TypingGame::doneMessage)
        .Field("typedColor", &TypingGame::typedColor)
        .Field("emptyColor", &TypingGame::emptyColor)
        .Field("nextColor", &TypingGame::nextColor)
        .Field("checker", &TypingGame::checker)
        .Field("audio", &TypingGame::audio)
        .Field("congratsClip", &TypingGame::congratsClip)
        .Field("wrongClip", &TypingGame::wrongClip)
        .Field("confetti", &TypingGame::confetti)
        .Field("nextWordDelay", &TypingGame::nextWordDelay, 0.0f, 60.0f)
        .Operation("NextWord", &TypingGame::NextWord)
        .Operation("PlayAudio", &TypingGame::PlayAudio);
}

}  // namespace Vantor::CodeLibrary

namespace platform {

// Reads one entry of the words list. "word" is required; "picture" and "promptClip" may be missing
// and then leave their fields as they were.
bool FieldCodec<Vantor::CodeLibrary::TypingWord>::Read(const nlohmann::json& value,
                                                       Vantor::CodeLibrary::TypingWord& out,
                                                       LoadContext& ctx) {
    if (!value.is_object() || !value.contains("word"))
        return ctx.Fail("a typing word is an object with \"word\", \"picture\" and \"promptClip\"");
    if (!FieldCodec<std::string>::Read(value["word"], out.word, ctx))
        return false;
    // An empty answer could never be won, because the checker drops every letter while its answer
    // is empty, and the game would stay on that word.
    if (out.word.empty())
        return ctx.Fail("a typing word must not be empty");
    if (value.contains("picture") && !FieldCodec<std::string>::Read(value["picture"], out.picture, ctx))
        return false;
    return !value.contains("promptClip") ||
           FieldCodec<std::string>::Read(value["promptClip"], out.promptClip, ctx);
}

}  // namespace platform
