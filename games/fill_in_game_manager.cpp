/*
 * Builds the letter boxes for a word, shows its name and picture, and pulses a box as a hint when
 * the player is stuck. For game index 3 some letters are printed on their boxes and the rest are
 * left blank, after which the target word shrinks to the missing letters alone. The hint keeps a
 * pointer to one of the boxes, so it has to be dropped before the boxes are destroyed.
 */
#include "games/fill_in_game_manager.h"

#include "app/constants.h"
#include "app/game_state_manager.h"
#include "common/utilities.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/widgets/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace English {

int GameManager::selectedLevel = 0;

// The box count comes from `word` but the blanks are drawn from `targetWord`, so for game index 3
// both must hold the same full word when this runs.
void GameManager::BuildWordBoxes(const std::string& word) {
    InitializeBoxes(correctBoxes, correctBox, static_cast<int>(word.size()), true);
}

void GameManager::InitializeBoxes(std::vector<Orvo::TextBox>& boxes, platform::Object* box, int boxCount,
                                  bool forCorrect) {
    boxes.clear();
    const bool fillIn = forCorrect && Constants::gameIndex == 3;
    // The blanks are chosen before the boxes are laid out, because the loop below reads
    // `blankWord` to tell given letters from missing ones.
    if (fillIn)
        AddFillInTheBlanks();
    if (!box)
        return;
    const auto row = Orvo::LayOutBoxRow(*box, boxCount, padding, object().transform().position.x);
    for (std::size_t i = 0; i < row.size(); ++i) {
        platform::Object* copy = row[i];
        if (fillIn) {
            platform::widgets::Text* given = nullptr;
            if (copy->Children().size() > 1)
                given = copy->Children()[1]->GetComponent<platform::widgets::Text>();
            // A position past the end of `blankWord` counts as blank, so an empty target word
            // gives only ordinary boxes.
            const bool blank = i >= blankWord.size() || blankWord[i] == '_';
            if (!blank) {
                if (given)
                    given->SetText(std::string(1, blankWord[i]));
                // A given letter is printed on the box itself, not shown as a laid tile.
                copy->Children().front()->SetActive(false);
                // Given boxes are kept out of `boxes`, so that those left match the missing
                // letters one to one; this list is what lets them be destroyed with the word.
                filledBoxes.push_back(copy);
                continue;
            }
            if (given)
                given->SetEnabled(false);
        }
        boxes.emplace_back(*copy, "");
    }
    // From here on `targetWord` holds only the letters to be laid: "plane" with positions 0 and 3
    // blank has `blankWord` "_la_e" and becomes "pn".
    if (fillIn)
        targetWord = GetTargetWord();
}

void GameManager::AddFillInTheBlanks() {
    blankIndexes.clear();
    blankWord.clear();
    const int length = static_cast<int>(targetWord.size());
    if (length == 0)
        return;
    auto& random = platform::Random::Shared();
    // Drawn from 1 to L - 2 inclusive; a word of three letters or fewer gets one blank.
    const int blanks = length - 2 < 1 ? 1 : random.Range(1, length - 1);
    // The position starts at 0, so the first letter is the first blank, and later blanks are
    // redrawn until they hit an unused position. The redraw ends because there are fewer blanks
    // than letters whenever more than one blank is wanted.
    for (int b = 0; b < blanks; ++b) {
        int position = 0;
        while (std::find(blankIndexes.begin(), blankIndexes.end(), position) != blankIndexes.end())
            position = random.Range(0, length);
        blankIndexes.push_back(position);
    }
    blankWord = targetWord;
    for (int position : blankIndexes) blankWord[static_cast<std::size_t>(position)] = '_';
}

std::string GameManager::GetTargetWord() const {
    std::string letters;
    for (std::size_t i = 0; i < blankWord.size() && i < targetWord.size(); ++i)
        if (blankWord[i] == '_')
            letters += targetWord[i];
    return letters;
}

