#pragma once

#include "platform/component.h"

namespace platform {
class ComponentRegistry;
class Object;
namespace widgets {
class Text;
}
}  // namespace platform

// The equation of the arithmetic game, x + y = ans, with one term shown as "?". One per screen;
// `instance` is the screen's. Main thread only.
class EquationGenerator : public platform::Component {
  public:
    enum class EquationType { x_MISSING = 0, y_MISSING = 1, ans_MISSING = 2, RANDOM = 3 };

    static inline EquationGenerator* instance = nullptr;

    // Configured.
    platform::widgets::Text* headingText = nullptr;
    platform::Object* equationContainer = nullptr;
    platform::widgets::Text* x_Text = nullptr;
    platform::widgets::Text* y_Text = nullptr;
    platform::widgets::Text* ans_Text = nullptr;

    EquationType equationType = EquationType::ans_MISSING;
    int x = 0;
    int y = 0;
    int ans = 0;
    // The value of the term shown as "?".
    int missingAnswer = 0;

    // A new sum (AnswerGenerator) shown as an equation with the term of `type` hidden; RANDOM picks
    // one of the three.
    void GenerateEquation(EquationType type);
    // Shows all three terms again (the hidden one revealed).
    void ShowEquationValues();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;
};
