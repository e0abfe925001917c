/*
 * Checks the shared helpers for the most frequent value, in-place shuffling, opacity fades and
 * delayed actions. The fade and delay tests start routines on a host component and then step a
 * runtime by whole frames, so elapsed time is a frame count and no real waiting is involved. A
 * started routine runs up to its first wait at once, which is why some expectations come before
 * the first step.
 */
#include "common/utilities.h"

#include "platform/runtime.h"
#include "platform/widgets/opacity_group.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace Orvo {
namespace {

enum class Shape { None, Circle, Square, Star };

TEST(CalculateMode, MostFrequentWithFirstAppearanceBreakingTies) {
    using S = Shape;
    struct Case {
        std::vector<S> values;
        S mode;
        int count;
    };
    const Case cases[] = {
        {{S::Circle, S::Square, S::Square, S::Circle}, S::Circle, 2},
        {{S::None, S::Star, S::None}, S::None, 2},
        {{S::Star}, S::Star, 1},
        {{S::Square, S::Circle, S::Circle}, S::Circle, 2},
        {{}, S::None, 0},  // no mode: a count that no "more than half" rule takes
    };
    // In the first row Circle and Square both count 2; the stable sort by count keeps
    // first-appearance order, so Circle wins. In the fourth, Square appears first but its 1 loses
    // to Circle's 2.
    for (const Case& c : cases) {
        auto [mode, count] = Utilities::CalculateMode(c.values);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(count, c.count);
    }
}

TEST(ShuffleArray, KeepsTheElementsAndReachesEveryPermutation) {
    std::vector<int> empty;
    EXPECT_TRUE(Utilities::ShuffleArray(empty).empty());
    std::vector<int> one{5};
    EXPECT_EQ(Utilities::ShuffleArray(one), std::vector<int>{5});

    // The fixed seed makes the counts below repeatable. With 600 shuffles over 6 permutations each
    // is expected about 100 times, so the floor of 50 leaves wide room for chance.
    platform::Random::Shared().Seed(3);
    std::map<std::vector<int>, int> seen;
    for (int i = 0; i < 600; ++i) {
        std::vector<int> three{1, 2, 3};
        std::vector<int>& same = Utilities::ShuffleArray(three);
        EXPECT_EQ(&same, &three);  // in place
        ++seen[three];
    }
    EXPECT_EQ(seen.size(), 6u);
    for (auto& [permutation, count] : seen) EXPECT_GT(count, 50) << "a permutation is far too rare";
}

struct Host : platform::Component {};

class Fades : public ::testing::Test {
  protected:
    platform::Runtime runtime;  // 60 frames per second
    // Declared after the runtime because its initialiser uses it. The host sits on its own object,
    // so hiding or destroying a panel leaves the routine's owner in place.
    Host& host = runtime.CreateObject("Host").AddComponent<Host>();
};

TEST_F(Fades, FadeOutEndsHiddenWithOpacityBackAtOne) {
    platform::Object& panel = runtime.CreateObject("Panel");
    auto& group = panel.AddChild("Inner").AddComponent<platform::OpacityGroup>();
    host.StartRoutine(Utilities::FadeInFadeOutUIElement(panel, false, 0.5f));
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);  // t = 0 before the first frame ends
    runtime.Steps(15);                   // a quarter second
    // 15 frames are 0.25 s of 0.5 s, hence half opacity. One frame changes it by about 0.033, so
    // the tolerance allows a single frame of offset.
    EXPECT_NEAR(group.alpha, 0.5f, 0.04f);
    EXPECT_TRUE(panel.IsActiveSelf());  // stays shown while it fades
    runtime.Steps(20);
    EXPECT_FALSE(panel.IsActiveSelf());
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);
}

TEST_F(Fades, FadeInShowsAtZeroAndEndsOpaque) {
    platform::Object& panel = runtime.CreateObject("Panel");
    auto& group = panel.AddComponent<platform::OpacityGroup>();
    panel.SetActive(false);
    host.StartRoutine(Utilities::FadeInFadeOutUIElement(panel, true, 0.5f));
    EXPECT_TRUE(panel.IsActiveSelf());
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);
    runtime.Steps(40);
    EXPECT_TRUE(panel.IsActiveSelf());
    EXPECT_FLOAT_EQ(group.alpha, 1.0f);
}

TEST_F(Fades, AnElementDestroyedWhileItFadesIsNotTouchedAgain) {
    // The fade's host outlives the element; the element's memory goes at the end of its frame,
    // so touching it after the fade resumes is a use after free (seen by the sanitizer builds).
    platform::Object& panel = runtime.CreateObject("Panel");
    panel.AddComponent<platform::OpacityGroup>();
    host.StartRoutine(Utilities::FadeInFadeOutUIElement(panel, false, 0.5f));
    // Five of about 30 frames leave the fade suspended midway; the 60 steps after the destruction
    // make it resume and find the group's lifetime expired.
    runtime.Steps(5);
    runtime.Destroy(panel);
    runtime.Steps(60);
    EXPECT_EQ(runtime.Find("Panel"), nullptr);
    EXPECT_FALSE(host.IsDestroyed());
}

TEST_F(Fades, WithoutAnOpacityGroupOnlyShowsOrHidesAtOnce) {
    platform::Object& panel = runtime.CreateObject("Panel");
    bool after = false;
    // The lambda takes its references as parameters, which the coroutine frame keeps; captures
    // would live in the temporary lambda, gone after this statement.
    host.StartRoutine([](platform::Object& p, bool& reached) -> platform::Routine {
        co_await Utilities::FadeInFadeOutUIElement(p, false, 2.0f);
        reached = true;
    }(panel, after));
    EXPECT_TRUE(after);  // no frame waited
    EXPECT_FALSE(panel.IsActiveSelf());
}

TEST_F(Fades, DelayRunsOnceAfterTheDurationAndNeverAfterItsHostIsGone) {
    int calls = 0;
    Utilities::DelayBeforeAction(host, 2.0f, [&] { ++calls; });
    EXPECT_EQ(calls, 0);  // returns at once
    // 119 frames are about 1.98 s, just short of the 2 s delay; the next one reaches it.
    runtime.Steps(119);
    EXPECT_EQ(calls, 0);
    runtime.Step();
    EXPECT_EQ(calls, 1);
    runtime.Steps(200);
    EXPECT_EQ(calls, 1);

    platform::Object& other = runtime.CreateObject("Other");
    auto& doomed = other.AddComponent<Host>();
    // Adding 10 would make a wrongly run action show as 11.
    Utilities::DelayBeforeAction(doomed, 0.5f, [&] { calls += 10; });
    runtime.Destroy(other);
    runtime.Steps(60);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace Orvo
