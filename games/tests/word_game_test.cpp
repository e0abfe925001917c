#include "app/game_state_manager.h"
#include "games/tests/tile_table.h"
#include "games/text_box.h"
#include "games/word_game_manager.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/widgets/text.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using games_test::LayTiles;
using games_test::Letters;

// The spelling screen as the app opens it, with the letter tiles laid by each test on the virtual
// table and read by the screen's own tile recognizer.
class WordGameTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(
            fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" / "SpellingGamePortrait.json"))
            << "build the content first (target tilebook_content)";
        platform::Random::Shared().Seed(17);
        Orvo::WordGameManager::selectedLevel = 0;
        ASSERT_TRUE(screen.Load("SpellingGamePortrait"));
        game = screen.Get<Orvo::WordGameManager>("Game");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(screen.Table(), nullptr);
        screen.Table()->Scene().pieces.clear();
        ASSERT_TRUE(screen.StepUntil([&] { return Asking(); }, 120, "the first word is asked"));
    }

    bool Asking() const { return !game->waitingToReset && !game->targetWord.empty(); }

    // Makes `word` the next word asked and waits until it is set up.
    void Ask(const std::string& word) {
        auto& levels = game->shuffledLevels;
        auto it = std::find_if(levels.begin(), levels.end(), [&](const Orvo::WordLevel& level) {
            return level.wordObject->Name() == word;
        });
        ASSERT_NE(it, levels.end()) << word << " is not among the spelling words";
        const std::size_t next =
            static_cast<std::size_t>(Orvo::WordGameManager::selectedLevel) % levels.size();
        std::iter_swap(it, levels.begin() + static_cast<std::ptrdiff_t>(next));
        // Let the word before finish its fade-in, so only one change of word runs at a time.
        screen.Step(70);
        game->Reset();
        // Past the half-second fade-out, after which the word is set up.
        screen.Step(40);
        ASSERT_TRUE(
            screen.StepUntil([&] { return Asking() && game->targetWord == word; }, 120, "asking " + word));
        // The panel has faded in.
        screen.Step(32);
    }

    void Lay(const std::vector<std::string>& letters) {
        ASSERT_TRUE(LayTiles(*screen.Table(), "capitals", letters));
        // Three camera frames at 30 a second: the tiles are in the frame the recognizer reads.
        screen.Step(8);
    }

    std::vector<std::string> BoxLetters() const {
        std::vector<std::string> letters;
        for (const auto& box : game->correctBoxes) letters.push_back(box.Letter());
        return letters;
    }
    std::vector<bool> TilesShown() const {
        std::vector<bool> shown;
        for (const auto& box : game->correctBoxes) shown.push_back(box.tile->IsActiveSelf());
        return shown;
    }
    // The wrong-letter boxes shown, left to right, with their letters.
    std::vector<std::string> WrongLetters() const {
        std::vector<std::string> letters;
        for (const auto& box : game->incorrectBoxes)
            letters.push_back(box.boxObject->IsActiveSelf() ? box.Letter() : "-");
        return letters;
    }

    tilebook::testing::ScreenHarness screen;
    Orvo::WordGameManager* game = nullptr;
};

TEST_F(WordGameTest, TilesLaidAsTACFillTheBoxesOfCATInWordOrderAndEarnAStar) {
    Ask("CAT");
    ASSERT_EQ(game->correctBoxes.size(), 3u);
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(game->CurrentLevel().wordObject->IsActiveInHierarchy()) << "the cat's picture shows";
    screen.Audio().ClearHistory();

    Lay(Letters("TAC"));
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"C", "A", "T"}));
    EXPECT_EQ(TilesShown(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(game->waitingToReset) << "the word is complete";
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), 1);
    EXPECT_TRUE(game->star->IsActiveSelf());
    EXPECT_EQ(WrongLetters(), std::vector<std::string>(6, "-"));
    EXPECT_FALSE(game->removeTilesHand->IsActiveSelf());
    const auto played = screen.Audio().PlayedClips();
    EXPECT_NE(std::find(played.begin(), played.end(), "success.wav"), played.end());

    const fs::path shots = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(screen.SaveScreenshot(shots / "SpellingGamePortrait-complete.png"));

    screen.Step(60);
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), 1) << "the word is counted once";
}

TEST_F(WordGameTest, OneOTileLightsOnlyOneOBoxOfDOOR) {
    Ask("DOOR");
    Lay(Letters("DOR"));
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"D", "O", "", "R"}));
    EXPECT_EQ(TilesShown(), (std::vector<bool>{true, true, false, true}));
    EXPECT_FALSE(game->waitingToReset);

    Lay(Letters("DOOR"));
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"D", "O", "O", "R"}));
    EXPECT_TRUE(game->waitingToReset);
}

TEST_F(WordGameTest, AnExtraTileShowsAsAWrongLetterAndBlocksTheWord) {
    Ask("CAT");
    Lay(Letters("CATX"));
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"C", "A", "T"}));
    EXPECT_EQ(WrongLetters(), (std::vector<std::string>{"-", "-", "-", "-", "-", "X"}))
        << "from the right end";
    EXPECT_TRUE(game->removeTilesHand->IsActiveSelf());
    EXPECT_FALSE(game->waitingToReset) << "one extra tile prevents completion";

    const fs::path shots = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(screen.SaveScreenshot(shots / "SpellingGamePortrait-wrong-letter.png"));

    Lay(Letters("CAT"));
    EXPECT_TRUE(game->waitingToReset) << "complete once the extra tile is gone";
    EXPECT_FALSE(game->removeTilesHand->IsActiveSelf());
}

