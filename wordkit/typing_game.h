#pragma once

#include "platform/component.h"
#include "platform/registry.h"

#include <string>
#include <vector>

namespace platform {
class Object;
namespace audio {
class AudioPlayer;
}
namespace animation {
class ParticleEffect;
}
namespace widgets {
class Image;
class Text;
}  // namespace widgets
}  // namespace platform

// The kit's namespace keeps the name it is known by, outside the house naming.
namespace Vantor::CodeLibrary {  // NOLINT(readability-identifier-naming)

class StringChecker;

// One word of the typing screen: its spelling, its picture and its spoken word.
struct TypingWord {
    std::string word;
    std::string picture;
    std::string promptClip;
};

// The typing screen: shows a word's picture and speaks the word; the child types it on the
// keyboard. Each right letter appears in its box, a wrong letter shows in red under the boxes
// (backspace takes the last letter back), and the finished word is celebrated with confetti and
// the congratulation sound before the next word comes, `nextWordDelay` seconds later. The words
// come in a random order, all of them before any comes again. The checking is the StringChecker's.
// Main thread only.
class TypingGame : public platform::Component {
  public:
    // Configured.
    std::vector<TypingWord> words;
    platform::widgets::Image* picture = nullptr;
    // Template letter box: a shown copy per letter of the word, in a centred row under the
    // template's parent; its first Text widget (on it or below it) shows the letter.
    platform::Object* letterBox = nullptr;
    float padding = 24.0f;
    platform::widgets::Text* wrongText = nullptr;
    // "{letter}" is replaced by the wrong letter.
    std::string wrongMessage = "{letter} is not right. Try again!";
    std::string doneMessage = "Well done!";
    platform::Color typedColor{0.21f, 0.76f, 0.42f, 1.0f};
    platform::Color emptyColor{1.0f, 1.0f, 1.0f, 1.0f};
    platform::Color nextColor{1.0f, 0.92f, 0.6f, 1.0f};
    StringChecker* checker = nullptr;
    platform::audio::AudioPlayer* audio = nullptr;
    std::string congratsClip;
    std::string wrongClip;
    platform::animation::ParticleEffect* confetti = nullptr;
    float nextWordDelay = 2.0f;

    // Starts the next word (shown, spoken and handed to the checker).
    void NextWord();
    // Speaks the word again (a replay button).
    void PlayAudio();
    // The word being typed; empty before the first.
    const std::string& CurrentWord() const { return m_word; }
    // The letter boxes of the current word, left to right.
    const std::vector<platform::Object*>& Boxes() const { return m_boxes; }
    int WordsDone() const { return m_wordsDone; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnAfterFrame() override;

  private:
    void BuildBoxes();
    void ShowTyped();
    void Won();
    void Wrong(const std::string& letter);

    std::vector<std::size_t> m_order;
    std::size_t m_next = 0;
    std::string m_word;
    std::vector<platform::Object*> m_boxes;
    int m_wordsDone = 0;
    bool m_celebrating = false;
};

}  // namespace Vantor::CodeLibrary

namespace platform {
template <>
struct FieldCodec<Vantor::CodeLibrary::TypingWord> {
    // {"word": "CAT", "picture": "pictures/cat-face.png", "promptClip": "audio/prompts/cat.wav"}
    static bool Read(const nlohmann::json& value, Vantor::CodeLibrary::TypingWord& out, LoadContext& ctx);
};
}  // namespace platform
