/*
 * Checks, frame by frame, how a SceneTransition uncovers a screen and covers it again. The tests
 * choose animation kinds and covers, step a fixed-rate runtime and read scale, opacity or the
 * current clip to see when the motion ends and when the callback runs. Timing is counted in
 * frames: half a second is 30 steps. The last test loads screens from JSON files in a temporary
 * folder instead, and follows a GameStateManager scene change through the leave to the next
 * screen.
 */
#include "app/scene_transition.h"
#include "app/game_state_manager.h"
#include "app/transition_components.h"
#include "platform/animation/animator.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/widget_components.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace Orvo {
namespace {

namespace fs = std::filesystem;

// A screen with a cover to open, a cover to leave with and a transition controller. The controller
// is added last so that its opening starts in the first frame.
class TransitionTest : public ::testing::Test {
  protected:
    // Wires the fixture's two covers to a new transition. The fields are set before the first
    // Step, so the opening already sees the chosen kinds. The leave cover starts at x scale 0, so
    // it has no width until a leave grows it. openedAt gets the frame number of each completed
    // opening.
    SceneTransition& Make(AnimationType opening, AnimationType leave) {
        cover.AddComponent<platform::widgets::Image>();
        cover.AddComponent<platform::OpacityGroup>();
        leaveCover.AddComponent<platform::widgets::Image>();
        leaveCover.transform().scale = {0, 1, 1};
        auto& transition = runtime.CreateObject("Transition").AddComponent<SceneTransition>();
        transition.transitionUI = &cover;
        transition.leaveUI = &leaveCover;
        transition.onTransitionAnimation = opening;
        transition.onLeaveAnimation = leave;
        transition.onTransitionComplete.AddListener(
            [this] { openedAt.push_back(runtime.clock().FrameCount()); });
        return transition;
    }

