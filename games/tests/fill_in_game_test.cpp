/*
 * Plays the fill-in game on its built screen and checks which letters are left blank, what is
 * shown or spoken for a word, and which tiles complete it. A test first opens the screen in a
 * mode, then forces a known word to be asked, then lays letter tiles on the virtual table and
 * reads the game's own fields. The screen must be opened first, because that sets the game pointer
 * that the other helpers use. The mode lives in a global that the fixture sets before loading and
 * puts back afterwards. Time passes only when a helper steps the harness, so each wait is a number
 * of frames.
 */
#include "app/constants.h"
#include "app/game_state_manager.h"
#include "games/fill_in_game_manager.h"
#include "games/tests/tile_table.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/widgets/text.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using games_test::LayTiles;
using games_test::Letters;

// The fill-in game's screen in the mode that the prototype games menu sets before loading it.
class FillInGameTest : public ::testing::Test {
  public:
    // The mode is global and outlives the fixture, so it goes back to 0 or the next test in the
    // process would start with this one's mode.
    void TearDown() override { Constants::gameIndex = 0; }

    // Returns void because the ASSERT macros of GoogleTest leave a function with a plain return.
    void Open(int mode) {
        ASSERT_TRUE(
            fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" / "FillInTheBlanksPortrait.json"))
            << "build the content first (target tilebook_content)";
        // The mode and the seed are both set before Load, so that whatever the game reads or draws
        // while it starts already uses them.
        Constants::gameIndex = mode;
        platform::Random::Shared().Seed(5);
        ASSERT_TRUE(screen.Load("FillInTheBlanksPortrait"));
        game = screen.Get<English::GameManager>("Game");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(screen.Table(), nullptr);
        // Empties the board, so that the letters seen later are those a test has laid.
        screen.Table()->Scene().pieces.clear();
        ASSERT_TRUE(screen.StepUntil([&] { return Asking(); }, 120, "the first word is asked"));
    }
    // An empty targetWord means that no word is set up yet, and waitingToReset that the last one
    // is already completed; tiles can be judged only between the two.
    bool Asking() const { return !game->waitingToReset && !game->targetWord.empty(); }

    // Makes `word` the next word asked and waits until it is set up.
    void Ask(const std::string& word) {
        // The word is not set directly: its level is swapped into the slot that the game takes
        // next, and the game then sets it up in its usual way.
        auto& levels = game->shuffledLevels;
        auto it = std::find_if(levels.begin(), levels.end(), [&](const Orvo::WordLevel& level) {
            return level.wordObject->Name() == word;
        });
        // Checked before the swap, since swapping through the end iterator is undefined.
        ASSERT_NE(it, levels.end()) << word << " is not among the spelling words";
        // The counter may run past the list, so it is wrapped: with 10 levels and a counter of 12,
        // the next level is the one at index 2.
        const std::size_t next =
            static_cast<std::size_t>(English::GameManager::selectedLevel) % levels.size();
        std::iter_swap(it, levels.begin() + static_cast<std::ptrdiff_t>(next));
        screen.Step(70);
        game->Reset();
        screen.Step(40);
        // Asking alone could still hold for the word before, so the name of the current level has
        // to match too.
        ASSERT_TRUE(
            screen.StepUntil([&] { return Asking() && game->CurrentLevel().wordObject->Name() == word; }, 120,
                             "asking " + word));
        // The panel has faded in.
        screen.Step(32);
    }
    // Tests rely on a new call replacing the tiles of the last one: after C, X, Z, laying C alone
    // must leave no wrong letter. The 8 frames let the game take in the new view before a test
    // reads it.
    void Lay(const std::vector<std::string>& letters) {
        ASSERT_TRUE(LayTiles(*screen.Table(), "capitals", letters));
        screen.Step(8);
    }
    std::string Shown() { return screen.Text("Canvas/GameUI/Word"); }
    // The given letters of the pre-filled boxes, left to right.
    std::vector<std::string> Given() const {
        // The letter is read from the Text on a box's second child, so a pre-filled box needs at
        // least two children.
        std::vector<std::string> letters;
        for (platform::Object* box : game->filledBoxes)
            letters.push_back(box->Children()[1]->GetComponent<platform::widgets::Text>()->text);
        return letters;
    }
    void Screenshot(const std::string& what) {
        const fs::path shots = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        EXPECT_TRUE(screen.SaveScreenshot(shots / ("FillInTheBlanksPortrait-" + what + ".png")));
    }

    tilebook::testing::ScreenHarness screen;
    English::GameManager* game = nullptr;
};

TEST_F(FillInGameTest, ModeThreeAsksOnlyTheBlankCOfCATAndAGivenLetterBlocksCompletion) {
    // For CAT the blank word is _AT, which gives one box to fill for C and two pre-filled boxes
    // for A and T.
    Open(3);
    Ask("CAT");
    EXPECT_EQ(game->blankWord, "_AT") << "a three-letter word has one blank, always the first letter";
    EXPECT_EQ(game->targetWord, "C");
    ASSERT_EQ(game->correctBoxes.size(), 1u);
    EXPECT_EQ(Given(), (std::vector<std::string>{"A", "T"}));

    // The given A laid beside the missing C is a wrong letter.
    Lay(Letters("CA"));
    EXPECT_EQ(game->correctBoxes[0].Letter(), "C");
    EXPECT_EQ(game->incorrectBoxes.back().Letter(), "A");
    EXPECT_TRUE(game->incorrectBoxes.back().boxObject->IsActiveSelf());
    EXPECT_FALSE(game->waitingToReset);
    Screenshot("mode3");

    Lay(Letters("C"));
    EXPECT_TRUE(game->waitingToReset) << "a single C completes the word";
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), 0) << "this game awards no stars";
}

