/*
 * Runs the cycle of words in the spelling game. Reset picks a level and starts UpdateLevel, which
 * fades out, rebuilds the boxes and fades in; OnRecogniseData then matches reports until Complete
 * celebrates and schedules the next Reset. waitingToReset gates this loop: it is set on completion
 * and cleared in Initialize, and reports arriving in between are ignored. Derived games change
 * single steps through the virtual hooks, while the codec at the end reads one word from JSON.
 */
#include "games/word_game_manager.h"

#include "app/game_state_manager.h"
#include "common/utilities.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <cmath>

namespace Orvo {

int WordGameManager::selectedLevel = 0;

void SpellingLevels::Register(platform::ComponentRegistry& registry) {
    registry.Register<SpellingLevels>("SpellingLevels").Field("levels", &SpellingLevels::levels);
}

void WordGameManager::OnStart() {
    if (AwardsStars()) {
        if (auto* state = GameStateManager::GetInstance())
            state->UpdateCollectedStarsText();
    }
    // Must precede Reset, which returns at once while shuffledLevels is empty.
    ShuffleLevels();
    if (gameUI)
        gameUI->SetActive(false);
    if (star)
        star->SetActive(false);
    Reset();
}

void WordGameManager::ShuffleLevels() {
    shuffledLevels.clear();
    for (SpellingLevels* set : spellingLevelSets) {
        if (!set)
            continue;
        // Shuffles a copy, so the configured list keeps its order. Each set is shuffled by itself:
        // sets of 3 and 4 words fill places 0 to 2 and 3 to 6.
        std::vector<WordLevel> levels = set->levels;
        Utilities::ShuffleArray(levels);
        shuffledLevels.insert(shuffledLevels.end(), levels.begin(), levels.end());
    }
}

platform::audio::AudioPlayer* WordGameManager::Player() {
    // A player that was found is kept; as long as there is none, each call looks again.
    if (!audioPlayer)
        audioPlayer = object().GetComponent<platform::audio::AudioPlayer>();
    return audioPlayer;
}

void WordGameManager::Reset() {
    if (shuffledLevels.empty())
        return;
    int& asked = SelectedLevel();
    const auto count = static_cast<double>(shuffledLevels.size());
    // Wraps the running count into the list: with 5 words and 7 already asked, the index is 2.
    const auto k = static_cast<std::size_t>(std::fmod(static_cast<double>(asked), count));
    const WordLevel level = shuffledLevels[k];
    // Set before the fade-out, so a PlayAudio call during the fade already uses the new word's
    // clip.
    targetWordSound = level.promptClip;
    // The level is passed by value because the coroutine outlives this function's local.
    StartRoutine(UpdateLevel(level, 1.0f));
    ++asked;
}

platform::Routine WordGameManager::UpdateLevel(WordLevel level, float duration) {
    if (gameUI)
        co_await Utilities::FadeInFadeOutUIElement(*gameUI, false, duration * 0.5f);
    // InitializeBoxes clears the lists without destroying anything, so the old box objects have to
    // go first or they would stay in the scene.
    DestroyWordObjects();
    for (const WordLevel& entry : shuffledLevels)
        if (entry.wordObject)
            entry.wordObject->SetActive(false);
    if (level.wordObject)
        level.wordObject->SetActive(true);
    if (removeTilesHand)
        removeTilesHand->SetActive(false);
    if (star)
        star->SetActive(false);
    // Set before Initialize and ShowWord so that the hooks they reach see the new level through
    // CurrentLevel.
    m_current = level;
    Initialize(level.wordObject ? level.wordObject->Name() : std::string());
    ShowWord(level);
    if (gameUI)
        co_await Utilities::FadeInFadeOutUIElement(*gameUI, true, duration * 0.5f);
    PlayAudio();
}

void WordGameManager::DestroyBoxes(std::vector<TextBox>& boxes) {
    for (TextBox& box : boxes)
        if (box.boxObject)
            runtime().Destroy(*box.boxObject);
    boxes.clear();
}

void WordGameManager::DestroyWordObjects() {
    DestroyBoxes(correctBoxes);
    DestroyBoxes(incorrectBoxes);
}

void WordGameManager::ShowWord(const WordLevel& /*level*/) {}

void WordGameManager::Initialize(const std::string& word) {
    // Reports count again from here on, which includes the time of the fade-in.
    waitingToReset = false;
    targetWord = UpperCase(word);
    // The hook gets the word as the object spells it; only targetWord is upper-cased for matching.
    BuildWordBoxes(word);
    InitializeBoxes(incorrectBoxes, incorrectBox, maxWordLength);
    for (const TextBox& box : correctBoxes) box.ShowTile(false);
    for (const TextBox& box : incorrectBoxes) box.Show(false);
}

void WordGameManager::BuildWordBoxes(const std::string& word) {
    InitializeBoxes(correctBoxes, correctBox, static_cast<int>(word.size()));
}

void WordGameManager::InitializeBoxes(std::vector<TextBox>& boxes, platform::Object* box, int boxCount) {
    boxes.clear();
    // Without a template box the list stays empty, and the loops over it do nothing.
    if (!box)
        return;
    for (platform::Object* copy : LayOutBoxRow(*box, boxCount, padding, object().transform().position.x))
        boxes.emplace_back(*copy, "");
}

void WordGameManager::PlayAudio() {
    if (auto* player = Player()) {
        player->SetClip(targetWordSound);
        player->Play();
    }
}

void WordGameManager::OnRecogniseData(const Orvo::OpenCV::TemplateList& templates) {
    // A blocked view leaves the boxes as the last report set them, rather than emptying them.
    if (waitingToReset || IsViewNotClear(templates))
        return;
    const LetterMatch match = MatchLetters(targetWord, templates);
    // The two lists can differ in length, for example when no correctBox is configured.
    for (std::size_t i = 0; i < correctBoxes.size() && i < match.found.size(); ++i) {
        correctBoxes[i].ShowTile(!match.found[i].empty());
        // An empty string also wipes the letter of a tile that has left the view.
        correctBoxes[i].SetText(match.found[i]);
    }
    // A complete match has used every tile, so the code below finds no leftovers and hides the
    // wrong-letter row and the hand.
    if (match.complete)
        Complete();
    for (const TextBox& box : incorrectBoxes) box.Show(false);
    // With 6 boxes and leftovers X, Y, X goes into box 5 and Y into box 4. Leftovers beyond the
    // last free box are dropped and not counted in `shown`.
    int j = static_cast<int>(incorrectBoxes.size()) - 1;
    int shown = 0;
    for (const std::string& letter : match.leftovers) {
        if (j < 0)
            break;
        incorrectBoxes[static_cast<std::size_t>(j)].Show(true);
        incorrectBoxes[static_cast<std::size_t>(j)].SetText(letter);
        --j;
        ++shown;
    }
    if (removeTilesHand)
        removeTilesHand->SetActive(shown > 0);
    AfterReport(match, shown);
}

void WordGameManager::Complete() {
    GameStateManager::IncreaseCollectedStars(1);
    if (auto* state = GameStateManager::GetInstance())
        state->UpdateCollectedStarsText();
    if (auto* player = Player(); player && !congratsClip.empty())
        player->PlayOneShot(congratsClip);
    if (confetti)
        confetti->Play();
    if (star)
        star->SetActive(true);
    // Without this, every further report of the same tiles would award another star and schedule
    // another Reset.
    waitingToReset = true;
    Utilities::DelayBeforeAction(*this, 2.0f, [this] { Reset(); });
}

void WordGameManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<WordGameManager>("WordGameManager")
        .Field("gameUI", &WordGameManager::gameUI)
        .Field("removeTilesHand", &WordGameManager::removeTilesHand)
        .Field("correctBox", &WordGameManager::correctBox)
        .Field("incorrectBox", &WordGameManager::incorrectBox)
        .Field("maxWordLength", &WordGameManager::maxWordLength, 0, 32)
        .Field("padding", &WordGameManager::padding)
        .Field("congratsClip", &WordGameManager::congratsClip)
        .Field("confetti", &WordGameManager::confetti)
        .Field("spellingLevelSets", &WordGameManager::spellingLevelSets)
        .Field("audioPlayer", &WordGameManager::audioPlayer)
        .Field("star", &WordGameManager::star)
        .Operation("OnRecogniseData", &WordGameManager::OnRecogniseData)
        .Operation("Reset", &WordGameManager::Reset)
        .Operation("PlayAudio", &WordGameManager::PlayAudio);
}

}  // namespace Orvo

namespace platform {

bool FieldCodec<Orvo::WordLevel>::Read(const nlohmann::json& value, Orvo::WordLevel& out, LoadContext& ctx) {
    if (!value.is_object() || !value.contains("wordObject"))
        return ctx.Fail("a word level is an object with \"wordObject\" and \"promptClip\"");
    if (!FieldCodec<Object*>::Read(value["wordObject"], out.wordObject, ctx))
        return false;
    // The word itself is the object's name, so a level without an object has nothing to ask. The
    // clip may be left out.
    if (!out.wordObject)
        return ctx.Fail("a word level needs the object of its word");
    return !value.contains("promptClip") ||
           FieldCodec<std::string>::Read(value["promptClip"], out.promptClip, ctx);
}

}  // namespace platform
