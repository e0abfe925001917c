/*
 * Runs one set of checks on two recognition screens, where the player answers a target with a
 * single tile. The parameter picks the scene and its tiles; the set-up loads it with a fixed seed,
 * clears the board and waits for the first target. Tests then lay tiles by entry name and compare
 * the prompt, the right and wrong marks, the stars and the target. Since the target is drawn at
 * random, they take it from the game and do not expect a fixed name.
 */
#include "app/game_state_manager.h"
#include "games/recognisation_game_manager.h"
#include "games/tests/tile_table.h"
#include "platform/object.h"
#include "platform/random.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using games_test::LayTiles;

// One run of the suite. The tile set serves both to find the tile pictures and as the suffix of
// the test's name.
struct RecognitionScreen {
    const char* scene;
    const char* tileSet;
    // The tile picture's file stem of an entry's name.
    bool lowerCaseFiles;
};

// The letter and the colour recognition screens, each with tiles of its own set on the virtual table.
class RecognitionGameTest : public ::testing::TestWithParam<RecognitionScreen> {
  public:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" /
                               (std::string(GetParam().scene) + ".json")))
            << "build the content first (target tilebook_content)";
        // Seeded before loading, so that the targets drawn through the shared generator repeat
        // from run to run.
        platform::Random::Shared().Seed(3);
        ASSERT_TRUE(screen.Load(GetParam().scene));
        game = screen.Get<Orvo::RecognisationGameManager>("Game");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(screen.Table(), nullptr);
        screen.Table()->Scene().pieces.clear();
        // The first target fades in and is spoken.
        screen.Step(70);
        // The tests build their tiles from the target, so an empty one has to stop them here.
        ASSERT_FALSE(game->target.empty());
    }

    std::string File(const std::string& name) const {
        std::string file = name;
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        if (GetParam().lowerCaseFiles)
            for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return file;
    }
    // A name of the screen's entries other than `than`.
    std::string Other(const std::string& than) const {
        // Takes the first entry that differs. If none does, the given name comes back, and the
        // tests that need a wrong tile then fail.
        for (const auto& entry : game->recognisationData)
            if (entry.name != than)
                return entry.name;
        return than;
    }
    // Takes entry names, as the game uses them, and turns them into picture names before laying;
    // the 8 frames then let the game react.
    void Lay(const std::vector<std::string>& names) {
        std::vector<std::string> files;
        files.reserve(names.size());
        for (const auto& name : names) files.push_back(File(name));
        ASSERT_TRUE(LayTiles(*screen.Table(), GetParam().tileSet, files));
        screen.Step(8);
    }
    // Reads the icon's own active flag, so a hidden parent would not change the answer.
    bool Right() const { return game->rightIcon->IsActiveSelf(); }
    bool Wrong() const { return game->wrongIcon->IsActiveSelf(); }
    std::string Prompt() { return screen.Text("Canvas/Prompt/Text"); }
    void Screenshot(const std::string& what) {
        const fs::path shots = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        EXPECT_TRUE(screen.SaveScreenshot(shots / (std::string(GetParam().scene) + "-" + what + ".png")));
    }

    tilebook::testing::ScreenHarness screen;
    Orvo::RecognisationGameManager* game = nullptr;
};

TEST_P(RecognitionGameTest, NoTileAsksForATileAndAWrongTileShowsTheWrongMark) {
    EXPECT_EQ(Prompt(), "Place a Tile");
    EXPECT_FALSE(Right());
    EXPECT_FALSE(Wrong());
    // With any single tile on the board the prompt goes away and a mark takes its place.
    Lay({Other(game->target)});
    EXPECT_TRUE(Wrong());
    EXPECT_FALSE(Right());
    EXPECT_EQ(Prompt(), "");
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), 0);
    Screenshot("wrong");
}

TEST_P(RecognitionGameTest, TwoTilesAskForOneTileAtATimeEvenWithTheRightOne) {
    // The right tile is among the two, yet neither mark may show: the number of tiles is judged
    // before their names.
    Lay({game->target, Other(game->target)});
    EXPECT_EQ(Prompt(), "Place only one tile at a time");
    EXPECT_FALSE(Right());
    EXPECT_FALSE(Wrong());
    EXPECT_EQ(game->numOfTiles, 2);
}

TEST_P(RecognitionGameTest, TheRightTileEarnsAStarOnceAndANewTargetFollows) {
    // A copy, because the game replaces its target later in the test.
    const std::string asked = game->target;
    // Cleared so that a success sound found below can only come from this answer.
    screen.Audio().ClearHistory();
    Lay({asked});
    EXPECT_TRUE(Right());
    EXPECT_FALSE(Wrong());
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), 1);
    const auto played = screen.Audio().PlayedClips();
    EXPECT_NE(std::find(played.begin(), played.end(), "success.wav"), played.end());
    Screenshot("right");

    // The tile stays while the game celebrates: counted once, marks unchanged.
    screen.Step(100);
    // Lay has run 8 frames and the wait 100, so 108 of the 120 frames in two seconds have passed.
    // The 30 that follow bring it to 138, beyond the change of target.
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), 1);
    EXPECT_TRUE(Right());
    EXPECT_EQ(game->target, asked);

    // Two seconds after the answer a new target, never the same; the tile left in view is now wrong.
    screen.Step(30);
    EXPECT_NE(game->target, asked);
    EXPECT_TRUE(Wrong());
    EXPECT_FALSE(Right());
}

TEST_P(RecognitionGameTest, ANewTargetAlwaysDiffersFromThePreviousOne) {
    // One draw could differ by luck, so the rule is checked over 40 draws in a row, each against
    // the one before.
    for (int i = 0; i < 40; ++i) {
        const std::string before = game->target;
        // Called directly and without stepping, so no tile or timer plays a part in the draw.
        game->Reset(false);
        EXPECT_NE(game->target, before) << "draw " << i;
    }
}

TEST_P(RecognitionGameTest, AViewWithoutTheBoardClearsThePromptAndTheMarks) {
    Lay({Other(game->target)});
    // The wrong mark must be showing first, or its absence at the end would prove nothing.
    ASSERT_TRUE(Wrong());
    // The camera turned away from the board (and the tile on it).
    screen.Table()->Scene().showBoard = false;
    screen.Table()->Scene().pieces.clear();
    screen.Step(8);
    EXPECT_FALSE(game->viewIsClear);
    EXPECT_EQ(Prompt(), "");
    EXPECT_FALSE(Wrong());
    EXPECT_FALSE(Right());
}

// The lambda names the runs capitals and colours after their tile sets, in place of plain index
// numbers. GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Screens, RecognitionGameTest,
    ::testing::Values(RecognitionScreen{"LetterRecognisationGamePortrait", "capitals", false},
                      RecognitionScreen{"ColorRecognisationGamePortrait", "colours", true}),
    [](const auto& info) { return std::string(info.param.tileSet); });

}  // namespace
