#pragma once

#include "platform/component.h"
#include "recognition/shape_recognizer.h"

#include <deque>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace animation {
class ParticleEffect;
}
namespace audio {
class AudioPlayer;
}
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {

using ShapeType = Orvo::OpenCV::ShapeRecognizer::ShapeType;

// One shape that a shape screen asks for. An empty `name` becomes the shape's own name ("Triangle")
// when a turn starts. `picture` (content) adds a picture of the shape to `matchingObjects` when the
// screen starts, shown in the manager's picture holder.
struct RecognizerShape {
    ShapeType type = ShapeType::None;
    std::string name;
    std::string promptClip;
    std::vector<platform::Object*> matchingObjects;
    std::string picture;
};

// The shape game: it asks for one shape at a time (a picture and its spoken name), smooths the
// shape recognizer's reports over the last `responseRate` of them, shows a wrong mark while another
// shape fills more than half of them, and when the asked shape does, adds a star, celebrates and
// two seconds later moves on to the next shape of a shuffled list. Main thread only.
class ShapeGameManager : public platform::Component {
  public:
    // Turns started since the app was launched, over every visit of either shape screen.
    static int selectedShape;

    // Configured.
    int responseRate = 30;
    platform::widgets::Text* displayText = nullptr;
    std::string congratsClip;
    platform::animation::ParticleEffect* confetti = nullptr;
    platform::Object* rightIcon = nullptr;
    platform::Object* wrongIcon = nullptr;
    platform::Object* shapePanel = nullptr;
    std::vector<RecognizerShape> shapes;
    // Where the pictures named by the records' `picture` go (the panel when not set).
    platform::Object* pictureHolder = nullptr;
    std::string placeShapeText = "Place a shape tile";

    // Run-time state, readable by tests.
    ShapeType targetShape = ShapeType::None;
    ShapeType currShape = ShapeType::None;
    std::deque<ShapeType> pastOutputs;
    std::string targetShapeSound;
    bool waitingToReset = false;
    std::vector<RecognizerShape> shuffledShapes;

    // The shape recognizer's report of one analysed frame.
    void OnRecogniseData(const Orvo::OpenCV::ShapeRecognizer::ShapeList& recognizedData);
    // Stops this component's routines and starts the next turn.
    void Reset();
    void PlayAudio();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;

  private:
    platform::Routine UpdateUI(float duration);
    void AddPictures();

    platform::audio::AudioPlayer* m_audio = nullptr;
};

}  // namespace Orvo
