/*
 * Tests the kit's text functions with direct calls, and the checker on a live runtime without a
 * scene. In the checker tests, text goes from TypingPump into the runtime's input, KeyboardInput
 * turns it into events, and StringChecker answers with its own. The fixture logs those answers in
 * one string: "+C" for a right letter, "-X" for a wrong one, then " won" or " lost". The keyboard
 * flag and the events are static, so they are shared by the tests of one process.
 */
#include "platform/input.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "wordkit/keyboard_input.h"
#include "wordkit/string_checker.h"
#include "wordkit/string_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Vantor::CodeLibrary;

using Strings = std::vector<std::string>;

TEST(ShuffleTest, EmptyAndSingleArraysComeBackUnchangedAndEveryOrderOfThreeOccurs) {
    std::vector<int> empty;
    // Compares addresses: the call must return the very vector it was given, not a copy.
    EXPECT_EQ(&Shuffle::ShuffleArray(empty), &empty);
    EXPECT_TRUE(empty.empty());
    std::vector<int> one{7};
    EXPECT_EQ(Shuffle::ShuffleArray(one), std::vector<int>{7});

    // The fixed seed makes the 200 draws repeatable. Three values have 3! = 6 orders, so each is
    // expected about 33 times.
    platform::Random::Shared().Seed(11);
    std::set<std::vector<int>> seen;
    for (int i = 0; i < 200; ++i) {
        std::vector<int> three{1, 2, 3};
        seen.insert(Shuffle::ShuffleList(three));
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(ShuffleTest, ShuffleChildrenKeepsEveryChildInSomeOrder) {
    platform::Runtime runtime;
    platform::Object& parent = runtime.CreateObject("Row");
    for (const char* name : {"a", "b", "c", "d"}) parent.AddChild(name);
    platform::Random::Shared().Seed(2);
    std::set<std::string> orders;
    for (int i = 0; i < 60; ++i) {
        Shuffle::ShuffleChildren(parent);
        std::string order;
        for (const auto& child : parent.Children()) order += child->Name();
        // Sorting the names shows a lost or doubled child whatever the order: anything but "abcd"
        // ends the test at once.
        std::string sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, "abcd");
        orders.insert(order);
    }
    // Four children have 24 possible orders; more than four different ones in 60 rounds is a loose
    // bound that does not depend on the exact draws.
    EXPECT_GT(orders.size(), 4u) << "the children come out in changing orders";
}

struct SplitCase {
    std::string text;
    char separator;
    Strings parts;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, KeepsEveryPartInOrderAndJoinsBack) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitString::SplitStringByCharacter(c.text, c.separator), c.parts);
    // Combine gets no separator, so the parts of "one two" join to "onetwo" and not to the input
    // text.
    std::string joined;
    for (const auto& part : c.parts) joined += part;
    EXPECT_EQ(CombineString::Combine(c.parts), joined);
}

// The cases cover separators side by side, at both ends and absent, and an empty text, which still
// gives one empty part.
INSTANTIATE_TEST_SUITE_P(Cases, SplitTest,
                         ::testing::Values(SplitCase{"one two", ' ', {"one", "two"}},
                                           SplitCase{"a,,b", ',', {"a", "", "b"}},
                                           SplitCase{",a,", ',', {"", "a", ""}}, SplitCase{"", ',', {""}},
                                           SplitCase{"word", ' ', {"word"}}));

TEST(StringUtilitiesTest, IndividualsAndTheJumblesKeepTheLetters) {
    // The extra parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(SplitString::SplitStringToIndividuals("cat"), (Strings{"c", "a", "t"}));
    EXPECT_EQ(CombineString::Combine(Strings{}), "");

    platform::Random::Shared().Seed(4);
    const JumbledToIndividuals letters = JumbleString::Individual("cat");
    EXPECT_EQ(letters.original, "cat");
    EXPECT_EQ(letters.splitToAlphabets_Ordered, (Strings{"c", "a", "t"})) << "the input's order";
    // The shuffled order is not fixed by the test, so a sorted copy is compared; it shows that the
    // same letters are all there.
    Strings sorted = letters.splitToAlphabets_Jumbled;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Strings{"a", "c", "t"}));
    EXPECT_EQ(letters.jumbled_ToAlphabets, CombineString::Combine(letters.splitToAlphabets_Jumbled));

    std::set<std::string> joined;
    // Two parts have only two orders, so 40 rounds should meet both. The space they were split at
    // is missing from both joined texts.
    for (int i = 0; i < 40; ++i) {
        const JumbledByCharacter words = JumbleString::ByCharacter("one two", ' ');
        EXPECT_EQ(words.splitByCharacter_Ordered, (Strings{"one", "two"}));
        joined.insert(words.jumbled_ByCharacter);
    }
    EXPECT_EQ(joined, (std::set<std::string>{"onetwo", "twoone"}));
}

// Hands the frame loop what a test types, as a window's event pump hands it the keyboard's.
class TypingPump : public platform::EventPump {
  public:
    void Poll(platform::Input& input) override {
        input.Type(pending);
        // Cleared once handed over, so each text is typed in one frame only and later steps
        // deliver nothing.
        pending.clear();
    }
    std::string pending;
};

