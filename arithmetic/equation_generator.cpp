/*
 * Shows a sum as three texts and hides one of them. GenerateEquation draws the sum, copies it into
 * this component, writes all three terms and then puts "?" over one, keeping that term's value in
 * missingAnswer. The copies let ShowEquationValues reveal the hidden term later, until the next
 * GenerateEquation call replaces them.
 */
#include "arithmetic/equation_generator.h"

#include "arithmetic/answer_generator.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/widgets/text.h"

#include <string>

namespace {
void SetText(platform::widgets::Text* text, const std::string& value) {
    if (text)
        text->SetText(value);
}
}  // namespace

void EquationGenerator::OnCreate() {
    instance = this;
}

void EquationGenerator::OnDestroy() {
    // Leaves the pointer alone if another generator has taken it since.
    if (instance == this)
        instance = nullptr;
}

void EquationGenerator::OnStart() {
    if (equationContainer)
        equationContainer->SetActive(false);
}

void EquationGenerator::GenerateEquation(EquationType type) {
    SetText(headingText, "Find the value");
    if (equationContainer)
        equationContainer->SetActive(true);
    equationType = type;
    AnswerGenerator::GenerateAnswer();
    ans = AnswerGenerator::answer;
    x = AnswerGenerator::x;
    y = AnswerGenerator::y;
    // Has to run before the "?" is written, as it fills all three texts and would reveal the
    // hidden term again.
    ShowEquationValues();
    // Replaces RANDOM by a draw from 0 to 2, so equationType afterwards names the term that is
    // really hidden.
    if (equationType == EquationType::RANDOM)
        equationType = static_cast<EquationType>(platform::Random::Shared().Range(0, 3));
    switch (equationType) {
        case EquationType::x_MISSING:
            SetText(x_Text, "?");
            missingAnswer = x;
            break;
        case EquationType::y_MISSING:
            // With 3 + 4 = 7 the screen reads 3 + ? = 7 and missingAnswer is 4.
            SetText(y_Text, "?");
            missingAnswer = y;
            break;
        default:
            SetText(ans_Text, "?");
            missingAnswer = ans;
            break;
    }
}

void EquationGenerator::ShowEquationValues() {
    SetText(x_Text, std::to_string(x));
    SetText(y_Text, std::to_string(y));
    SetText(ans_Text, std::to_string(ans));
}

void EquationGenerator::Register(platform::ComponentRegistry& registry) {
    registry.Register<EquationGenerator>("EquationGenerator")
        .Field("headingText", &EquationGenerator::headingText)
        .Field("equationContainer", &EquationGenerator::equationContainer)
        .Field("x_Text", &EquationGenerator::x_Text)
        .Field("y_Text", &EquationGenerator::y_Text)
        .Field("ans_Text", &EquationGenerator::ans_Text)
        .Operation("ShowEquationValues", &EquationGenerator::ShowEquationValues);
}
