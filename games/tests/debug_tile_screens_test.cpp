/*
 * Checks the debug tile screens from the outside: loads a scene in the harness, lays tiles on its
 * table, steps it and reads the texts on the screen. One parameterised test covers four scenes and
 * saves a screenshot of each; a second one follows the buttons between screens.
 */
#include "games/debug_tile_screen.h"
#include "games/tests/tile_table.h"
#include "platform/object.h"
#include "recognition/template_recognizer.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct DebugScreen {
    const char* scene;
    const char* tileSet;
    std::vector<std::string> tiles;  // picture file stems, left to right
    // The names expected in the readout, in the order of `tiles`; they can differ from the file
    // stems, as "a" does from "small-a".
    std::vector<std::string> descriptions;
};

// Each debug tile screen with tiles of its own set: the readout names them left to right and the
// preview shows the analysed frames with their overlays.
class DebugTileScreensTest : public ::testing::TestWithParam<DebugScreen> {};

TEST_P(DebugTileScreensTest, NamesTheTilesItFindsAndShowsThePreview) {
    const DebugScreen& param = GetParam();
    ASSERT_TRUE(fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" /
                           (std::string(param.scene) + ".json")))
        << "build the content first (target tilebook_content)";
    tilebook::testing::ScreenHarness screen;
    ASSERT_TRUE(screen.Load(param.scene));
    auto* checker = screen.Get<Orvo::DebugTileScreen>("Checker");
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->tileSet, param.tileSet);
    EXPECT_EQ(screen.Text("Canvas/Title/Text"), "Tile check: " + std::string(param.tileSet));
    ASSERT_NE(screen.Table(), nullptr);
    ASSERT_TRUE(games_test::LayTiles(*screen.Table(), param.tileSet, param.tiles));
    // The checks below want a steady reading, so the screen gets 60 steps to reach it.
    screen.Step(60);

    EXPECT_GT(checker->FramesWithBoard(), 0);
    EXPECT_EQ(checker->FramesWithBoard(), checker->FramesAnalysed()) << "the board is in every frame";
    const std::string shown = screen.Text("Canvas/Tiles/Text");
    std::string names = std::to_string(param.tiles.size()) + " tiles";
    // The first line break ends the summary line; each tile then has a line of its own, opening
    // with its name and two spaces. For tiles 1, 4 and 7 the loop checks the second, third and
    // fourth lines. The spaces keep "1" from passing on a line that starts with "10".
    std::size_t at = shown.find('\n');
    for (const std::string& description : param.descriptions) {
        // npos plus 1 wraps to 0, so without this stop the next check would read the summary line.
        ASSERT_NE(at, std::string::npos) << shown;
        EXPECT_EQ(shown.substr(at + 1, description.size() + 2), description + "  ") << shown;
        at = shown.find('\n', at + 1);
    }
    EXPECT_EQ(shown.substr(0, names.size()), names);
    EXPECT_NE(shown.find("steady 100%"), std::string::npos) << shown;
    // 11 is the length of "Board found"; the text after it is left open.
    EXPECT_EQ(screen.Text("Canvas/Board/Text").substr(0, 11), "Board found");

    auto* recognizer = screen.runtime().FindComponent<Orvo::OpenCV::TemplateRecognizer>();
    ASSERT_NE(recognizer, nullptr);
    EXPECT_TRUE(recognizer->showPreview) << "a debug screen always shows the analysed frames";
    ASSERT_NE(recognizer->PreviewTexture(), nullptr);

    const fs::path shots = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(screen.SaveScreenshot(shots / (std::string(param.scene) + "-tiles.png")));
}

// The scene name becomes the last part of the test's name, which GoogleTest wants unique and made
// of letters, digits and underscores, so each scene can stand here only once.
INSTANTIATE_TEST_SUITE_P(
    Screens, DebugTileScreensTest,
    ::testing::Values(DebugScreen{"DebugMatchTest", "numbers", {"1", "4", "7"}, {"1", "4", "7"}},
                      DebugScreen{"DebugAlphabets", "capitals", {"K", "Q", "W"}, {"K", "Q", "W"}},
                      DebugScreen{"DebugNumbers", "numbers", {"0", "9"}, {"0", "9"}},
                      DebugScreen{"DebugSelectionScenePortrait",
                                  "small",
                                  {"small-a", "small-g", "small-y"},
                                  {"a", "g", "y"}}),
    [](const auto& info) { return std::string(info.param.scene); });

// Goes to the letters check, back, then to the numbers check; the two steps after each press let
// the new screen open before its name is read.
TEST(DebugSelectionScreen, ItsButtonsOpenTheOtherTileChecks) {
    tilebook::testing::ScreenHarness screen;
    ASSERT_TRUE(screen.Load("DebugSelectionScenePortrait"));
    ASSERT_TRUE(screen.Press("Canvas/Letters"));
    screen.Step(2);
    EXPECT_EQ(screen.ScreenName(), "DebugAlphabets");
    ASSERT_TRUE(screen.Press("Canvas/Back"));
    screen.Step(2);
    EXPECT_EQ(screen.ScreenName(), "DebugSelectionScenePortrait");
    ASSERT_TRUE(screen.Press("Canvas/Numbers"));
    screen.Step(2);
    EXPECT_EQ(screen.ScreenName(), "DebugMatchTest");
}

}  // namespace
