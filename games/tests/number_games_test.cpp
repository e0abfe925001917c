/*
 * Checks two kinds of number game: one in which the laid tiles must make a target, run on two
 * screens, and one in which a sum removes falling circles. Most tests put pieces on the virtual
 * table and wait until the recognizer has passed them on to the game. Others call the game's
 * methods directly, for lists that are hard to stage or for hundreds of random draws. The fixtures
 * empty the board after loading, so a test starts with no tiles. Waits are limited in frames, so a
 * game that never reacts fails the test instead of hanging it.
 */
#include "app/game_state_manager.h"
#include "games/number_game_manager.h"
#include "games/number_game_manager2.h"
#include "games/tests/table_pieces.h"
#include "platform/animation/particle_effect.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/widgets/text.h"
#include "recognition/template_recognizer.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tilebook {
namespace {

namespace fs = std::filesystem;
using testing::NumberTilePiece;

void SaveShot(testing::ScreenHarness& screen, const std::string& name) {
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(screen.SaveScreenshot(folder / (name + ".png")));
}

bool Played(testing::ScreenHarness& screen, const std::string& clip) {
    // The history holds bare file names, so the folder is cut from the wanted clip first:
    // audio/sounds/success.wav is looked up as success.wav.
    for (const std::string& played : screen.Audio().PlayedClips())
        if (played == fs::path(clip).filename().string())
            return true;
    return false;
}

// A number screen as the app opens it, with the tiles that the screen lays for the mouse taken off
// the board: each test lays its own.
class TargetNumberGameTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen.Load(GetParam()));
        // Both parts are looked up by type, so one set-up serves both screens wherever their
        // objects sit.
        game = screen.runtime().FindComponent<Orvo::NumberGameManager2>();
        recognizer = screen.runtime().FindComponent<Orvo::OpenCV::TemplateRecognizer>();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(recognizer, nullptr);
        ASSERT_NE(screen.Table(), nullptr) << "the camera is the virtual table";
        screen.Table()->Scene().pieces.clear();
        // Counts the recognizer's reports, so that tests can wait for a number of them and need
        // not guess how many frames a recognition takes.
        recognizer->onRecognise.AddListener([this](const Orvo::OpenCV::TemplateList&) { ++reports; });
    }
    // Adds to what is already on the board; a test that wants other tiles clears the pieces
    // itself.
    void Lay(std::vector<sim::Piece> pieces) {
        for (auto& piece : pieces) screen.Table()->Scene().pieces.push_back(std::move(piece));
    }
    // Runs until the recognizer has delivered `count` more reports.
    ::testing::AssertionResult Reports(int count) {
        // The goal is counted from now: with 5 reports so far, Reports(3) waits for the eighth and
        // gives up after 120 frames.
        const int until = reports + count;
        return screen.StepUntil([&] { return reports >= until; }, 40 * count, "recognizer reports");
    }
    // Sets the shown text along with the number, because the game renews the text only after a
    // fade. Otherwise the check that the old number is still shown would meet the target drawn at
    // loading.
    void SetTarget(int number) {
        game->targetSum = number;
        game->targetText->SetText(std::to_string(number));
    }

    testing::ScreenHarness screen;
    Orvo::NumberGameManager2* game = nullptr;
    Orvo::OpenCV::TemplateRecognizer* recognizer = nullptr;
    int reports = 0;
};

TEST_P(TargetNumberGameTest, TheFirstTargetIsShownAndSpokenAtOnce) {
    EXPECT_GE(game->targetSum, 1);
    EXPECT_LE(game->targetSum, 24);
    EXPECT_EQ(screen.Text("Canvas/Target/Number"), std::to_string(game->targetSum));
    // With 25 entries the number itself is the index. The size is asserted first because the next
    // line indexes with the target.
    ASSERT_EQ(game->numberSounds.size(), 25u) << "the content build gives the spoken numbers 0 to 24";
    EXPECT_TRUE(Played(screen, game->numberSounds[game->targetSum]));
}

