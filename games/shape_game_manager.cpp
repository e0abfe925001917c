/*
 * Runs a game that asks for shapes from a shuffled list, one per turn. OnStart builds the
 * pictures, shuffles the list and fills the report window, then Reset starts UpdateUI, which picks
 * the shape and shows its picture. Recognizer reports pass through OnRecogniseData into
 * `currShape`, and OnFrame compares that with `targetShape`. A match sets `waitingToReset`, which
 * stops the judging until UpdateUI has set the next target.
 */
#include "games/shape_game_manager.h"

#include "app/game_state_manager.h"
#include "common/utilities.h"
#include "games/screen_audio.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

#include <cmath>

namespace Orvo {

int ShapeGameManager::selectedShape = 0;

namespace {
// Split in half by UpdateUI: 0.5 seconds to fade the panel out and 0.5 to fade it in.
constexpr float kTurnSeconds = 1.0f;
constexpr float kCelebrationSeconds = 2.0f;

void Show(platform::Object* object, bool shown) {
    if (object)
        object->SetActive(shown);
}
}  // namespace

void ShapeGameManager::OnStart() {
    if (auto* state = GameStateManager::GetInstance())
        state->UpdateCollectedStarsText();
    AddPictures();
    // Copied after AddPictures, because the copies need the pointers to the new pictures; the
    // turns work on this list, not on `shapes`.
    shuffledShapes = shapes;
    Utilities::ShuffleArray(shuffledShapes);
    m_audio = FindScreenAudio(object());
    // Filled with None, so the first shape needs a majority of the whole window before it counts.
    pastOutputs.assign(std::max(responseRate, 1), ShapeType::None);
    Reset();
}

void ShapeGameManager::AddPictures() {
    platform::Object* holder = pictureHolder ? pictureHolder : shapePanel;
    if (!holder)
        return;
    for (RecognizerShape& shape : shapes) {
        if (shape.picture.empty())
            continue;
        platform::Object& view =
            holder->AddChild(std::string(OpenCV::ShapeRecognizer::ShapeName(shape.type)));
        auto& layout = view.layout();
        layout.anchorMin = {0.0f, 0.0f};
        layout.anchorMax = {1.0f, 1.0f};
        layout.size = {0.0f, 0.0f};
        auto& image = view.AddComponent<platform::widgets::Image>();
        image.picture = shape.picture;
        image.preserveAspect = true;
        // Hidden until UpdateUI picks it. The record keeps a plain pointer, so the child has to
        // stay alive as long as the game uses it.
        view.SetActive(false);
        shape.matchingObjects.push_back(&view);
    }
}

void ShapeGameManager::Reset() {
    StopAllRoutines();
    StartRoutine(UpdateUI(kTurnSeconds));
}

platform::Routine ShapeGameManager::UpdateUI(float duration) {
    // No target yet means the first turn, with nothing to fade out.
    if (targetShape != ShapeType::None && shapePanel)
        co_await Utilities::FadeInFadeOutUIElement(*shapePanel, false, duration * 0.5f);
    if (shuffledShapes.empty()) {
        spdlog::error("ShapeGameManager: no shapes to ask for");
        co_return;
    }
    const int count = static_cast<int>(shuffledShapes.size());
    // Wraps the running count into the list: 7 turns before this one and 3 shapes give index 1.
    // The count outlives the screen, so a new visit goes on from it in a freshly shuffled list.
    const int k = static_cast<int>(std::fmod(static_cast<double>(selectedShape), static_cast<double>(count)));
    const RecognizerShape& target = shuffledShapes[k];
    targetShape = target.type;
    auto& random = platform::Random::Shared();
    for (RecognizerShape& shape : shuffledShapes) {
        if (shape.name.empty())
            shape.name = std::string(OpenCV::ShapeRecognizer::ShapeName(shape.type));
        // The pictures of each record are hidden first, which clears away the last turn's; then
        // one picture of the target shape is drawn at random.
        for (platform::Object* picture : shape.matchingObjects) Show(picture, false);
        if (shape.type == targetShape && !shape.matchingObjects.empty()) {
            const int pick = random.Range(0, static_cast<int>(shape.matchingObjects.size()));
            Show(shape.matchingObjects[pick], true);
        }
    }
    targetShapeSound = target.promptClip;
    // After a right answer judging resumes only here, once `targetShape` is new; any earlier, the
    // tile still lying there could match the old target again.
    waitingToReset = false;
    ++selectedShape;
    if (shapePanel)
        co_await Utilities::FadeInFadeOutUIElement(*shapePanel, true, duration * 0.5f);
    PlayAudio();
}

void ShapeGameManager::PlayAudio() {
    if (m_audio && !targetShapeSound.empty()) {
        m_audio->SetClip(targetShapeSound);
        m_audio->Play();
    }
}

void ShapeGameManager::OnRecogniseData(const Orvo::OpenCV::ShapeRecognizer::ShapeList& recognizedData) {
    // One report out and one in keeps the window at the length set in OnStart.
    if (!pastOutputs.empty())
        pastOutputs.pop_front();
    // No shape and several shapes at once both count as None.
    pastOutputs.push_back(recognizedData.size() == 1 ? recognizedData.front().first : ShapeType::None);
    const std::vector<ShapeType> window(pastOutputs.begin(), pastOutputs.end());
    const auto [mode, count] = Utilities::CalculateMode(window);
    // More than half is needed, by integer division: in a window of 30, 15 equal reports give None
    // and 16 give the shape; in a window of 5 it takes 3.
    currShape = count > static_cast<int>(window.size()) / 2 ? mode : ShapeType::None;
}

void ShapeGameManager::OnFrame() {
    if (waitingToReset)
        return;
    // None also covers a window without a majority, so the prompt shows while the reports settle.
    if (currShape == ShapeType::None) {
        if (displayText)
            displayText->SetText(placeShapeText);
        Show(rightIcon, false);
        Show(wrongIcon, false);
    } else if (currShape == targetShape) {
        GameStateManager::IncreaseCollectedStars(1);
        if (auto* state = GameStateManager::GetInstance())
            state->UpdateCollectedStarsText();
        if (m_audio && !congratsClip.empty())
            m_audio->PlayOneShot(congratsClip);
        if (confetti)
            confetti->Play();
        if (displayText)
            displayText->SetText("");
        Show(rightIcon, true);
        Show(wrongIcon, false);
        // `currShape` still matches on the following frames; the flag keeps one answer to one
        // star.
        waitingToReset = true;
        Utilities::DelayBeforeAction(*this, kCelebrationSeconds, [this] { Reset(); });
    } else {
        if (displayText)
            displayText->SetText("");
        Show(rightIcon, false);
        Show(wrongIcon, true);
    }
}

}  // namespace Orvo