TEST_F(WordGameTest, TheNextWordComesTwoSecondsLaterAndReportsInBetweenAreIgnored) {
    Ask("CAT");
    ASSERT_TRUE(LayTiles(*screen.Table(), "capitals", Letters("CAT")));
    ASSERT_TRUE(screen.StepUntil([&] { return game->waitingToReset; }, 20, "CAT is complete"));
    const int completedAt = screen.FramesRun();
    // Tiles of another word laid while the game celebrates change nothing.
    Lay(Letters("DOG"));
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"C", "A", "T"}));
    screen.Step(120 + 30 - (screen.FramesRun() - completedAt) - 3);
    EXPECT_EQ(game->targetWord, "CAT") << "still the old word just before two and a half seconds";
    EXPECT_TRUE(game->waitingToReset);
    ASSERT_TRUE(screen.StepUntil([&] { return Asking(); }, 60, "the next word is asked"));
    const double seconds = (screen.FramesRun() - completedAt) / 60.0;
    EXPECT_NEAR(seconds, 2.5, 2.5 / 60) << "two seconds, then the half-second fade-out";
    EXPECT_NE(game->targetWord, "CAT");
}

TEST_F(WordGameTest, TheLevelSetsAreAskedInOrderEachShuffled) {
    // Every word of the first set (three letters) before any of the second (four letters), and so on.
    const auto& levels = game->shuffledLevels;
    ASSERT_EQ(levels.size(), 36u);
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i].wordObject->Name().size(), 3 + i / 12) << "word " << i;

    // The last word of the first set, spelt on the table, leads to a word of the second set.
    Orvo::WordGameManager::selectedLevel = 11;
    const std::string lastShortWord = levels[11].wordObject->Name();
    screen.Step(70);
    game->Reset();
    screen.Step(40);
    ASSERT_TRUE(screen.StepUntil([&] { return Asking() && game->targetWord == lastShortWord; }, 120,
                                 "the last short word"));
    Lay(Letters(game->targetWord));
    ASSERT_TRUE(game->waitingToReset);
    ASSERT_TRUE(screen.StepUntil([&] { return Asking(); }, 200, "the next word"));
    EXPECT_EQ(game->targetWord.size(), 4u) << game->targetWord << " comes from the second set";
}

TEST_F(WordGameTest, AViewWithoutTheBoardChangesNothingOnScreen) {
    Ask("CAT");
    Lay(Letters("CX"));
    // The camera turned away from the board and the tiles on it: the boxes keep what they show.
    screen.Table()->Scene().showBoard = false;
    screen.Table()->Scene().pieces.clear();
    screen.Step(8);
    auto* recognizer = screen.runtime().FindComponent<Orvo::OpenCV::TemplateRecognizer>();
    ASSERT_NE(recognizer, nullptr);
    ASSERT_FALSE(recognizer->RecognizedData().empty());
    EXPECT_EQ(recognizer->RecognizedData().front(), &Orvo::OpenCV::Template::ViewNotClearTemplate());
    EXPECT_EQ(BoxLetters(), (std::vector<std::string>{"C", "", ""}));
    EXPECT_EQ(WrongLetters(), (std::vector<std::string>{"-", "-", "-", "-", "-", "X"}));
}

struct MatchCase {
    const char* name;
    std::string word;
    std::vector<std::string> descriptions;
    std::vector<std::string> found;
    std::vector<std::string> leftovers;
    bool complete;
};

class LetterMatchTest : public ::testing::TestWithParam<MatchCase> {};

// The rules by which one report of tiles fills a word's boxes, on descriptions that the capital
// tiles alone never give (small letters, longer names).
TEST_P(LetterMatchTest, FillsTheWordsLettersEachTileOnce) {
    const MatchCase& c = GetParam();
    std::deque<Orvo::OpenCV::Template> templates;
    Orvo::OpenCV::TemplateList report;
    for (const std::string& description : c.descriptions) {
        templates.emplace_back(static_cast<int>(templates.size()), description);
        report.push_back(&templates.back());
    }
    const Orvo::LetterMatch match = Orvo::MatchLetters(c.word, report);
    EXPECT_EQ(match.found, c.found);
    EXPECT_EQ(match.leftovers, c.leftovers);
    EXPECT_EQ(match.complete, c.complete);
    EXPECT_EQ(match.foundCount,
              std::count_if(c.found.begin(), c.found.end(), [](auto& f) { return !f.empty(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LetterMatchTest,
    ::testing::Values(MatchCase{"AnyOrder", "CAT", {"T", "A", "C"}, {"C", "A", "T"}, {}, true},
                      MatchCase{"SmallLettersMatch", "CAT", {"c", "a", "t"}, {"C", "A", "T"}, {}, true},
                      MatchCase{"OneTilePerLetter", "BEE", {"E", "B"}, {"B", "E", ""}, {}, false},
                      MatchCase{
                          "AnExtraTileBlocks", "CAT", {"C", "X", "A", "T"}, {"C", "A", "T"}, {"X"}, false},
                      MatchCase{"LongerNamesNeverMatch", "CAT", {"CA", "T"}, {"", "", "T"}, {"CA"}, false},
                      MatchCase{"NothingInView", "CAT", {}, {"", "", ""}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
