#pragma once

#include "platform/component.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace widgets {
class Image;
class Text;
}  // namespace widgets
}  // namespace platform

// The pictures to count or add of the arithmetic game: one group of `answer` identical pictures,
// or two groups of x and y. One per screen; `instance` is the screen's. Main thread only.
class CountGenerator : public platform::Component {
  public:
    enum class CountType { COUNT = 0, ADD_COUNT = 1 };

    static inline CountGenerator* instance = nullptr;

    // Configured.
    platform::Object* container = nullptr;
    platform::Object* countParent = nullptr;
    platform::Object* countAddParent = nullptr;
    std::vector<std::string> pictures;
    // At least 9 for counting and 8 in each group for adding.
    std::vector<platform::widgets::Image*> counts;
    std::vector<platform::widgets::Image*> countAdds_x;
    std::vector<platform::widgets::Image*> countAdds_y;
    platform::widgets::Text* headingText = nullptr;

    CountType countType = CountType::COUNT;

    // A new sum (AnswerGenerator) shown as pictures: "Count" and `answer` of them, or "Add" and x and
    // y of them in two groups. All pictures show one picture drawn from `pictures`.
    void ShowCount(CountType type);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

  private:
    void HideAll();
};