// One tile of the target counts with an empty total; 3 and 5 count against 8 shown as a sum.
TEST_P(TargetNumberGameTest, TheTargetIsReachedWithTheTilesOnTheBoard) {
    // Compared as a std::string, since comparing two const char pointers would compare addresses
    // and not text.
    const bool addition = std::string(GetParam()) == "AdditionGamePortrait";
    SetTarget(8);
    // Stars are compared with this count and not with a fixed number, so stars earned earlier do
    // not matter.
    const int starsBefore = Orvo::GameStateManager::CollectedStars();
    if (addition) {
        // The 5 lies on the left and is laid first, yet the line must read 3 + 5, since the game
        // sorts by value.
        Lay({NumberTilePiece(5, {-40.0f, 10.0f}, 15.0f), NumberTilePiece(3, {40.0f, -10.0f})});
    } else {
        Lay({NumberTilePiece(8, {10.0f, 5.0f}, 20.0f)});
    }
    // The game changes targetSum as soon as the answer counts, while the shown number follows
    // later, so the change marks the moment of success.
    ASSERT_TRUE(screen.StepUntil([&] { return game->targetSum != 8; }, 120, "the target reached"));
    EXPECT_EQ(screen.Text("Canvas/Sum/Tiles"), addition ? "3 + 5" : "8");
    EXPECT_EQ(screen.Text("Canvas/Sum/Total/Text"), addition ? "8" : "");
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore + 1);
    EXPECT_TRUE(Played(screen, "audio/sounds/success.wav"));
    auto* confetti = screen.Get<platform::animation::ParticleEffect>("Canvas/Confetti");
    ASSERT_NE(confetti, nullptr);
    EXPECT_TRUE(confetti->IsAlive());
    SaveShot(screen, std::string(GetParam()) + "-right");

    // The new target differs, shows after the fade and is spoken then.
    const int next = game->targetSum;
    EXPECT_NE(next, 8);
    EXPECT_EQ(screen.Text("Canvas/Target/Number"), "8") << "the shown number fades out first";
    screen.Audio().ClearHistory();
    // A little over one second, enough for the fade to end and the new number to be spoken.
    screen.Step(62);
    EXPECT_EQ(screen.Text("Canvas/Target/Number"), std::to_string(next));
    EXPECT_TRUE(Played(screen, game->numberSounds[next]));
    // The tiles still laid do not count again.
    Reports(4);
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore + 1);
}

