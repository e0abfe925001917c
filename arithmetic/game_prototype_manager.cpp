/*
 * Runs the question loop: QuestionRoutine sets up a question and stores the expected number as
 * text in `target`, OnRecogniseData stores what lies on the table in `curr` and `numOfTiles`, and
 * OnFrame compares the two every frame. A match gives the reward, sets waitingToReset and
 * schedules the next QuestionRoutine, which clears the flag again. In mode 4 the same loop also
 * owns the round's balloon pointers, and a missed answer balloon leaves for the menu through
 * BalloonMissed.
 */
#include "arithmetic/game_prototype_manager.h"

#include "app/constants.h"
#include "app/game_state_manager.h"
#include "arithmetic/answer_generator.h"
#include "arithmetic/balloon.h"
#include "arithmetic/count_generator.h"
#include "arithmetic/equation_generator.h"
#include "common/utilities.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_player.h"
#include "platform/object.h"
#include "platform/object_copy.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace Vantor {

namespace {
constexpr float kQuestionDelay = 0.2f;
// Added to kQuestionDelay, this puts the next question 2.2 seconds after a right answer.
constexpr float kNextQuestionDelay = 2.0f;

void Show(platform::Object* object, bool shown) {
    if (object)
        object->SetActive(shown);
}

void SetText(platform::widgets::Text* text, const std::string& value) {
    if (text)
        text->SetText(value);
}
}  // namespace

void GamePrototypeManager::OnEnable() {
    // BalloonMissed is static and the handler captures `this`, so the connection must not outlive
    // the component; OnDisable ends it.
    m_missed = Balloon::BalloonMissed.Connect([this](Balloon* balloon) { OnBalloonMissed(balloon); });
}

void GamePrototypeManager::OnDisable() {
    m_missed.Disconnect();
}

void GamePrototypeManager::OnStart() {
    Show(rightIcon, false);
    Show(wrongIcon, false);
    m_audio = object().GetComponent<platform::audio::AudioPlayer>();
    // Falls back to a player found anywhere in the runtime. There may be none, so OnFrame checks
    // the pointer before playing.
    if (!m_audio)
        m_audio = runtime().FindComponent<platform::audio::AudioPlayer>();
    SetText(targetText, "");
    // The template serves only as the source of copies; CreateBalloons switches each copy on.
    if (balloonTemplate)
        balloonTemplate->object().SetActive(false);
    StartRoutine(QuestionRoutine());
}

platform::Routine GamePrototypeManager::QuestionRoutine() {
    // The generators hide their containers in OnStart. The wait gives them time to do so before a
    // question is shown, which would otherwise be blanked again.
    co_await platform::Seconds(kQuestionDelay);
    m_noGame = false;
    switch (Constants::gameIndex) {
        case 1:
            if (CountGenerator::instance)
                CountGenerator::instance->ShowCount(CountGenerator::CountType::COUNT);
            target = std::to_string(AnswerGenerator::answer);
            break;
        case 2:
            if (CountGenerator::instance)
                CountGenerator::instance->ShowCount(CountGenerator::CountType::ADD_COUNT);
            target = std::to_string(AnswerGenerator::answer);
            break;
        case 3:
            if (EquationGenerator::instance) {
                EquationGenerator::instance->GenerateEquation(EquationGenerator::EquationType::RANDOM);
                // The expected tile is the hidden term, not the sum: for 3 + ? = 7 the target is
                // "4".
                target = std::to_string(EquationGenerator::instance->missingAnswer);
            }
            break;
        case 4:
            if (EquationGenerator::instance)
                EquationGenerator::instance->GenerateEquation(EquationGenerator::EquationType::ans_MISSING);
            target = std::to_string(AnswerGenerator::answer);
            // CreateOptions reads the sum drawn just above, and CreateBalloons needs the finished
            // options, so the order of these calls matters.
            CreateOptions();
            CreateBalloons();
            break;
        default:
            // No game was chosen: say so instead of marking every tile wrong, and go back.
            m_noGame = true;
            Show(rightIcon, false);
            Show(wrongIcon, false);
            SetText(displayText, noGameText);
            Orvo::Utilities::DelayBeforeAction(*this, noGameSeconds, [this] { LoadMenu(); });
            break;
    }
    // Cleared here and not when the 2-second delay ends: in the 0.2 seconds between, the tile
    // still on the table would match the old target and win a second star.
    waitingToReset = false;
}

