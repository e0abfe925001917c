/*
 * Keeps the typed sequence aligned with the answer, so the number of entries is also the index of
 * the next expected character. StartTyping opens a round, each letter event is compared at that
 * index, and reaching the answer's length leads to CheckResult. Only letter and backspace events
 * are connected, so a space typed on the keyboard never arrives here.
 */
#include "wordkit/string_checker.h"

#include "platform/registry.h"
#include "wordkit/keyboard_input.h"
#include "wordkit/string_utilities.h"

#include <spdlog/spdlog.h>

namespace Vantor::CodeLibrary {

platform::Event<std::string> StringChecker::CorrectValueEntered;
platform::Event<std::string> StringChecker::IncorrectValueEntered;
platform::Event<> StringChecker::RoundLost;
platform::Event<> StringChecker::RoundWon;

void StringChecker::OnEnable() {
    m_letters = KeyboardInput::AlphabetEntered.Connect([this](char16_t c) { OnInputRecieved(c); });
    m_backspaces = KeyboardInput::BackspaceEntered.Connect([this](char16_t c) { OnPressBackSpace(c); });
}

void StringChecker::OnDisable() {
    m_letters.Disconnect();
    m_backspaces.Disconnect();
}

void StringChecker::OnStart() {
    // A round begun through StartTyping before this call keeps its answer.
    if (answer.empty())
        StartTyping(sampleSentence);
}

void StringChecker::StartTyping(const std::string& newAnswer) {
    valuesEntered.clear();
    answer = newAnswer;
    KeyboardInput::canInput = true;
}

bool StringChecker::Same(const std::string& a, const std::string& b) const {
    return ignoreCase ? ToLower(a) == ToLower(b) : a == b;
}

void StringChecker::OnInputRecieved(char16_t input) {
    const std::string typed = ToUtf8(input);
    if (autoTypeSpaces && typed == " ")
        return;
    // Drops letters after the end of a round, and also while the answer is empty (0 >= 0).
    if (valuesEntered.size() >= answer.size())
        return;
    const std::size_t position = valuesEntered.size();
    if (Same(typed, answer.substr(position, 1))) {
        valuesEntered.push_back(typed);
        AddSpace();
        spdlog::info("Correct");
        // Raised after the letter and any automatic space are stored, so listeners see the updated
        // sequence, and before CheckResult, so the last letter's event precedes RoundWon or
        // RoundLost.
        CorrectValueEntered.Invoke(typed);
    } else {
        if (addWrongInput) {
            valuesEntered.push_back(typed);
            AddSpace();
        }
        spdlog::info("InCorrect");
        IncorrectValueEntered.Invoke(typed);
    }
    // A rejected letter that was not stored leaves the length short, so the round stays open at
    // the same position.
    if (valuesEntered.size() == answer.size()) {
        CheckResult();
    } else {
        KeyboardInput::canInput = true;
    }
}

void StringChecker::OnPressBackSpace(char16_t /*input*/) {
    if (RoundOver())
        return;
    while (!valuesEntered.empty() && autoTypeSpaces && valuesEntered.back() == " ") valuesEntered.pop_back();
    // With "to go" and automatic spaces, typing "TO" stores "T", "O", " ". One backspace drops the
    // space above and then "O" here, leaving "T".
    if (!valuesEntered.empty())
        valuesEntered.pop_back();
}

void StringChecker::AddSpace() {
    if (!autoTypeSpaces)
        return;
    const std::size_t next = valuesEntered.size();
    if (next < answer.size() && answer[next] == ' ')
        valuesEntered.emplace_back(" ");
}

void StringChecker::CheckResult() {
    if (Same(CombineString::Combine(valuesEntered), answer)) {
        spdlog::info("Won");
        RoundWon.Invoke();
    } else {
        spdlog::info("Lost");
        RoundLost.Invoke();
    }
}

void StringChecker::Register(platform::ComponentRegistry& registry) {
    registry.Register<StringChecker>("StringChecker")
        .Field("autoTypeSpaces", &StringChecker::autoTypeSpaces)
        .Field("addWrongInput", &StringChecker::addWrongInput)
        .Field("ignoreCase", &StringChecker::ignoreCase)
        .Field("sampleSentence", &StringChecker::sampleSentence)
        .Operation("StartTyping", &StringChecker::StartTyping);
}

}  // namespace Vantor::CodeLibrary