TEST_P(TargetNumberGameTest, AViewNotClearReportChangesNothing) {
    // A single 4 cannot reach 20, so no success changes the target or the texts during the test.
    SetTarget(20);
    Lay({NumberTilePiece(4, {0.0f, 0.0f})});
    ASSERT_TRUE(
        screen.StepUntil([&] { return screen.Text("Canvas/Sum/Tiles") == "4"; }, 120, "the tile shown"));
    screen.Table()->Scene().camera.aim = {600.0f, 0.0f};  // the board leaves the picture
    ASSERT_TRUE(screen.StepUntil([&] { return game->viewNotClear; }, 120, "a view-not-clear report"));
    // Three further reports show that the state holds and was not just caught in passing.
    ASSERT_TRUE(Reports(3));
    EXPECT_TRUE(game->viewNotClear);
    // The sum drops to 0 although the line still reads 4, so text and sum disagree for as long as
    // the view is not clear.
    EXPECT_EQ(game->currSum, 0);
    EXPECT_EQ(screen.Text("Canvas/Sum/Tiles"), "4") << "the lines keep what they showed";
    EXPECT_EQ(game->targetSum, 20);

    // Back in view with no tiles: both lines clear.
    screen.Table()->Scene().camera.aim = {0.0f, 0.0f};
    screen.Table()->Scene().pieces.clear();
    ASSERT_TRUE(screen.StepUntil([&] { return !game->viewNotClear; }, 120, "the board back in view"));
    ASSERT_TRUE(Reports(2));
    EXPECT_EQ(screen.Text("Canvas/Sum/Tiles"), "");
    EXPECT_EQ(screen.Text("Canvas/Sum/Total/Text"), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, TargetNumberGameTest,
                         ::testing::Values("NumbersGamePortrait", "AdditionGamePortrait"));

// Handler cases that the camera cannot stage on its own: the order of the list, tiles that add up
// to nothing, and the view-not-clear template among others.
TEST(TargetNumberGameReports, SortsByValueAndTreatsAZeroSumAsNoTiles) {
    testing::ScreenHarness screen;
    ASSERT_TRUE(screen.Load("AdditionGamePortrait"));
    auto* game = screen.runtime().FindComponent<Orvo::NumberGameManager2>();
    ASSERT_NE(game, nullptr);
    screen.Table()->Scene().pieces.clear();
    // The largest sum among the cases is 11, so none of them reaches 24 and sets off a new target
    // in the middle.
    game->targetSum = 24;
    // The lists hold pointers to these templates, so they must stay alive until the last case has
    // run.
    const Orvo::OpenCV::Template two(2, "2"), seven(7, "7"), zero(0, "0");
    struct Case {
        Orvo::OpenCV::TemplateList tiles;
        std::string text;
        int sum;
        bool viewNotClear;
    };
    // The cases run in this order on one game. The first two give the tiles unsorted, the third
    // keeps its text though the sum is 0, and the fourth ignores the 7 beside the view-not-clear
    // template. The empty list comes last to show that the flag goes off again.
    const std::vector<Case> cases{
        {{&seven, &two}, "2 + 7", 9, false},
        {{&two, &seven, &two}, "2 + 2 + 7", 11, false},
        {{&zero, &zero}, "0 + 0", 0, false},
        {{&seven, &Orvo::OpenCV::Template::ViewNotClearTemplate()}, "", 0, true},
        {{}, "", 0, false},
    };
    for (const Case& c : cases) {
        game->OnRecogniseData(c.tiles);
        EXPECT_EQ(game->recognisedText, c.text);
        EXPECT_EQ(game->currSum, c.sum) << c.text;
        EXPECT_EQ(game->viewNotClear, c.viewNotClear) << c.text;
    }
}

TEST(TargetNumberGameReports, ANewTargetAlwaysDiffersAndStaysIn1To24) {
    testing::ScreenHarness screen;
    ASSERT_TRUE(screen.Load("NumbersGamePortrait"));
    auto* game = screen.runtime().FindComponent<Orvo::NumberGameManager2>();
    ASSERT_NE(game, nullptr);
    // There are 25 slots so that the target is the index; slot 0 stays unused, and the count at
    // the end skips it.
    std::vector<bool> seen(25, false);
    // If the draws are even among the 23 other numbers, a given number is missing from 500 of them
    // with a chance below one in a billion.
    for (int i = 0; i < 500; ++i) {
        const int before = game->targetSum;
        game->Reset(false);
        ASSERT_NE(game->targetSum, before);
        ASSERT_GE(game->targetSum, 1);
        ASSERT_LE(game->targetSum, 24);
        seen[game->targetSum] = true;
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 24) << "every target comes up";
}

// The falling-numbers game with the screen's own tiles taken off the board.
class FallingNumbersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen.Load("FallingNumbersGamePortrait"));
        game = screen.runtime().FindComponent<Orvo::NumberGameManager>();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(screen.Table(), nullptr);
        screen.Table()->Scene().pieces.clear();
    }
    float PlatformY() { return game->supporter->transform().position.y; }
    // Works out where the platform should settle. With no weight the blend is 1 and the goal is
    // maxPos; at maxWeight it is 0 and the goal is minPos. A quarter of maxWeight gives 0.75,
    // three quarters of the way up. The clamp keeps an overloaded platform at minPos.
    float GoalY() {
        const float blend = std::clamp((game->maxWeight - game->currWeight) / game->maxWeight, 0.0f, 1.0f);
        const float low = game->minPos->transform().position.y;
        const float high = game->maxPos->transform().position.y;
        return low + (high - low) * blend;
    }
    testing::ScreenHarness screen;
    Orvo::NumberGameManager* game = nullptr;
};