// Fisher-Yates shuffle: each place i swaps with a random place from i to the last. The upper bound
// of Range is exclusive, so `count` itself is never an index.
void GamePrototypeManager::ShuffleOptions() {
    auto& random = platform::Random::Shared();
    const int count = static_cast<int>(options.size());
    for (int i = 0; i < count; ++i) std::swap(options[i], options[random.Range(i, count)]);
}

// Fills `options` with the answer and distinct wrong digits. For the answer 7 and totalOptions 4,
// the candidates are 0 to 6, 8 and 9, and three of them are drawn.
void GamePrototypeManager::CreateOptions() {
    options.clear();
    std::vector<int> candidates;
    for (int number = 0; number <= 9; ++number)
        if (number != AnswerGenerator::answer)
            candidates.push_back(number);
    options.push_back(AnswerGenerator::answer);
    auto& random = platform::Random::Shared();
    for (int i = 0; i < totalOptions - 1 && !candidates.empty(); ++i) {
        const int pick = random.Range(0, static_cast<int>(candidates.size()));
        options.push_back(candidates[pick]);
        // Taking the drawn number out keeps two balloons from showing the same one.
        candidates.erase(candidates.begin() + pick);
    }
    ShuffleOptions();
}

// Makes one balloon per option and sorts the copies into selectedBalloon, the answer's, and
// otherBalloons. Without a template the round has no balloons but can still be answered with a
// tile.
void GamePrototypeManager::CreateBalloons() {
    otherBalloons.clear();
    selectedBalloon = nullptr;
    ShuffleOptions();
    if (!balloonTemplate) {
        spdlog::error("GamePrototypeManager: no balloon template");
        return;
    }
    auto& random = platform::Random::Shared();
    for (std::size_t i = 0; i < options.size(); ++i) {
        platform::Object* copy = platform::Instantiate(balloonTemplate->object(), object());
        Balloon* balloon = copy ? copy->GetComponent<Balloon>() : nullptr;
        if (!balloon)
            continue;
        copy->SetActive(true);
        // Options beyond the configured positions start at a default Vec3.
        const platform::Vec3 start =
            i < balloonPositionHolders.size() ? balloonPositionHolders[i] : platform::Vec3{};
        // Despite their names, the two speed fields give the rise time in seconds: 8 is quicker
        // than 12.
        balloon->SetBalloon(start, options[i], random.Range(balloonMinSpeed, balloonMaxSpeed),
                            balloonMaxHeight);
        // The flag is true by default. Left so, a wrong balloon reaching its height would send the
        // player back to the menu.
        balloon->canNotifyMiss = false;
        if (options[i] == AnswerGenerator::answer) {
            selectedBalloon = balloon;
            balloon->canNotifyMiss = true;
        } else {
            otherBalloons.push_back(balloon);
        }
    }
}

void GamePrototypeManager::OnRecogniseData(const Orvo::OpenCV::TemplateList& templates) {
    viewIsClear = true;
    // Every report starts from an empty number, so a tile that was taken away cannot answer a
    // later frame.
    curr.clear();
    numOfTiles = static_cast<int>(templates.size());
    if (templates.size() == 1) {
        // An unclear view arrives as a list holding one special template, recognized by its
        // address. It must not count as a tile, or OnFrame would show the wrong mark.
        if (templates.front() == &Orvo::OpenCV::Template::ViewNotClearTemplate()) {
            numOfTiles = 0;
            viewIsClear = false;
        } else if (templates.front()) {
            curr = templates.front()->description;
        }
    }
}