// The hint goes first: it resets the scale of a box that is about to be destroyed, and a pointer
// left behind would be used by the next frame's pulse.
void GameManager::DestroyWordObjects() {
    DeActivateHints();
    DestroyBoxes(correctBoxes);
    for (platform::Object* filled : filledBoxes) runtime().Destroy(*filled);
    filledBoxes.clear();
    DestroyBoxes(incorrectBoxes);
}

void GameManager::ShowWord(const Orvo::WordLevel& level) {
    ShowName(level.wordObject ? level.wordObject->Name() : std::string());
    ShowImage(level.wordObject);
}

void GameManager::ShowName(const std::string& name) {
    if (!displayText)
        return;
    displayText->SetText(Constants::gameIndex == 1 ? name : "");
}

void GameManager::ShowImage(platform::Object* image) {
    if (!image)
        return;
    image->SetActive(true);
    if (Constants::gameIndex == 4)
        image->SetActive(false);
}

void GameManager::Complete() {
    DeActivateHints();
    if (auto* player = Player(); player && !congratsClip.empty())
        player->PlayOneShot(congratsClip);
    if (confetti)
        confetti->Play();
    // The flag is set at once, while the reset itself follows two seconds later.
    waitingToReset = true;
    Orvo::Utilities::DelayBeforeAction(*this, 2.0f, [this] { Reset(); });
}

// Two or more leftovers with letters still missing start the hint, and none stops it. A single
// leftover changes nothing, so a running hint goes on.
void GameManager::AfterReport(const Orvo::LetterMatch& match, int shownLeftovers) {
    if (shownLeftovers >= 2 && match.foundCount < static_cast<int>(targetWord.size()))
        ActivateFirstHint();
    else if (shownLeftovers == 0)
        DeActivateHints();
}

void GameManager::ActivateFirstHint() {
    platform::Object* first = nullptr;
    for (const Orvo::TextBox& box : correctBoxes) {
        if (box.Letter().empty()) {
            first = box.boxObject;
            break;
        }
    }
    // The same box keeps its pulse, since restarting it at each report would make the beat jump.
    // When no box is empty, `first` is null and the code below simply ends the hint.
    if (first == m_hintBox)
        return;
    DeActivateHints();
    m_hintBox = first;
    m_hintTime = 0.0f;
}

void GameManager::DeActivateHints() {
    if (m_hintBox)
        m_hintBox->transform().scale = {1.0f, 1.0f, 1.0f};
    m_hintBox = nullptr;
}

void GameManager::OnFrame() {
    if (!m_hintBox)
        return;
    m_hintTime += runtime().clock().FrameTime();
    // The beat rises from 0 to 1 and back, `hintRate` times a second, and starts at 0 so the box
    // grows from its normal size. With a rate of 1 and a pulse of 0.2, the scale is 1.2 after half
    // a second and 1 again after a full one.
    const float beat = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * hintRate * m_hintTime);
    const float scale = 1.0f + hintPulse * beat;
    m_hintBox->transform().scale = {scale, scale, 1.0f};
}

void GameManager::PressedBackButton() {
    if (menuSceneName.empty())
        return;
    // Without a game state manager the menu is loaded directly through the screen manager, and the
    // result of that load is ignored.
    if (auto* state = Orvo::GameStateManager::GetInstance()) {
        state->LoadScene(menuSceneName);
    } else {
        (void)runtime().screens().Load(menuSceneName);
    }
}

void GameManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<GameManager>("EnglishGameManager")
        .Inherits("WordGameManager")
        .Field("displayText", &GameManager::displayText)
        .Field("menuSceneName", &GameManager::menuSceneName)
        .Field("hintPulse", &GameManager::hintPulse, 0.0f, 1.0f)
        .Field("hintRate", &GameManager::hintRate, 0.0f, 10.0f)
        .Operation("PressedBackButton", &GameManager::PressedBackButton)
        .Operation("ActivateFirstHint", &GameManager::ActivateFirstHint)
        .Operation("DeActivateHints", &GameManager::DeActivateHints);
}

}  // namespace English