namespace platform {

// A shape record as the content build writes it: {"type": "Circle", "name": "", "promptClip":
// "audio/...", "picture": "shapes/circle.png", "matchingObjects": ["Canvas/Panel/Circle"]}.
template <>
struct FieldCodec<Orvo::RecognizerShape> {
    static bool Read(const nlohmann::json& value, Orvo::RecognizerShape& out, LoadContext& ctx) {
        if (!value.is_object())
            return ctx.Fail("a shape record is an object");
        const std::string type = value.value("type", "");
        out.type = Orvo::OpenCV::ShapeRecognizer::ShapeFromName(type);
        // None stands for "no shape" in the game's state, so a record may not have it as its type.
        if (out.type == Orvo::ShapeType::None)
            return ctx.Fail("unknown shape type '" + type + "'");
        out.name = value.value("name", "");
        out.promptClip = value.value("promptClip", "");
        out.picture = value.value("picture", "");
        if (value.contains("matchingObjects"))
            return FieldCodec<std::vector<Object*>>::Read(value["matchingObjects"], out.matchingObjects, ctx);
        return true;
    }
};

}  // namespace platform

namespace Orvo {

// Stands below the codec, as C++ wants an explicit specialization declared before the first use
// that would instantiate it.
void ShapeGameManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<ShapeGameManager>("ShapeGameManager")
        .Field("responseRate", &ShapeGameManager::responseRate, 1, 10000)
        .Field("displayText", &ShapeGameManager::displayText)
        .Field("congratsClip", &ShapeGameManager::congratsClip)
        .Field("confetti", &ShapeGameManager::confetti)
        .Field("rightIcon", &ShapeGameManager::rightIcon)
        .Field("wrongIcon", &ShapeGameManager::wrongIcon)
        .Field("shapePanel", &ShapeGameManager::shapePanel)
        .Field("shapes", &ShapeGameManager::shapes)
        .Field("pictureHolder", &ShapeGameManager::pictureHolder)
        .Field("placeShapeText", &ShapeGameManager::placeShapeText)
        .Operation("OnRecogniseData", &ShapeGameManager::OnRecogniseData)
        .Operation("Reset", &ShapeGameManager::Reset)
        .Operation("PlayAudio", &ShapeGameManager::PlayAudio);
}

}  // namespace Orvo
