#pragma once

#include "platform/component.h"
#include "recognition/template_recognizer.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {

// One number circle on screen. Making one labels the first text below `view` with the number and
// names the object "NumberCircle<number>".
struct NumberCircle {
    NumberCircle(int number, float scaleValue, platform::Object& view);
    int number = 0;
    float scaleValue = 0.0f;
    platform::Object* circleView = nullptr;
    // Set when its shrinking has started; it is never started twice.
    bool removing = false;
};

// The falling-numbers game: circles showing 1 to 20 appear at a steady rate, each weighing as much
// as its scale and easing the platform down between its anchors; laying tiles whose values add up
// to a number shrinks away every circle showing it (also circles that appear while the tiles stay).
// Positions are local positions in the parent of the platform and the anchors (layout pixels).
// Main thread only.
class NumberGameManager : public platform::Component {
  public:
    // Configured.
    platform::Object* supporter = nullptr;
    float maxWeight = 10.0f;
    // Anchors: the platform at zero weight and at maxWeight or more.
    platform::Object* maxPos = nullptr;
    platform::Object* minPos = nullptr;
    float speed = 2.0f;
    platform::Object* circlePrototype = nullptr;
    float spawnRate = 3.0f;
    float minScale = 0.6f;
    float maxScale = 1.2f;
    // Ends of the line on which new circles appear (in the prototype's parent).
    platform::Object* minSpawnPos = nullptr;
    platform::Object* maxSpawnPos = nullptr;
    platform::widgets::Text* displayText = nullptr;

    // Run-time state, readable by tests.
    std::string recognisedText;
    int currSum = 0;
    std::vector<std::unique_ptr<NumberCircle>> circles;
    double lastTime = 0.0;
    float currWeight = 0.0f;

    // Adds one recognised tile to the running sum.
    void OnRecogniseData(const Orvo::OpenCV::Template& tile);
    // Clears the running sum and its text.
    void OnClearRecognisedData();
    // The tile recognizer's report: the sum becomes the tiles of this report, in its order. A report
    // without the board in view clears it.
    void OnRecogniseTiles(const Orvo::OpenCV::TemplateList& templates);
    void GenerateNumberCircle();
    // Starts shrinking away every circle showing `num` that is not shrinking yet.
    void DestroyNumber(int num);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnAfterFrame() override;

  private:
    platform::Routine DestroyAnimation(NumberCircle* circle, float time);
};

}  // namespace Orvo