// Updates the marks and the hint from the latest report. One tile is judged, a clear view with
// none or several gets a hint, and an unclear view blanks both hint and marks. While the next
// question is awaited or no mode is chosen, nothing is touched.
void GamePrototypeManager::OnFrame() {
    if (waitingToReset || m_noGame)
        return;
    if (numOfTiles == 1) {
        SetText(displayText, "");
        // Without the check for an empty target, an unread tile would match before the first
        // question, as both strings are empty.
        if (!target.empty() && target == curr) {
            Orvo::GameStateManager::IncreaseCollectedStars(1);
            if (m_audio && !congratsClip.empty())
                m_audio->PlayOneShot(congratsClip);
            if (confetti)
                confetti->Play();
            Show(rightIcon, true);
            Show(wrongIcon, false);
            // The tile stays on the table for many frames; this flag limits the reward to one star
            // per question.
            waitingToReset = true;
            if ((Constants::gameIndex == 3 || Constants::gameIndex == 4) && EquationGenerator::instance)
                EquationGenerator::instance->ShowEquationValues();
            if (Constants::gameIndex == 4) {
                // Null when no balloon was made for the answer, for example without a template.
                if (selectedBalloon) {
                    selectedBalloon->Burst();
                    for (Balloon* other : otherBalloons) other->FloatFast();
                }
                // The balloons remove themselves later, so the pointers are dropped now, before
                // they can dangle.
                selectedBalloon = nullptr;
                otherBalloons.clear();
            }
            Orvo::Utilities::DelayBeforeAction(*this, kNextQuestionDelay, [this] {
                Show(rightIcon, false);
                StartRoutine(QuestionRoutine());
            });
            return;
        }
        Show(rightIcon, false);
        Show(wrongIcon, true);
    } else if (viewIsClear) {
        Show(rightIcon, false);
        Show(wrongIcon, false);
        SetText(displayText, numOfTiles == 0 ? defaultDisplayText : "Place only one tile at a time");
    } else {
        SetText(displayText, "");
        Show(rightIcon, false);
        Show(wrongIcon, false);
    }
}

// Needs no look at the balloon, since CreateBalloons leaves the miss notice on for the answer's
// balloon alone.
void GamePrototypeManager::OnBalloonMissed(Balloon*) {
    spdlog::error("balloon missed");
    LoadMenu();
}

// Goes through the GameStateManager if there is one, otherwise straight to the screen manager,
// where a failed load is logged and the current screen stays in use.
void GamePrototypeManager::LoadMenu() {
    if (auto* state = Orvo::GameStateManager::GetInstance()) {
        state->LoadScene(menuSceneName);
    } else if (auto status = runtime().screens().Load(menuSceneName); !status.ok()) {
        spdlog::error("GamePrototypeManager: {}", status.message());
    }
}

void GamePrototypeManager::PressedBackButton() {
    LoadMenu();
}

void GamePrototypeManager::SimulateAnswer() {
    numOfTiles = 1;
    curr = std::to_string(AnswerGenerator::answer);
}

void GamePrototypeManager::ResetGame() {
    StartRoutine(QuestionRoutine());
}

void GamePrototypeManager::Register(platform::ComponentRegistry& registry) {
    // The bounds 1 and 10 given with totalOptions fit CreateOptions: the answer plus at most the
    // nine other digits.
    registry.Register<GamePrototypeManager>("GamePrototypeManager")
        .Field("targetText", &GamePrototypeManager::targetText)
        .Field("displayText", &GamePrototypeManager::displayText)
        .Field("defaultDisplayText", &GamePrototypeManager::defaultDisplayText)
        .Field("congratsClip", &GamePrototypeManager::congratsClip)
        .Field("confetti", &GamePrototypeManager::confetti)
        .Field("rightIcon", &GamePrototypeManager::rightIcon)
        .Field("wrongIcon", &GamePrototypeManager::wrongIcon)
        .Field("menuSceneName", &GamePrototypeManager::menuSceneName)
        .Field("totalOptions", &GamePrototypeManager::totalOptions, 1, 10)
        .Field("balloonPositionHolders", &GamePrototypeManager::balloonPositionHolders)
        .Field("balloonTemplate", &GamePrototypeManager::balloonTemplate)
        .Field("balloonMinSpeed", &GamePrototypeManager::balloonMinSpeed)
        .Field("balloonMaxSpeed", &GamePrototypeManager::balloonMaxSpeed)
        .Field("balloonMaxHeight", &GamePrototypeManager::balloonMaxHeight)
        .Field("noGameText", &GamePrototypeManager::noGameText)
        .Field("noGameSeconds", &GamePrototypeManager::noGameSeconds)
        .Operation("OnRecogniseData", &GamePrototypeManager::OnRecogniseData)
        .Operation("PressedBackButton", &GamePrototypeManager::PressedBackButton)
        .Operation("SimulateAnswer", &GamePrototypeManager::SimulateAnswer)
        .Operation("ResetGame", &GamePrototypeManager::ResetGame);
}

}  // namespace Vantor
