/*
 * Plays the arithmetic screen from end to end: tiles are laid on a simulated table, frames are
 * stepped until the screen reacts, and texts, marks, sounds, stars and balloons are checked. The
 * fixture opens the screen in a given mode and offers the lookups; one parameterized test takes
 * all four modes through a wrong, a double and a right answer. Further tests cover the missed
 * balloon, the missing mode and the sums of AnswerGenerator. Mode, sum and stars are static and
 * outlive a test, so checks compare with values read beforehand.
 */
#include "app/constants.h"
#include "app/game_state_manager.h"
#include "arithmetic/answer_generator.h"
#include "arithmetic/balloon.h"
#include "arithmetic/count_generator.h"
#include "arithmetic/equation_generator.h"
#include "arithmetic/game_prototype_manager.h"
#include "games/tests/table_pieces.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "recognition/template_recognizer.h"
#include "testing/screen_harness.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tilebook {
namespace {

namespace fs = std::filesystem;
using testing::NumberTilePiece;

constexpr const char* kMenu = "PrototypeGamesMenu";

// The prototype games menu stands in as an empty screen of that name, so that going back can be seen.
testing::TempFolder& MenuFolder() {
    // Static, so all tests of the process share one folder and the menu file is written once.
    static testing::TempFolder folder("tilebook-arithmetic-menu");
    const fs::path file = folder.path() / (std::string(kMenu) + ".json");
    if (!fs::exists(file))
        std::ofstream(file) << R"({"objects": [{"name": "Menu", "components": []}]})";
    return folder;
}

// The arithmetic screen opened by the menu in mode `mode`, the screen's own tiles taken off the board.
class ArithmeticGameTest : public ::testing::Test {
  protected:
    void Open(int mode) {
        // Set before the screen loads, because the question routine reads it shortly after the
        // start.
        Constants::gameIndex = mode;
        ASSERT_TRUE(screen.Load("ArithmeticGamePortrait"));
        game = screen.runtime().FindComponent<Vantor::GamePrototypeManager>();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(screen.Table(), nullptr);
        screen.Table()->Scene().pieces.clear();
    }
    // The mode is static; without this reset it would carry over into the next test.
    void TearDown() override { Constants::gameIndex = 0; }
    ::testing::AssertionResult QuestionSet() {
        // The target is empty only until the first question, so this cannot be used to wait for a
        // later one.
        return screen.StepUntil([&] { return !game->target.empty(); }, 60, "a question");
    }
    bool Shown(const std::string& path) {
        platform::Object* object = screen.Find(path);
        // Asks for the whole hierarchy, so an image that is on inside a hidden group counts as not
        // shown.
        return object && object->IsActiveInHierarchy();
    }
    // Counts the shown objects named prefix plus index: 'C' and 9 look at C0 to C8. A missing
    // object counts as not shown.
    int ShownCount(const std::string& parent, char prefix, int count) {
        int shown = 0;
        for (int i = 0; i < count; ++i) shown += Shown(parent + "/" + prefix + std::to_string(i)) ? 1 : 0;
        return shown;
    }
    std::vector<Balloon*> Balloons() {
        std::vector<Balloon*> balloons;
        // Inactive children are left out, so a switched-off template is not taken for a balloon of
        // the round.
        for (auto& child : game->object().Children())
            if (auto* balloon = child->GetComponent<Balloon>(); balloon && child->IsActiveSelf())
                balloons.push_back(balloon);
        return balloons;
    }
    // Replaces all the pieces at once. The screen notices only when a later frame is analysed, so
    // tests step on after each call.
    void Lay(std::vector<sim::Piece> pieces) { screen.Table()->Scene().pieces = std::move(pieces); }
    void SaveShot(const std::string& what) {
        const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
        fs::create_directories(folder);
        EXPECT_TRUE(screen.SaveScreenshot(folder / ("ArithmeticGamePortrait-" + what + ".png")));
    }

