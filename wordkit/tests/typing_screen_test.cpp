/*
 * Plays one word from start to finish on the loaded TypingGamePortrait scene and checks boxes,
 * message, sounds and the change to the next word. SetUp loads the scene and looks up the game and
 * its checker. Type queues text on the window and steps the screen, after which Boxes reads back
 * what the letter boxes show.
 */
#include "platform/object.h"
#include "platform/random.h"
#include "platform/render/window.h"
#include "platform/widgets/text.h"
#include "testing/screen_harness.h"
#include "wordkit/string_checker.h"
#include "wordkit/typing_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TypingScreenTest : public ::testing::Test {
  public:
    void SetUp() override {
        // The scene file comes from a separate build target; failing here names that target
        // instead of leaving a bare load failure.
        ASSERT_TRUE(
            fs::exists(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" / "TypingGamePortrait.json"))
            << "build the content first (target tilebook_content)";
        // Seeded before the scene loads, so that the shuffle in TypingGame::OnStart draws the same
        // word order on every run.
        platform::Random::Shared().Seed(9);
        ASSERT_TRUE(screen.Load("TypingGamePortrait"));
        game = screen.Get<Vantor::CodeLibrary::TypingGame>("Game");
        checker = screen.Get<Vantor::CodeLibrary::StringChecker>("Typing");
        ASSERT_NE(game, nullptr);
        ASSERT_NE(checker, nullptr);
        ASSERT_NE(screen.window(), nullptr);
    }
    void Type(const std::string& text) {
        // Through the window, as the keyboard's typing reaches the frame loop.
        screen.window()->QueueText(text);
        screen.Step();
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> letters;
        for (platform::Object* box : game->Boxes())
            letters.push_back(box->GetComponentInChildren<platform::widgets::Text>(true)->text);
        return letters;
    }
    void Screenshot(const std::string& what) {
        const fs::path shots = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
        fs::create_directories(shots);
        EXPECT_TRUE(screen.SaveScreenshot(shots / ("TypingGamePortrait-" + what + ".png")));
    }

    tilebook::testing::ScreenHarness screen;
    Vantor::CodeLibrary::TypingGame* game = nullptr;
    Vantor::CodeLibrary::StringChecker* checker = nullptr;
};

TEST_F(TypingScreenTest, RightAndWrongLettersShowAsTypedAndTheWordsEndIsCelebrated) {
    const std::string word = game->CurrentWord();
    // The steps below read word[1] and need the word to be still unfinished after its first
    // letter.
    ASSERT_GE(word.size(), 3u);
    EXPECT_EQ(checker->answer, word);
    EXPECT_EQ(game->Boxes().size(), word.size());
    const auto spoken = screen.Audio().PlayedClips();
    ASSERT_FALSE(spoken.empty()) << "the word is spoken";

    // The first letter, then a wrong one: the right letter stays, the wrong one is named.
    Type(std::string(1, static_cast<char>(std::tolower(word[0]))));
    // Answers are upper case, so 'Z' is used only when 'Q' would be the right second letter.
    const char wrong = word[1] == 'Q' ? 'Z' : 'Q';
    Type(std::string(1, wrong));
    std::vector<std::string> expected(word.size());
    // The letter was typed in lower case, but ShowTyped puts it in the box in upper case.
    expected[0] = std::string(1, word[0]);
    EXPECT_EQ(Boxes(), expected);
    EXPECT_EQ(screen.Text("Canvas/Message"), std::string(1, wrong) + " is not right. Try again!");
    Screenshot("typing");

    // Backspace takes the letter back; then the whole word.
    Type("\b");
    EXPECT_EQ(Boxes(), std::vector<std::string>(word.size()));
    // Emptied so that the "success.wav" found below must come from finishing the word and not from
    // earlier play.
    screen.Audio().ClearHistory();
    Type(word);
    EXPECT_EQ(Boxes()[word.size() - 1], std::string(1, word.back()));
    EXPECT_EQ(game->WordsDone(), 1);
    EXPECT_EQ(screen.Text("Canvas/Message"), "Well done!");
    const auto played = screen.Audio().PlayedClips();
    EXPECT_NE(std::find(played.begin(), played.end(), "success.wav"), played.end());
    Screenshot("done");

    // Letters typed while the word is celebrated go nowhere; two seconds later the next word.
    Type("X");
    // The checker drops the "X" because its sequence is already as long as the answer.
    EXPECT_EQ(checker->valuesEntered.size(), word.size());
    // These 110 steps must end inside the game's nextWordDelay and the 12 after them must pass it,
    // so a change to the delay or the frame length moves both numbers.
    screen.Step(110);
    EXPECT_EQ(game->CurrentWord(), word) << "still celebrating";
    screen.Step(12);
    // Needs a scene list whose next entry in the shuffled order is a different word.
    EXPECT_NE(game->CurrentWord(), word);
    EXPECT_EQ(checker->answer, game->CurrentWord());
    EXPECT_TRUE(checker->valuesEntered.empty());
    EXPECT_EQ(screen.Text("Canvas/Message"), "");
}

}  // namespace
