#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
}

// The kit's namespace keeps the name it is known by, outside the house naming.
namespace Vantor::CodeLibrary {  // NOLINT(readability-identifier-naming)

// Checks typed letters one by one against an expected answer (ASCII text) and says which were
// right, which wrong, and whether the whole answer was won or lost once it is as long as the
// answer. Listens to KeyboardInput's letter and backspace events while it is active. Main thread
// only; its events are raised inside the call that handles the letter.
class StringChecker : public platform::Component {
  public:
    // Configured.
    // Spaces of the answer are filled in as soon as the letter before them is typed.
    bool autoTypeSpaces = false;
    // Wrong letters take their position too (the round is then lost); otherwise the same position
    // is asked again.
    bool addWrongInput = false;
    // Letters are compared without case when set, exactly when clear.
    bool ignoreCase = true;
    // The answer a checker starts with when nothing else started one (a short test sentence).
    std::string sampleSentence = "the red hen";

    // Run time.
    std::string answer;
    // The typed sequence, one entry per answer position (a letter, or " " for an automatic space).
    std::vector<std::string> valuesEntered;

    static platform::Event<std::string> CorrectValueEntered;
    static platform::Event<std::string> IncorrectValueEntered;
    static platform::Event<> RoundLost;
    static platform::Event<> RoundWon;

    // Starts a new round: clears the typed sequence, takes `answer` and lets the keyboard be read.
    void StartTyping(const std::string& newAnswer);
    // One typed letter.
    void OnInputRecieved(char16_t input);
    // Backspace: removes the last typed letter (and the automatic spaces after it), so the child
    // can correct a letter; nothing once the round is over or before anything was typed.
    void OnPressBackSpace(char16_t input);
    // Appends the answer's space at the next position when `autoTypeSpaces` is set.
    void AddSpace();
    // Compares the typed sequence with the answer and raises RoundWon or RoundLost.
    void CheckResult();

    // True once the typed sequence is as long as the answer.
    bool RoundOver() const { return !answer.empty() && valuesEntered.size() >= answer.size(); }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;

  private:
    bool Same(const std::string& a, const std::string& b) const;

    platform::Connection m_letters;
    platform::Connection m_backspaces;
};

}  // namespace Vantor::CodeLibrary