    testing::ScreenHarness screen{testing::ScreenHarnessOptions{.sceneFolders = {MenuFolder().path()}}};
    Vantor::GamePrototypeManager* game = nullptr;
};

// One mode and the heading its screen must show.
struct ModeCase {
    int mode;
    const char* heading;
};

class ArithmeticModeTest : public ArithmeticGameTest, public ::testing::WithParamInterface<ModeCase> {};

// Takes one question through its whole life. The first part checks what the mode displays; the
// second lays a wrong tile, then two tiles, then the right one, and waits for the next question.
TEST_P(ArithmeticModeTest, TheRightTileWinsAStarAndTheNextQuestionFollows) {
    const ModeCase mode = GetParam();
    Open(mode.mode);
    ASSERT_TRUE(QuestionSet());
    EXPECT_EQ(screen.Text("Canvas/Title/Text"), mode.heading);
    // Kept because the static answer is overwritten when the next question is drawn.
    const int answer = AnswerGenerator::answer;
    if (mode.mode == 1) {
        EXPECT_EQ(ShownCount("Canvas/Count/Counts", 'C', 9), answer) << "one picture per unit";
        EXPECT_EQ(game->target, std::to_string(answer));
    } else if (mode.mode == 2) {
        EXPECT_EQ(ShownCount("Canvas/Count/Adds", 'X', 8), AnswerGenerator::x);
        EXPECT_EQ(ShownCount("Canvas/Count/Adds", 'Y', 8), AnswerGenerator::y);
        EXPECT_EQ(game->target, std::to_string(answer));
    } else {
        const std::vector<std::string> terms{screen.Text("Canvas/Equation/X"),
                                             screen.Text("Canvas/Equation/Y"),
                                             screen.Text("Canvas/Equation/Ans")};
        // Mode 3 hides a random term, so only the number of "?" is fixed; mode 4 always hides the
        // sum.
        EXPECT_EQ(std::count(terms.begin(), terms.end(), "?"), 1) << "one term hidden";
        EXPECT_EQ(game->target, std::to_string(EquationGenerator::instance->missingAnswer));
        if (mode.mode == 4) {
            EXPECT_EQ(terms[2], "?");
            const auto balloons = Balloons();
            ASSERT_EQ(balloons.size(), 4u);
            std::set<int> numbers;
            for (Balloon* balloon : balloons) {
                EXPECT_GE(balloon->numOnBalloon, 0);
                EXPECT_LE(balloon->numOnBalloon, 9);
                numbers.insert(balloon->numOnBalloon);
            }
            EXPECT_EQ(numbers.size(), 4u) << "the balloons' numbers differ";
            EXPECT_EQ(numbers.count(answer), 1u) << "one balloon carries the answer";
            ASSERT_NE(game->selectedBalloon, nullptr);
            EXPECT_EQ(game->selectedBalloon->numOnBalloon, answer);
        }
    }
    EXPECT_EQ(screen.Text("Canvas/Hint"), "Lay one number tile");

    // A wrong tile first: the wrong mark, no star.
    const int right = std::stoi(game->target);
    // Stays within 1 to 9, so one tile can show it: 7 gives 8, while 9 gives 1 because 10 would
    // need two digits.
    const int wrong = right == 9 ? 1 : right + 1;
    const int starsBefore = Orvo::GameStateManager::CollectedStars();
    Lay({NumberTilePiece(wrong, {0.0f, 0.0f})});
    ASSERT_TRUE(screen.StepUntil([&] { return Shown("Canvas/Wrong"); }, 120, "the wrong mark"));
    EXPECT_FALSE(Shown("Canvas/Right"));
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore);

    // Two tiles: one at a time, please.
    Lay({NumberTilePiece(wrong, {-50.0f, 0.0f}), NumberTilePiece(right, {50.0f, 0.0f})});
    ASSERT_TRUE(
        screen.StepUntil([&] { return screen.Text("Canvas/Hint") == "Place only one tile at a time"; }, 120,
                         "the one-tile hint"));
    EXPECT_FALSE(Shown("Canvas/Wrong"));
    EXPECT_FALSE(Shown("Canvas/Right"));

    // Copied before the right tile is laid, because the game clears both members in the frame that
    // accepts the answer.
    std::vector<Balloon*> others = game->otherBalloons;
    Balloon* answerBalloon = game->selectedBalloon;
    Lay({NumberTilePiece(right, {0.0f, 0.0f}, 10.0f)});
    ASSERT_TRUE(screen.StepUntil([&] { return Shown("Canvas/Right"); }, 120, "the right mark"));
    // The tile lies there for several frames, yet exactly one star may be added.
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore + 1);
    const auto played = screen.Audio().PlayedClips();
    EXPECT_EQ(std::count(played.begin(), played.end(), "success.wav"), 1);
    EXPECT_EQ(std::count(played.begin(), played.end(), "click.wav"), mode.mode == 4 ? 1 : 0)
        << "the answer's balloon pops";
    if (mode.mode >= 3) {
        // The right answer makes the game call ShowEquationValues, which writes the number back
        // over the "?".
        for (const char* term : {"Canvas/Equation/X", "Canvas/Equation/Y", "Canvas/Equation/Ans"})
            EXPECT_NE(screen.Text(term), "?") << term << ": the hidden term is revealed";
    }
    if (mode.mode == 4) {
        ASSERT_NE(answerBalloon, nullptr);
        // The pointer can still be used here: a burst balloon is removed only 4 seconds later, and
        // the right mark has just appeared.
        EXPECT_TRUE(answerBalloon->currentBurstEffect &&
                    answerBalloon->currentBurstEffect->IsActiveInHierarchy())
            << "the answer's balloon bursts";
        ASSERT_EQ(others.size(), 3u);
        // The balloons are destroyed while the frames run, so their raw pointers would dangle. The
        // weak pointers tell when each is gone without touching it.
        std::vector<std::weak_ptr<void>> alive;
        alive.reserve(others.size());
        for (Balloon* other : others) alive.push_back(other->object().Lifetime());
        screen.Step(30);
        SaveShot("balloons-burst");
        ASSERT_TRUE(screen.StepUntil(
            [&] { return std::all_of(alive.begin(), alive.end(), [](auto& a) { return a.expired(); }); }, 110,
            "the three other balloons floated away"));
        // The other balloons reach their height too, but with canNotifyMiss off they must not
        // trigger the return to the menu.
        EXPECT_EQ(screen.ScreenName(), "ArithmeticGamePortrait") << "their miss does not end the game";
    } else {
        screen.Step(30);
        SaveShot("mode" + std::to_string(mode.mode));
    }
    // The next question comes 2 seconds after the right answer, with another sum.
    const std::string before = game->target;
    // The flag falls when the new question is ready, 2.2 seconds after the right answer or about
    // 132 frames at 60 per second, within the limit of 150. In mode 4 the steps above may already
    // have covered that time.
    ASSERT_TRUE(screen.StepUntil([&] { return !game->waitingToReset; }, 150, "the next question"));
    EXPECT_NE(AnswerGenerator::answer, answer) << "two questions in a row never share their sum";
}