TEST_F(FillInGameTest, ModeThreeOnAFiveLetterWordBlanksTheFirstLetterAndAtMostThree) {
    Open(3);
    for (const std::string word : {"APPLE", "HORSE", "ZEBRA"}) {
        Ask(word);
        // How many letters are blank is left open, so the other sizes are worked out from it: two
        // blanks in APPLE mean two boxes to fill, a target of two letters and 5 - 2 = 3 given
        // letters.
        const auto& blanks = game->blankIndexes;
        ASSERT_FALSE(blanks.empty());
        EXPECT_EQ(blanks.front(), 0) << word;
        EXPECT_LE(blanks.size(), 3u) << word;
        EXPECT_EQ(game->correctBoxes.size(), blanks.size()) << word;
        EXPECT_EQ(game->filledBoxes.size(), 5 - blanks.size()) << word << " keeps its given letters";
        EXPECT_EQ(game->targetWord.size(), blanks.size()) << word;
        // Only the missing letters complete the word.
        Lay(Letters(game->targetWord));
        EXPECT_TRUE(game->waitingToReset) << word << " from " << game->blankWord;
        // Leaves two and a half seconds after the completed word before the next Ask calls Reset.
        screen.Step(150);
    }
}

TEST_F(FillInGameTest, ModeOneWritesTheWordOut) {
    Open(1);
    Ask("DOG");
    EXPECT_EQ(Shown(), "DOG");
    EXPECT_TRUE(game->CurrentLevel().wordObject->IsActiveInHierarchy());
    EXPECT_EQ(game->correctBoxes.size(), 3u);
    // The tiles are laid as G, O, D on purpose: completion depends on having the letters, not on
    // their order.
    Lay(Letters("GOD"));
    EXPECT_TRUE(game->waitingToReset);
}

TEST_F(FillInGameTest, ModeFourHidesThePictureAndSpeaksTheWord) {
    Open(4);
    screen.Audio().ClearHistory();
    Ask("SUN");
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(game->CurrentLevel().wordObject->IsActiveSelf()) << "the picture stays hidden";
    // Ask returns once the word is set up, but the speech follows the fade-in, so a further half
    // second or so is needed.
    screen.Step(35);
    const auto played = screen.Audio().PlayedClips();
    ASSERT_FALSE(played.empty());
    // Only the first four characters are compared, so any clip whose name starts with sun- will
    // do.
    EXPECT_EQ(played.back().substr(0, 4), "sun-") << "the word is spoken after the fade-in";
    Lay(Letters("SUN"));
    EXPECT_TRUE(game->waitingToReset);
}

TEST_F(FillInGameTest, OtherModesAskTheWholeWordFromThePicture) {
    // Mode 0 differs from mode 1 by showing no text and from mode 4 by keeping the picture; with
    // no given letters, the target is all of FISH.
    Open(0);
    Ask("FISH");
    EXPECT_EQ(Shown(), "");
    EXPECT_TRUE(game->CurrentLevel().wordObject->IsActiveInHierarchy());
    EXPECT_TRUE(game->filledBoxes.empty());
    EXPECT_EQ(game->targetWord, "FISH");
}

TEST_F(FillInGameTest, TwoWrongLettersMakeTheFirstEmptyBoxPulseUntilTheyAreGone) {
    Open(0);
    Ask("CAT");
    // C fills the first box, while X and Z are the two wrong letters that bring the hint, so the
    // box at index 1 is the first empty one.
    Lay(Letters("CXZ"));
    ASSERT_NE(game->HintBox(), nullptr);
    EXPECT_EQ(game->HintBox(), game->correctBoxes[1].boxObject) << "the A box is the first one missing";
    screen.Step(15);
    EXPECT_GT(game->HintBox()->transform().scale.x, 1.01f) << "it pulses";
    Screenshot("hint");
    Lay(Letters("C"));
    EXPECT_EQ(game->HintBox(), nullptr);
    // The scale must be back at exactly 1, or the box would stay enlarged from the moment at which
    // the pulse stopped.
    EXPECT_FLOAT_EQ(game->correctBoxes[1].boxObject->transform().scale.x, 1.0f);
}

}  // namespace
