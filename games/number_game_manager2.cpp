/*
 * Runs the target-number game: OnRecogniseData turns a tile report into a sum and a line of text,
 * and OnFrame shows them and compares the sum with targetSum. A match is rewarded and leads to
 * Reset, which draws the next target and has it faded in and spoken. The methods talk to each
 * other only through the public run-time fields, so a report takes effect on the next OnFrame.
 */
#include "games/number_game_manager2.h"

#include "app/game_state_manager.h"
#include "common/utilities.h"
#include "games/screen_audio.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/widgets/text.h"

#include <algorithm>

namespace Orvo {

namespace {
constexpr int kLowestTarget = 1;
constexpr int kHighestTarget = 24;
constexpr float kFadeSeconds = 0.5f;
}  // namespace

void NumberGameManager2::OnStart() {
    if (auto* state = GameStateManager::GetInstance())
        state->UpdateCollectedStarsText();
    m_audio = FindScreenAudio(object());
    // Reset has to come before PlayAudio, which speaks whatever targetSum holds, and m_audio has
    // to be found before both.
    Reset(false);
    PlayAudio();
}

void NumberGameManager2::Reset(bool withAnimation) {
    // Draws until the number differs from the current target. At the start targetSum is 0, outside
    // the range of 1 to 24, so the first draw is accepted.
    int number = targetSum;
    while (number == targetSum) number = platform::Random::Shared().Range(kLowestTarget, kHighestTarget + 1);
    if (withAnimation) {
        // Ends a fade that is still running, so that two routines never write to targetText at
        // once.
        StopAllRoutines();
        StartRoutine(ResetAnimation(number));
    } else if (targetText) {
        targetText->SetText(std::to_string(number));
    }
    // Takes effect at once, while the old number may still be fading. As the new target differs,
    // tiles left lying at a sum of 8 cannot win a second time for the same 8.
    targetSum = number;
}

platform::Routine NumberGameManager2::ResetAnimation(int num) {
    if (targetText) {
        co_await Utilities::FadeInFadeOutUIElement(targetText->object(), false, kFadeSeconds);
        // The text is swapped between the two fades, while the number is invisible; it is spoken
        // once the fade in has ended, about a second after the start.
        targetText->SetText(std::to_string(num));
        co_await Utilities::FadeInFadeOutUIElement(targetText->object(), true, kFadeSeconds);
    }
    PlayAudio();
}

void NumberGameManager2::PlayAudio() {
    // The target is used directly as an index, so a list of 24 clips covers only 0 to 23, and a
    // target of 24 is logged and not spoken.
    if (targetSum < 0 || targetSum >= static_cast<int>(numberSounds.size())) {
        spdlog::error("NumberGameManager2: no spoken number {}", targetSum);
        return;
    }
    if (m_audio) {
        m_audio->SetClip(numberSounds[targetSum]);
        m_audio->Play();
    }
}

void NumberGameManager2::OnRecogniseData(const Orvo::OpenCV::TemplateList& templates) {
    viewNotClear = false;
    currSum = 0;
    recognisedText.clear();
    // The handler works on its own copy: the recognizer's list stays as it delivered it.
    Orvo::OpenCV::TemplateList sorted;
    sorted.reserve(templates.size());
    for (const auto* tile : templates)
        if (tile)
            sorted.push_back(tile);
    // Sorting by value makes the line independent of the order of detection: tiles 5 and 3 read "3
    // + 5". Nulls were dropped above because the comparison reads through the pointers.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->value < b->value; });
    numOfTiles = static_cast<int>(sorted.size());
    for (const auto* tile : sorted) {
        if (tile == &Orvo::OpenCV::Template::ViewNotClearTemplate()) {
            numOfTiles = 0;
            viewNotClear = true;
            break;
        }
        if (!recognisedText.empty())
            recognisedText += " + ";
        recognisedText += tile->description;
        currSum += tile->value;
    }
}

void NumberGameManager2::OnFrame() {
    if (currSum != 0) {
        if (displayText)
            displayText->SetText(recognisedText);
        // For a single tile the total would only repeat the tile, so it is left blank; 3 and 5
        // show 8.
        if (currSumText)
            currSumText->SetText(numOfTiles == 1 ? std::string() : std::to_string(currSum));
        if (currSum == targetSum) {
            // A static call, so the star is counted even when there is no instance whose text
            // could be updated.
            GameStateManager::IncreaseCollectedStars(1);
            if (auto* state = GameStateManager::GetInstance())
                state->UpdateCollectedStarsText();
            if (m_audio && !congratsClip.empty())
                m_audio->PlayOneShot(congratsClip);
            if (confetti)
                confetti->Play();
            Reset(true);
        }
    } else if (!viewNotClear) {
        if (displayText)
            displayText->SetText("");
        if (currSumText)
            currSumText->SetText("");
    }
}

void NumberGameManager2::Register(platform::ComponentRegistry& registry) {
    registry.Register<NumberGameManager2>("NumberGameManager2")
        .Field("targetText", &NumberGameManager2::targetText)
        .Field("displayText", &NumberGameManager2::displayText)
        .Field("currSumText", &NumberGameManager2::currSumText)
        .Field("congratsClip", &NumberGameManager2::congratsClip)
        .Field("confetti", &NumberGameManager2::confetti)
        .Field("numberSounds", &NumberGameManager2::numberSounds)
        .Operation("OnRecogniseData", &NumberGameManager2::OnRecogniseData)
        .Operation("ResetWithAnimation", &NumberGameManager2::ResetWithAnimation)
        .Operation("PlayAudio", &NumberGameManager2::PlayAudio);
}

}  // namespace Orvo