// The last argument names the cases Mode1 to Mode4 in the test report.
INSTANTIATE_TEST_SUITE_P(Modes, ArithmeticModeTest,
                         ::testing::Values(ModeCase{1, "Count"}, ModeCase{2, "Add"},
                                           ModeCase{3, "Find the value"}, ModeCase{4, "Find the value"}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

// Lays no tile at all, so the answer's balloon reaches its height and its BalloonMissed event
// loads the menu.
TEST_F(ArithmeticGameTest, LettingTheAnswersBalloonFloatAwayReturnsToTheMenu) {
    Open(4);
    // Quicker balloons than the screen's, set before the first question.
    game->balloonMinSpeed = game->balloonMaxSpeed = 1.5f;
    ASSERT_TRUE(QuestionSet());
    EXPECT_EQ(Balloons().size(), 4u);
    screen.Step(30);
    SaveShot("balloons");
    // A rise of 1.5 seconds is about 90 frames, and 30 have already been stepped, so the limit of
    // 120 leaves a margin.
    ASSERT_TRUE(screen.StepUntil([&] { return screen.ScreenName() == kMenu; }, 120, "back in the menu"));
}

TEST_F(ArithmeticGameTest, WithoutAGameTheScreenSaysSoAndGoesBackToTheMenu) {
    Open(0);
    // Waits for the message instead of using QuestionSet, because without a mode the target stays
    // empty.
    ASSERT_TRUE(screen.StepUntil([&] { return screen.Text("Canvas/Hint") == "Choose a game in the menu"; },
                                 30, "the message"));
    Lay({NumberTilePiece(3, {0.0f, 0.0f})});
    // One second is time enough for the tile to be recognized; the game must go on ignoring it and
    // keep the message.
    screen.Step(60);
    EXPECT_FALSE(Shown("Canvas/Wrong")) << "a tile gets no mark without a game";
    EXPECT_EQ(screen.Text("Canvas/Hint"), "Choose a game in the menu");
    ASSERT_TRUE(screen.StepUntil([&] { return screen.ScreenName() == kMenu; }, 200, "back in the menu"));
    // The message stays for 3 seconds, at least 180 frames at 60 per second.
    EXPECT_GE(screen.FramesRun(), 3 * 60) << "after a few seconds";
}

// Draws 300 sums and checks each against the one before. Both terms are at least 1, so a sum of 9
// allows a term of at most 8, which is why eight pictures per group are enough for adding.
TEST(AnswerGenerator, SumsLieIn2To9AndNeverRepeat) {
    // The rule is against the previous sum: 0 before the first question.
    int previous = AnswerGenerator::lastAnswer;
    for (int i = 0; i < 300; ++i) {
        AnswerGenerator::GenerateAnswer();
        ASSERT_NE(AnswerGenerator::answer, previous);
        ASSERT_GE(AnswerGenerator::answer, 2);
        ASSERT_LE(AnswerGenerator::answer, 9);
        ASSERT_GE(AnswerGenerator::x, 1);
        ASSERT_GE(AnswerGenerator::y, 1);
        ASSERT_EQ(AnswerGenerator::x + AnswerGenerator::y, AnswerGenerator::answer);
        previous = AnswerGenerator::answer;
    }
}

}  // namespace
}  // namespace tilebook
