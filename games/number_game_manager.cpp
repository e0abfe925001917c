/*
 * Runs the falling-numbers game from OnAfterFrame: it eases the platform to the height its load
 * calls for, adds a circle when one is due, and then removes the circles that match the current
 * sum. Tile reports only rewrite currSum and recognisedText, and the next OnAfterFrame acts on
 * them. A circle's scaleValue enters currWeight when it appears and leaves it when its shrinking
 * starts. `circles` owns the NumberCircle records, while their views are destroyed through the
 * runtime.
 */
#include "games/number_game_manager.h"

#include "platform/object.h"
#include "platform/object_copy.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/reparent.h"
#include "platform/runtime.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvo {

namespace {
constexpr int kLowestNumber = 1;
constexpr int kHighestNumber = 20;
constexpr float kCloseEnough = 0.1f;
constexpr float kShrinkSeconds = 0.5f;

platform::Vec3 Lerp(const platform::Vec3& a, const platform::Vec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

float Distance(const platform::Vec3& a, const platform::Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// An anchor that is not set counts as the origin, so the callers need no null checks of their own.
platform::Vec3 PositionOf(const platform::Object* anchor) {
    return anchor ? anchor->transform().position : platform::Vec3{};
}
}  // namespace

NumberCircle::NumberCircle(int number, float scaleValue, platform::Object& view)
    : number(number), scaleValue(scaleValue), circleView(&view) {
    if (auto* label = view.GetComponentInChildren<platform::widgets::Text>(true))
        label->SetText(std::to_string(number));
    view.SetName("NumberCircle" + std::to_string(number));
}

void NumberGameManager::OnStart() {
    circles.clear();
    if (circlePrototype)
        circlePrototype->SetActive(false);
    if (supporter)
        supporter->transform().position = PositionOf(maxPos);
    // Minus infinity makes the elapsed time exceed any finite spawnRate, so the first circle is
    // due on the first OnAfterFrame.
    lastTime = -std::numeric_limits<double>::infinity();
}

void NumberGameManager::OnAfterFrame() {
    if (supporter && maxWeight > 0.0f) {
        // The blend is 1 with no load (maxPos) and 0 at full load (minPos); with maxWeight 10 and
        // currWeight 2.5 it is 0.75. The clamp keeps an overloaded platform at minPos.
        const float blend = std::clamp((maxWeight - currWeight) / maxWeight, 0.0f, 1.0f);
        const platform::Vec3 goal = Lerp(PositionOf(minPos), PositionOf(maxPos), blend);
        platform::Vec3& position = supporter->transform().position;
        // Each frame covers a share of the distance left: speed 2 and a frame of 0.02 s give 4
        // percent. The cap of 1 keeps a long frame from overshooting the goal.
        if (Distance(position, goal) > kCloseEnough)
            position = Lerp(position, goal, std::min(1.0f, runtime().clock().FrameTime() * speed));
    }
    const double now = runtime().clock().GameTime();
    if (now - lastTime > spawnRate) {
        // Set before the attempt, so a failed copy also waits a full spawnRate instead of being
        // retried, and logged, every frame.
        lastTime = now;
        GenerateNumberCircle();
    }
    // A sum of 0 stands for no tiles. Any other sum is matched again every frame, which is how
    // circles that appear while the tiles stay are caught too.
    if (currSum == 0) {
        if (displayText)
            displayText->SetText("");
    } else {
        if (displayText)
            displayText->SetText(recognisedText + " = " + std::to_string(currSum));
        DestroyNumber(currSum);
    }
}

void NumberGameManager::GenerateNumberCircle() {
    if (!circlePrototype || !circlePrototype->Parent()) {
        spdlog::error("NumberGameManager: no circle prototype to copy");
        return;
    }
    auto& random = platform::Random::Shared();
    const int number = random.Range(kLowestNumber, kHighestNumber + 1);
    platform::Object* copy = platform::Instantiate(*circlePrototype, *circlePrototype->Parent());
    if (!copy)
        return;
    // Scale grows evenly with the number: with the default limits 1 gets 0.6, 10 gets about 0.88
    // and 20 gets 1.2. The same value later serves as the circle's weight.
    const float scaleValue = minScale + (maxScale - minScale) * static_cast<float>(number - kLowestNumber) /
                                            (kHighestNumber - kLowestNumber);
    auto circle = std::make_unique<NumberCircle>(number, scaleValue, *copy);
    copy->SetActive(true);
    // Position and scale are set while the copy is still under the prototype's parent, because the
    // spawn anchors are given in that space. Moving it below this object comes afterwards and
    // keeps its place on screen.
    copy->transform().position =
        Lerp(PositionOf(minSpawnPos), PositionOf(maxSpawnPos), random.Range(0.0f, 1.0f));
    copy->transform().scale = {scaleValue, scaleValue, 1.0f};
    if (auto status = platform::SetParentKeepingWorld(*copy, object()); !status.ok())
        spdlog::error("NumberGameManager: {}", status.message());
    currWeight += scaleValue;
    circles.push_back(std::move(circle));
}

void NumberGameManager::DestroyNumber(int num) {
    for (auto& circle : circles) {
        if (circle->number == num && !circle->removing) {
            // The flag is set before the routine starts, since this method runs every frame while
            // the sum stands; without it the weight would be taken off repeatedly. The routine
            // waits at least once before it erases from `circles`, so starting it inside this loop
            // does not upset the iteration.
            circle->removing = true;
            StartRoutine(DestroyAnimation(circle.get(), kShrinkSeconds));
        }
    }
}

platform::Routine NumberGameManager::DestroyAnimation(NumberCircle* circle, float time) {
    // The weight goes at the start, so the platform begins to rise while the circle is still
    // shrinking.
    currWeight -= circle->scaleValue;
    platform::Object* view = circle->circleView;
    const platform::Vec3 start = view->transform().scale;
    // The view can be destroyed during a wait, so this token is checked before each use of it.
    auto alive = view->Lifetime();
    for (float t = 0.0f; t <= time; t += runtime().clock().FrameTime()) {
        if (alive.expired())
            break;
        // Falls from 1 towards 0: at t = 0.25 of 0.5 s the circle has half its starting size.
        const float left = 1.0f - t / time;
        view->transform().scale = {start.x * left, start.y * left, start.z};
        co_await platform::EndOfFrame();
    }
    // Looked up by address, because several circles can show the same number and positions in the
    // vector shift as others are erased. Erasing frees the record, so from here on only the local
    // `view` may be used, not `circle`.
    auto it =
        std::find_if(circles.begin(), circles.end(), [&](const auto& held) { return held.get() == circle; });
    if (it != circles.end())
        circles.erase(it);
    if (!alive.expired())
        runtime().Destroy(*view);
}

void NumberGameManager::OnRecogniseData(const Orvo::OpenCV::Template& tile) {
    if (!recognisedText.empty())
        recognisedText += " + ";
    recognisedText += tile.description;
    currSum += tile.value;
}

void NumberGameManager::OnClearRecognisedData() {
    currSum = 0;
    recognisedText.clear();
}

void NumberGameManager::OnRecogniseTiles(const Orvo::OpenCV::TemplateList& templates) {
    // Clearing first makes each report replace the last one instead of adding to it. If the list
    // holds only nulls or the not-clear marker, the sum stays 0.
    OnClearRecognisedData();
    for (const auto* tile : templates) {
        // The marker is one shared object, so it is told apart by its address and not by its
        // value.
        if (tile && tile != &Orvo::OpenCV::Template::ViewNotClearTemplate())
            OnRecogniseData(*tile);
    }
}

void NumberGameManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<NumberGameManager>("NumberGameManager")
        .Field("supporter", &NumberGameManager::supporter)
        .Field("maxWeight", &NumberGameManager::maxWeight, 0.001f, 1.0e6f)
        .Field("maxPos", &NumberGameManager::maxPos)
        .Field("minPos", &NumberGameManager::minPos)
        .Field("speed", &NumberGameManager::speed)
        .Field("circlePrototype", &NumberGameManager::circlePrototype)
        .Field("spawnRate", &NumberGameManager::spawnRate)
        .Field("minScale", &NumberGameManager::minScale)
        .Field("maxScale", &NumberGameManager::maxScale)
        .Field("minSpawnPos", &NumberGameManager::minSpawnPos)
        .Field("maxSpawnPos", &NumberGameManager::maxSpawnPos)
        .Field("displayText", &NumberGameManager::displayText)
        .Operation("OnRecogniseTiles", &NumberGameManager::OnRecogniseTiles)
        .Operation("OnClearRecognisedData", &NumberGameManager::OnClearRecognisedData)
        .Operation("GenerateNumberCircle", &NumberGameManager::GenerateNumberCircle)
        .Operation("DestroyNumber", &NumberGameManager::DestroyNumber);
}

}  // namespace Orvo
