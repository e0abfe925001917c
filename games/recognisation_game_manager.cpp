/*
 * Asks for one named tile at a time and judges what the recognizer reports. OnRecogniseData only
 * stores the latest report in `curr`, `numOfTiles` and `viewIsClear`; OnFrame turns that state
 * into prompts, marks and stars. A right tile sets `waitingToReset`, which halts the judging until
 * the delayed Reset clears it and picks a new target. ResetAnimation then swaps the label and
 * speaks the prompt.
 */
#include "games/recognisation_game_manager.h"

#include "app/game_state_manager.h"
#include "common/utilities.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/widgets/text.h"

namespace Orvo {

void RecognisationGameManager::OnStart() {
    if (auto* state = GameStateManager::GetInstance())
        state->UpdateCollectedStarsText();
    ShowMarks(false, false);
    if (targetText)
        targetText->SetText("");
    Reset(true);
}

platform::audio::AudioPlayer* RecognisationGameManager::Player() {
    // Looked up on first need and kept; while none is found, each call searches again.
    if (!audioPlayer)
        audioPlayer = object().GetComponent<platform::audio::AudioPlayer>();
    return audioPlayer;
}

void RecognisationGameManager::Reset(bool withAnimation) {
    waitingToReset = false;
    if (recognisationData.empty())
        return;
    auto& random = platform::Random::Shared();
    const int count = static_cast<int>(recognisationData.size());
    bool another = false;
    // `another` tells whether some entry differs from the current target. With A and B and target
    // A the draw repeats until B comes; with A alone it ends after one draw.
    for (const auto& entry : recognisationData) another = another || entry.name != target;
    std::string name;
    do {
        name = recognisationData[static_cast<std::size_t>(random.Range(0, count))].name;
        // A list of one name only cannot change; it is asked again rather than looping for ever.
    } while (another && name == target);
    if (withAnimation) {
        StopAllRoutines();
        StartRoutine(ResetAnimation(name));
    } else if (targetText) {
        targetText->SetText(name);
    }
    target = name;
}

// `name` is taken by value because the routine outlives the local string in Reset. The text
// changes between the two half-second fades, while the label is faded out, and the prompt is
// spoken once the new name is in view.
platform::Routine RecognisationGameManager::ResetAnimation(std::string name) {
    if (targetText)
        co_await Utilities::FadeInFadeOutUIElement(targetText->object(), false, 0.5f);
    if (targetText) {
        targetText->SetText(name);
        co_await Utilities::FadeInFadeOutUIElement(targetText->object(), true, 0.5f);
    }
    PlayAudio();
}

void RecognisationGameManager::PlayAudio() {
    auto* player = Player();
    if (!player)
        return;
    for (const auto& entry : recognisationData) {
        // The first entry with the target's name gives the clip, so a repeated name never uses its
        // later clips.
        if (entry.name == target) {
            player->SetClip(entry.promptClip);
            break;
        }
    }
    player->Play();
}

// A single entry can be a real tile, the shared view-not-clear template, told by its address, or
// null. That template counts as no tile in an unclear view; a null counts as one tile with an
// empty `curr`. Two or more entries leave `curr` empty, and OnFrame goes by their number.
void RecognisationGameManager::OnRecogniseData(const Orvo::OpenCV::TemplateList& templates) {
    viewIsClear = true;
    curr.clear();
    numOfTiles = static_cast<int>(templates.size());
    if (templates.size() == 1) {
        if (templates.front() == &Orvo::OpenCV::Template::ViewNotClearTemplate()) {
            numOfTiles = 0;
            viewIsClear = false;
        } else if (templates.front()) {
            curr = templates.front()->description;
        }
    }
}

void RecognisationGameManager::OnFrame() {
    if (waitingToReset)
        return;
    if (numOfTiles == 1) {
        SetPrompt("");
        if (curr == target) {
            GameStateManager::IncreaseCollectedStars(1);
            if (auto* state = GameStateManager::GetInstance())
                state->UpdateCollectedStarsText();
            if (auto* player = Player(); player && !congratsClip.empty())
                player->PlayOneShot(congratsClip);
            if (confetti)
                confetti->Play();
            ShowMarks(true, false);
            // The stored report stays until the next one comes, so without this flag the same tile
            // would earn a star on every frame of the two seconds.
            waitingToReset = true;
            Utilities::DelayBeforeAction(*this, 2.0f, [this] { Reset(true); });
        } else {
            ShowMarks(false, true);
        }
    } else if (viewIsClear) {
        ShowMarks(false, false);
        // Here the count is 0 or at least 2, as 1 was handled above.
        SetPrompt(numOfTiles == 0 ? defaultDisplayText : kOneTileText);
    } else {
        SetPrompt("");
        ShowMarks(false, false);
    }
}

void RecognisationGameManager::SetPrompt(const std::string& text) {
    if (displayText)
        displayText->SetText(text);
}

void RecognisationGameManager::ShowMarks(bool right, bool wrong) {
    if (rightIcon)
        rightIcon->SetActive(right);
    if (wrongIcon)
        wrongIcon->SetActive(wrong);
}

void RecognisationGameManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<RecognisationGameManager>("RecognisationGameManager")
        .Field("targetText", &RecognisationGameManager::targetText)
        .Field("displayText", &RecognisationGameManager::displayText)
        .Field("defaultDisplayText", &RecognisationGameManager::defaultDisplayText)
        .Field("congratsClip", &RecognisationGameManager::congratsClip)
        .Field("confetti", &RecognisationGameManager::confetti)
        .Field("rightIcon", &RecognisationGameManager::rightIcon)
        .Field("wrongIcon", &RecognisationGameManager::wrongIcon)
        .Field("audioPlayer", &RecognisationGameManager::audioPlayer)
        .Field("recognisationData", &RecognisationGameManager::recognisationData)
        .Operation("OnRecogniseData", &RecognisationGameManager::OnRecogniseData)
        .Operation("ResetWithAnimation", &RecognisationGameManager::ResetWithAnimation)
        .Operation("PlayAudio", &RecognisationGameManager::PlayAudio);
}

}  // namespace Orvo

namespace platform {

// The name is required, since it is what a tile's description is compared with; a missing clip
// leaves `promptClip` as it was.
bool FieldCodec<Orvo::RecognisationData>::Read(const nlohmann::json& value, Orvo::RecognisationData& out,
                                               LoadContext& ctx) {
    if (!value.is_object() || !value.contains("name"))
        return ctx.Fail("an entry to ask is an object with \"name\" and \"promptClip\"");
    if (!FieldCodec<std::string>::Read(value["name"], out.name, ctx))
        return false;
    return !value.contains("promptClip") ||
           FieldCodec<std::string>::Read(value["promptClip"], out.promptClip, ctx);
}

}  // namespace platform
