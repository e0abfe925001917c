#include "platform/log.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

class WordScreensLoadTest : public ::testing::TestWithParam<const char*> {};

// Each screen loads as the app loads it and runs a while without an unknown name, a missing
// picture or clip, or a failing component on the way.
TEST_P(WordScreensLoadTest, RunsWithoutUnknownNamesOrMissingAssets) {
    platform::LogCapture log;
    {
        tilebook::testing::ScreenHarness screen;
        ASSERT_TRUE(screen.Load(GetParam()));
        screen.Step(150);
        EXPECT_EQ(screen.ScreenName(), GetParam());
    }
    for (std::string line : log.Lines()) {
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* sign : {"unknown", "cannot", "missing", "not found", "error", "disabled"})
            EXPECT_EQ(line.find(sign), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WordScreensLoadTest,
                         ::testing::Values("SpellingGamePortrait", "FillInTheBlanksPortrait",
                                           "LetterRecognisationGamePortrait",
                                           "ColorRecognisationGamePortrait", "TypingGamePortrait",
                                           "DebugMatchTest", "DebugAlphabets", "DebugNumbers",
                                           "DebugSelectionScenePortrait"));

}  // namespace