    platform::Runtime runtime;  // 60 frames per second
    // Both references are initialised from runtime, so they must stay declared below it.
    platform::Object& cover = runtime.CreateObject("Cover");
    platform::Object& leaveCover = runtime.CreateObject("LeaveCover");
    std::vector<std::int64_t> openedAt;
};

TEST_F(TransitionTest, OpeningScaleXShrinksTheCoverSidewaysThenCompletesOneFrameLater) {
    Make(AnimationType::ScaleX, AnimationType::None);
    std::vector<float> scales;
    std::int64_t reachedZero = -1;
    for (int frame = 1; frame <= 40; ++frame) {
        runtime.Step();
        const auto& scale = cover.transform().scale;
        scales.push_back(scale.x);
        EXPECT_FLOAT_EQ(scale.y, 1.0f) << "frame " << frame;
        EXPECT_FLOAT_EQ(scale.z, 0.0f) << "frame " << frame;
        if (scale.x == 0.0f && reachedZero < 0)
            reachedZero = runtime.clock().FrameCount();
    }
    for (std::size_t i = 1; i < scales.size(); ++i) EXPECT_LE(scales[i], scales[i - 1]) << "frame " << i + 1;
    // Index 14 holds frame 15, and 15 / 60 is 0.25 s: half of the 0.5 s duration, so half the
    // width is left.
    EXPECT_NEAR(scales[14], 0.5f, 0.02f) << "half way after a quarter of a second";
    ASSERT_GT(reachedZero, 0);
    // The tolerance is one and a half frames, so 0 may be reached in frame 29, 30 or 31. The
    // completion has no such slack: it must come exactly one frame later.
    EXPECT_NEAR(reachedZero / 60.0, 0.5, 1.5 / 60.0) << "reaches 0 after the duration";
    ASSERT_EQ(openedAt.size(), 1u);
    EXPECT_EQ(openedAt[0], reachedZero + 1);
}

TEST_F(TransitionTest, OpeningScaleYAndFadeAndNone) {
    struct Case {
        AnimationType type;
        bool completes;
    };
    for (const Case c : {Case{AnimationType::ScaleY, true}, Case{AnimationType::Fade, true},
                         Case{AnimationType::None, false}}) {
        // A separate runtime for each case keeps the kinds apart. Its 45 frames are 0.75 s, enough
        // for the 0.5 s opening and the frame after it.
        platform::Runtime run;
        auto& object = run.CreateObject("Cover");
        object.AddComponent<platform::OpacityGroup>();
        auto& transition = run.CreateObject("T").AddComponent<SceneTransition>();
        transition.transitionUI = &object;
        transition.onTransitionAnimation = c.type;
        int completed = 0;
        transition.onTransitionComplete.AddListener([&] { ++completed; });
        run.Steps(45);
        EXPECT_EQ(completed, c.completes ? 1 : 0) << "kind " << static_cast<int>(c.type);
        if (c.type == AnimationType::ScaleY) {
            EXPECT_FLOAT_EQ(object.transform().scale.x, 1.0f);
            EXPECT_FLOAT_EQ(object.transform().scale.y, 0.0f);
        }
        if (c.type == AnimationType::Fade) {
            EXPECT_FALSE(object.IsActiveSelf()) << "a faded-out cover is hidden";
            // The fade ends with the cover inactive but its alpha back at 1, so showing it again
            // without setting alpha would give an opaque cover.
            EXPECT_FLOAT_EQ(object.GetComponent<platform::OpacityGroup>()->alpha, 1.0f);
        }
    }
}

TEST_F(TransitionTest, LeaveFadeShowsTheCoverAtZeroAndRunsTheActionOneFrameAfterItIsOpaque) {
    auto& transition = Make(AnimationType::Fade, AnimationType::Fade);
    runtime.Steps(45);  // opening over: the cover is hidden
    ASSERT_FALSE(cover.IsActiveSelf());
    auto& group = *cover.GetComponent<platform::OpacityGroup>();
    std::int64_t ranAt = -1;
    // A fade leave reuses the opening's cover, not leaveUI: the call itself shows it again and
    // sets alpha to 0, before another frame runs.
    transition.OnLeave([&] { ranAt = runtime.clock().FrameCount(); });
    EXPECT_TRUE(cover.IsActiveSelf());
    EXPECT_FLOAT_EQ(group.alpha, 0.0f);
    std::int64_t opaqueAt = -1;
    float previous = 0.0f;
    for (int frame = 0; frame < 45 && ranAt < 0; ++frame) {
        runtime.Step();
        EXPECT_GE(group.alpha, previous) << "frame " << runtime.clock().FrameCount();
        previous = group.alpha;
        if (group.alpha == 1.0f && opaqueAt < 0)
            opaqueAt = runtime.clock().FrameCount();
    }
    ASSERT_GT(opaqueAt, 0);
    // The leave began at frame 45, so full opacity is due at frame 75, give or take one.
    EXPECT_NEAR((opaqueAt - 45) / 60.0, 0.5, 1.5 / 60.0);
    EXPECT_EQ(ranAt, opaqueAt + 1);
}

TEST_F(TransitionTest, LeaveScaleXGrowsTheLeaveCoverAndScaleYToo) {
    for (const AnimationType type : {AnimationType::ScaleX, AnimationType::ScaleY}) {
        platform::Runtime run;
        auto& leave = run.CreateObject("Leave");
        auto& transition = run.CreateObject("T").AddComponent<SceneTransition>();
        transition.leaveUI = &leave;
        transition.onLeaveAnimation = type;
        run.Step();
        int ran = 0;
        transition.OnLeave([&] { ++ran; });
        const auto& scale = leave.transform().scale;
        // No step has run since OnLeave, so the call itself puts the animated axis at 0. scale is
        // a reference, so the later checks see current values: near 0.5 after 15 frames, 1 after
        // 45.
        EXPECT_FLOAT_EQ(type == AnimationType::ScaleX ? scale.x : scale.y, 0.0f);
        run.Steps(15);
        EXPECT_NEAR(type == AnimationType::ScaleX ? scale.x : scale.y, 0.5f, 0.02f);
        run.Steps(30);
        EXPECT_FLOAT_EQ(scale.x, 1.0f);
        EXPECT_FLOAT_EQ(scale.y, 1.0f);
        EXPECT_EQ(ran, 1);
    }
}

// The opening kind matters here: after an Animation opening, a leave of kind None still completes,
// with the OnLeave trigger starting the Close clip on the cover's animator. With a Fade opening
// the same leave kind does not complete, as a later test shows.
TEST_F(TransitionTest, LeaveNoneAfterAnAnimatedOpeningFiresOnLeaveAndRunsTheActionAfterTheDuration) {
    auto& animator = cover.AddComponent<platform::animation::Animator>();
    auto controller = platform::animation::ParseAnimatorController(nlohmann::json::parse(R"({
        "clips": { "Open": { "length": 0.5 }, "Close": { "length": 0.5 } },
        "triggers": { "OnTransition": "Open", "OnLeave": "Close" } })"));
    ASSERT_TRUE(controller.ok());
    animator.SetController(std::move(controller).value());
    auto& transition = Make(AnimationType::Animation, AnimationType::None);
    runtime.Step();
    EXPECT_EQ(animator.CurrentClip(), "Open");
    runtime.Steps(40);
    ASSERT_EQ(openedAt.size(), 1u);
    EXPECT_NEAR((openedAt[0] - 1) / 60.0, 0.5, 1.5 / 60.0) << "the opening completes after the duration";

    int ran = 0;
    const std::int64_t leftAt = runtime.clock().FrameCount();
    transition.OnLeave([&] { ++ran; });
    EXPECT_EQ(animator.CurrentClip(), "Close");
    // 28 frames are 0.467 s, just short of the 0.5 s duration; 4 more make 0.533 s, and the action
    // has run.
    runtime.Steps(28);
    EXPECT_EQ(ran, 0);
    runtime.Steps(4);
    EXPECT_EQ(ran, 1);
    (void)leftAt;
}

TEST_F(TransitionTest, OnLeaveDropsTheConfiguredListenersAndRunsOnlyTheNewestActionOnce) {
    auto& transition = Make(AnimationType::None, AnimationType::ScaleX);
    int configured = 0, first = 0, second = 0;
    transition.onLeaveComplete.AddConfiguredListener([&] { ++configured; });
    runtime.Step();
    transition.OnLeave([&] { ++first; });
    runtime.Steps(10);
    // Ten frames are a third of the way into the first leave. The second call replaces the first
    // action, and the 60 frames after it give a leftover first action time to show up in the
    // counts.
    transition.OnLeave([&] { ++second; });  // a second tap while leaving
    runtime.Steps(60);
    EXPECT_EQ(configured, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(openedAt.empty()) << "an opening of kind None raises nothing";
}

TEST_F(TransitionTest, ALeaveWithoutAnimationNeverCompletesAndSaysSo) {
    platform::LogCapture log;
    auto& transition = Make(AnimationType::Fade, AnimationType::None);
    int ran = 0;
    transition.OnLeave([&] { ++ran; });
    runtime.Steps(120);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(log.Contains("never completes"));
}

TEST(TransitionScreens, TheGameStateLoadsTheNextScreenWhenTheLeaveHasFinished) {
    std::random_device seed;
    const fs::path folder = fs::temp_directory_path() / ("tilebook-transition-" + std::to_string(seed()));
    fs::create_directories(folder);
    // The two animation kinds are given once by name and once by number, so this load covers both
    // forms.
    std::ofstream(folder / "First.json") << R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Cover", "layout": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
             "components": [{"type": "Image", "fields": {"color": "#ffcc33"}}, {"type": "OpacityGroup"}]},
            {"name": "LeaveCover", "scale": [0, 1, 1], "layout": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
             "components": [{"type": "Image", "fields": {"color": "#3399ff"}}]}]},
        {"name": "Transition", "components": [{"type": "SceneTransition", "fields": {
            "duration": 0.5, "transitionUI": "Canvas/Cover", "onTransitionAnimation": "Fade",
            "leaveUI": "Canvas/LeaveCover", "onLeaveAnimation": 1}}]},
        {"name": "State", "components": [{"type": "GameStateManager", "fields": {"sceneTransition": "Transition"}}]}]})";
    std::ofstream(folder / "Second.json") << R"({"objects": [{"name": "Here"}]})";
    std::ofstream(folder / "Bad.json")
        << R"({"objects": [{"name": "T", "components": [{"type": "SceneTransition", "fields": {"onLeaveAnimation": "Spin"}}]}]})";

    platform::Runtime runtime;
    runtime.screens().SetSceneFolders({folder});
    platform::RegisterWidgetComponents(runtime.registry());
    RegisterTransitionComponents(runtime.registry());
    GameStateManager::Register(runtime.registry());
    platform::LogCapture log;
    EXPECT_FALSE(runtime.screens().Load("Bad").ok()) << "an unknown animation type fails the load";
    EXPECT_TRUE(log.Contains("expected an animation type"));
    ASSERT_TRUE(runtime.screens().Load("First").ok());
    runtime.Steps(40);
    GameStateManager::GetInstance()->LoadScene("Second");
    // The 40 frames before LoadScene let the opening finish. 20 frames into the leave are 0.33 s,
    // before its 0.5 s end; 20 more reach 0.67 s, past it.
    runtime.Steps(20);
    EXPECT_EQ(runtime.screens().ActiveScreenName(), "First") << "the leave is still playing";
    runtime.Steps(20);
    EXPECT_EQ(runtime.screens().ActiveScreenName(), "Second");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace Orvo