TEST_F(FallingNumbersTest, ACircleOfTheLaidSumShrinksAwayAndThePlatformRises) {
    ASSERT_EQ(game->circles.size(), 1u) << "the first circle comes on the first frame";
    game->spawnRate = 1000.0f;  // no other circle comes while the test watches
    // The next circle shows 7: the shared random numbers are seeded so that the first draw is 7.
    for (std::uint64_t seed = 0;; ++seed) {
        // Equal seeds give equal sequences, so a separate generator can look for a fitting seed
        // without using up shared draws. The range must match that of the game's first draw, or
        // the circle made below would not show the 7 found here; the assertion after it checks
        // this.
        platform::Random probe(seed);
        if (probe.Range(1, 21) == 7) {
            platform::Random::Shared().Seed(seed);
            break;
        }
    }
    game->GenerateNumberCircle();
    ASSERT_EQ(game->circles.back()->number, 7);
    platform::Object* seven = game->circles.back()->circleView;
    EXPECT_EQ(seven->Name(), "NumberCircle7");
    EXPECT_EQ(seven->Parent(), &game->object()) << "circles live under the game's object";
    const float sevenScale = game->circles.back()->scaleValue;
    // Scales rise evenly from 1 to 20 in 19 steps, and 7 lies 6 steps above 1, hence 6/19 of the
    // range.
    EXPECT_FLOAT_EQ(sevenScale, game->minScale + (game->maxScale - game->minScale) * 6.0f / 19.0f);
    // Leaves out every 7 and not just the new one: the circle from the first frame may also be a
    // 7, and it would then go at the same time.
    float weightWithout = 0.0f;
    for (const auto& circle : game->circles)
        if (circle->number != 7)
            weightWithout += circle->scaleValue;
    screen.Step(120);
    const float loweredY = PlatformY();
    EXPECT_NEAR(loweredY, GoalY(), 2.0f) << "the platform has settled under the weight";

    screen.Table()->Scene().pieces.push_back(NumberTilePiece(3, {-40.0f, 0.0f}));
    screen.Table()->Scene().pieces.push_back(NumberTilePiece(4, {40.0f, 0.0f}));
    // Taken while the circle still exists. Once it has expired, the pointer to the circle must not
    // be used again.
    auto alive = seven->Lifetime();
    ASSERT_TRUE(screen.StepUntil([&] { return game->currSum == 7; }, 120, "3 + 4 recognised"));
    screen.Step(1);
    EXPECT_EQ(screen.Text("Canvas/Sum/Text"), "3 + 4 = 7");
    // The weight is already gone while the circle can still be seen, so the platform need not wait
    // for the shrinking to end.
    EXPECT_NEAR(game->currWeight, weightWithout, 1e-4f) << "the weight comes off when the shrinking starts";
    screen.Step(10);
    EXPECT_LT(seven->transform().scale.x, sevenScale) << "it shrinks";
    ASSERT_TRUE(screen.StepUntil([&] { return alive.expired(); }, 40, "the 7 gone"));
    screen.Step(90);
    // The 10 units of margin tell a real rise from the small drift that is allowed when the
    // platform settles.
    EXPECT_LT(PlatformY(), loweredY - 10.0f) << "the platform rises (y points down)";
    EXPECT_NEAR(PlatformY(), GoalY(), 2.0f);
    SaveShot(screen, "FallingNumbersGamePortrait-sum");
}

TEST_F(FallingNumbersTest, CirclesComeEverySpawnRateSeconds) {
    // The time at which the last circle came; a change of it therefore marks the next one.
    const double first = game->lastTime;
    ASSERT_TRUE(screen.StepUntil([&] { return game->lastTime != first; }, 400, "a second circle"));
    const double gap = game->lastTime - first;
    EXPECT_GT(gap, game->spawnRate);
    // A circle comes on the first frame after the spawn time has passed, so the gap may be up to
    // one frame, 1/60 s, longer. The last term allows for rounding.
    EXPECT_LE(gap, game->spawnRate + 1.0 / 60.0 + 1e-6);
    // No tiles are laid, so no sum can have removed the first circle.
    EXPECT_EQ(game->circles.size(), 2u);
}

TEST_F(FallingNumbersTest, ScalesRunFromMinScaleForOneToMaxScaleForTwenty) {
    std::vector<bool> seen(21, false);
    for (int i = 0; i < 300; ++i) {
        game->GenerateNumberCircle();
        const auto& circle = *game->circles.back();
        ASSERT_GE(circle.number, 1);
        ASSERT_LE(circle.number, 20);
        seen[circle.number] = true;
        if (circle.number == 1) {
            EXPECT_FLOAT_EQ(circle.scaleValue, game->minScale);
        }
        if (circle.number == 20) {
            EXPECT_FLOAT_EQ(circle.scaleValue, game->maxScale);
        }
        // The drawn size and the value that counts as weight must be the same number.
        EXPECT_FLOAT_EQ(circle.circleView->transform().scale.x, circle.scaleValue);
    }
    // Without a 1 and a 20 among the draws, the two scale checks in the loop would not both have
    // run.
    EXPECT_TRUE(seen[1] && seen[20]);
    // A shrinking circle is not started again: its weight comes off exactly once.
    const float before = game->currWeight;
    // Adds up all the fives, since one call is to take off every circle with that number.
    float fives = 0.0f;
    for (const auto& circle : game->circles)
        if (circle->number == 5)
            fives += circle->scaleValue;
    // No frame passes between the two calls, so the fives are still shrinking at the second. With
    // a weight of 100, of which the fives make 6, the result must be 94 and not 88.
    game->DestroyNumber(5);
    game->DestroyNumber(5);
    EXPECT_NEAR(game->currWeight, before - fives, 1e-3f);
}

}  // namespace
}  // namespace tilebook