// A checker on a live object, fed through the keyboard reader as typing would reach it.
class StringCheckerTest : public ::testing::Test {
  public:
    void SetUp() override {
        // The pump has to be in place before the first step, since the runtime gets its typing
        // from there.
        runtime.SetEventPump(&pump);
        platform::Object& object = runtime.CreateObject("Typing");
        object.AddComponent<KeyboardInput>();
        checker = &object.AddComponent<StringChecker>();
        keep.push_back(
            StringChecker::CorrectValueEntered.Connect([this](const std::string& s) { events += "+" + s; }));
        keep.push_back(StringChecker::IncorrectValueEntered.Connect(
            [this](const std::string& s) { events += "-" + s; }));
        keep.push_back(StringChecker::RoundWon.Connect([this] { events += " won"; }));
        keep.push_back(StringChecker::RoundLost.Connect([this] { events += " lost"; }));
        // The first step lets the checker start, so each test begins with the sample sentence as
        // the answer and an empty event log.
        runtime.Step();
    }
    void Type(const std::string& text) {
        // Replaces the pending text; the single step then delivers all of it, so a whole word is
        // checked within one frame.
        pump.pending = text;
        runtime.Step();
    }

    // Declared before the runtime and so destroyed after it, because the runtime is given a
    // pointer to the pump.
    TypingPump pump;
    platform::Runtime runtime;
    StringChecker* checker = nullptr;
    std::vector<platform::Connection> keep;
    std::string events;
};

TEST_F(StringCheckerTest, StartsWithTheSampleSentenceAndLetsTheKeyboardBeRead) {
    EXPECT_EQ(checker->answer, "the red hen");
    EXPECT_TRUE(KeyboardInput::canInput);
}

// One round: the answer, the checker's three switches, the text typed, then the sequence and event
// log expected at the end. A backspace leaves no mark in the log.
struct TypingCase {
    const char* name;
    std::string answer;
    bool autoTypeSpaces;
    bool addWrongInput;
    bool ignoreCase;
    std::string typed;  // "\b" is backspace
    Strings entered;
    std::string events;
};

class TypingTest : public StringCheckerTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, ChecksEachLetterAndTheEnd) {
    const TypingCase& c = GetParam();
    checker->autoTypeSpaces = c.autoTypeSpaces;
    checker->addWrongInput = c.addWrongInput;
    checker->ignoreCase = c.ignoreCase;
    // Replaces the sample sentence begun in SetUp; the switches are set first so that they hold
    // from the first letter.
    checker->StartTyping(c.answer);
    Type(c.typed);
    EXPECT_EQ(checker->valuesEntered, c.entered);
    EXPECT_EQ(events, c.events);
}

// Two cases to trace. "TO GO" without filled spaces: "T" and "O" match, the typed space raises no
// letter event, then "G" and "O" are both compared with the space at index 2 and fail, so the
// sequence stays at two. "TO\bOGO" with filled spaces: backspace removes the space and "O", the
// second "O" brings both back, and "GO" wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypingTest,
    ::testing::Values(
        TypingCase{"CaseIsIgnored", "cat", false, false, true, "CAT", {"C", "A", "T"}, "+C+A+T won"},
        TypingCase{"AWrongLetterIsNotKept", "cat", false, false, true, "CX", {"C"}, "+C-X"},
        TypingCase{
            "AWrongLetterKeptLosesTheRound", "cat", false, true, true, "CXT", {"C", "X", "T"}, "+C-X+T lost"},
        TypingCase{"SpacesAreFilledIn",
                   "to go",
                   true,
                   false,
                   true,
                   "TOGO",
                   {"T", "O", " ", "G", "O"},
                   "+T+O+G+O won"},
        TypingCase{"TypedSpacesAreIgnoredWhenFilledIn",
                   "to go",
                   true,
                   false,
                   true,
                   "TO GO",
                   {"T", "O", " ", "G", "O"},
                   "+T+O+G+O won"},
        TypingCase{"WithoutFillingSpacesAnAnswerWithASpaceCannotEnd",
                   "to go",
                   false,
                   false,
                   true,
                   "TO GO",
                   {"T", "O"},
                   "+T+O-G-O"},
        TypingCase{"LettersAfterTheEndAreIgnored", "hi", false, false, true, "HIX", {"H", "I"}, "+H+I won"},
        TypingCase{"BackspaceTakesTheLastLetterBack",
                   "cat",
                   false,
                   false,
                   true,
                   "CA\b\bCAT",
                   {"C", "A", "T"},
                   "+C+A+C+A+T won"},
        TypingCase{"BackspaceTakesAFilledSpaceWithItsLetter",
                   "to go",
                   true,
                   false,
                   true,
                   "TO\bOGO",
                   {"T", "O", " ", "G", "O"},
                   "+T+O+O+G+O won"},
        TypingCase{"ExactCaseWhenIgnoreCaseIsClear",
                   "Cat",
                   false,
                   false,
                   false,
                   "cCat",
                   {"C", "a", "t"},
                   "-c+C+a+t won"},
        TypingCase{
            "DigitsAndPunctuationAreNotLetters", "ab", false, false, true, "a1!b", {"a", "b"}, "+a+b won"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StringCheckerTest, NothingIsReadWhileTheKeyboardIsOff) {
    checker->StartTyping("cat");
    // Has to follow StartTyping, which turns the keyboard on.
    KeyboardInput::canInput = false;
    Type("C");
    EXPECT_TRUE(checker->valuesEntered.empty());
    KeyboardInput::canInput = true;
    Type("C");
    // One entry, not two: the "C" typed while the keyboard was off is discarded, not kept for
    // later.
    EXPECT_EQ(checker->valuesEntered, Strings{"C"});
}

TEST_F(StringCheckerTest, AnInactiveCheckerStopsListening) {
    checker->StartTyping("cat");
    // Only the checker is disabled. KeyboardInput on the same object still raises the letter
    // event, so the empty sequence shows that the checker has dropped its connection.
    checker->SetEnabled(false);
    Type("C");
    EXPECT_TRUE(checker->valuesEntered.empty());
    EXPECT_EQ(events, "");
}

}  // namespace
