/*
 * Checks easing curves, tweens and path following against positions worked out by hand. A test
 * makes a tween on an object, sets it up through the returned handle, then moves time on by
 * stepping the runtime a counted number of frames, so nothing waits on a real clock. At 60 steps
 * to the second, 30 steps are half a second, and the expected values follow from that. Several
 * tests step a frame or more past an end, so that rounding in the summed time cannot leave the
 * motion just short of it.
 */
#include "platform/animation/path_follower.h"
#include "platform/animation/tween.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

namespace platform::animation {
namespace {

TEST(Ease, CurvesMeetTheirDefinitions) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // The last two cases lie outside 0..1 and show that the time is clamped: -1 gives 0 and 2
    // gives 1. Inside, OutQuad is 1 - (1 - t)^2, so 0.5 gives 0.75. InOutQuad is 2t^2 up to the
    // middle, so 0.25 gives 0.125, and its second half mirrors the first, so 0.75 gives 1 - 0.125
    // = 0.875.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},     {Ease::OutQuad, 0.5f, 0.75f},  {Ease::OutQuad, 1.0f, 1.0f},
        {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.5f, 0.5f}, {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::Linear, -1.0f, 0.0f},      {Ease::OutQuad, 2.0f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ApplyEase(c.ease, c.t), c.expected, 1e-6f)
            << "ease " << static_cast<int>(c.ease) << " at " << c.t;
    }
}

class TweenTest : public ::testing::Test {
  protected:
    Runtime runtime;  // 60 frames per second
    // Made from `runtime`, so it must be declared after it: members are built in the order they
    // stand here.
    Object& target = runtime.CreateObject("Target");
};

TEST_F(TweenTest, MovesTheLocalPositionOverItsDurationAndCompletesOnce) {
    int completions = 0;
    TweenLocalPosition(target, {100, 50, 0}, 1.0f)->SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    // Made between frames, it first moves in the next frame.
    runtime.Steps(30);
    EXPECT_NEAR(target.transform().position.x, 50.0f, 1e-3f);
    EXPECT_NEAR(target.transform().position.y, 25.0f, 1e-3f);
    runtime.Steps(30);
    EXPECT_FLOAT_EQ(target.transform().position.x, 100.0f);
    EXPECT_EQ(completions, 1);
    runtime.Steps(30);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, YoyoLoopsGoThereAndBack) {
    target.layout().size.y = 100.0f;
    int completions = 0;
    auto tween = TweenHeight(target, 200.0f, 0.5f);
    // A loop is a single run, so the two loops are 30 frames up to 200 and 30 frames down again,
    // and the callback comes after both.
    tween->SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completions; });
    runtime.Steps(15);
    EXPECT_NEAR(target.layout().size.y, 150.0f, 1e-2f);
    EXPECT_EQ(tween->CompletedLoops(), 0);
    runtime.Steps(30);  // a quarter of a second into the way back
    EXPECT_NEAR(target.layout().size.y, 150.0f, 1e-2f);
    EXPECT_EQ(tween->CompletedLoops(), 1);
    // Frame 65, past the end at 60: an even number of yoyo loops ends on the starting height, not
    // on the target of 200.
    runtime.Steps(20);
    EXPECT_FLOAT_EQ(target.layout().size.y, 100.0f);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, DelayPauseAndEndlessLoops) {
    auto tween = TweenLocalRotation(target, 90.0f, 1.0f);
    tween->SetEase(Ease::Linear).SetDelay(0.5f).SetLoops(-1, LoopType::Restart);
    runtime.Steps(29);
    EXPECT_FLOAT_EQ(target.transform().rotation, 0.0f);  // still waiting
    // Frame 60: the delay took 30 frames and 30 of the 60 frames of the turn are done, so 0.5 x 90
    // = 45.
    runtime.Steps(31);
    EXPECT_NEAR(target.transform().rotation, 45.0f, 1e-2f);
    tween->Pause();
    runtime.Steps(120);
    EXPECT_NEAR(target.transform().rotation, 45.0f, 1e-2f);
    tween->Play();
    runtime.Steps(60);  // one more loop: back at the same point of the next run
    // The delay counts once, before the first run. Were it repeated, these 60 frames would not
    // bring the rotation back to 45.
    EXPECT_NEAR(target.transform().rotation, 45.0f, 1e-2f);
    EXPECT_TRUE(tween->IsActive());
    EXPECT_EQ(tween->CompletedLoops(), 1);
}

TEST_F(TweenTest, KillStopsWithoutCompleting) {
    bool completed = false;
    auto tween = TweenLocalPosition(target, {100, 0, 0}, 1.0f);
    tween->SetEase(Ease::Linear).OnComplete([&] { completed = true; });
    runtime.Steps(31);
    tween->Kill();
    // Taken after the kill: what counts is that the object stays put from here on, not where that
    // is.
    const float where = target.transform().position.x;
    runtime.Steps(60);
    EXPECT_FLOAT_EQ(target.transform().position.x, where);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenTest, ATweenOfADestroyedTargetSimplyStops) {
    bool completed = false;
    auto tween = TweenLocalPosition(target, {100, 0, 0}, 1.0f);
    tween->OnComplete([&] { completed = true; });
    runtime.Steps(10);
    runtime.Destroy(target);
    // `target` refers to a destroyed object by now, so the checks go through the tween handle and
    // the driver instead.
    runtime.Steps(120);
    EXPECT_FALSE(tween->IsActive());
    EXPECT_FALSE(completed);
    EXPECT_EQ(TweenDriver::Of(runtime).ActiveCount(), 0u);
}

TEST_F(TweenTest, KillTweensEndsEveryTweenOfATarget) {
    auto move = TweenLocalPosition(target, {100, 0, 0}, 1.0f);
    auto turn = TweenLocalRotation(target, 90, 1.0f);
    runtime.Steps(5);
    KillTweens(target);
    runtime.Steps(1);
    EXPECT_FALSE(move->IsActive());
    EXPECT_FALSE(turn->IsActive());
    // KillTweens ends the tweens of that moment and does not bar the object: a new tween of 6
    // frames completes within 10 steps.
    auto again = TweenLocalPosition(target, {0, 0, 0}, 0.1f);
    runtime.Steps(10);
    EXPECT_TRUE(again->IsComplete());
}

TEST_F(TweenTest, OneAxisTweensLeaveTheOtherAxisToAnotherTween) {
    // A balloon: it hovers from side to side for ever and rises once.
    auto hover = TweenLocalX(target, 40.0f, 0.5f);
    hover->SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    bool missed = false;
    auto rise = TweenLocalY(target, -600.0f, 2.0f);
    rise->SetEase(Ease::InOutQuad).OnComplete([&] { missed = true; });
    runtime.Steps(60);  // one second: the hover is back at its start, the rise half way
    EXPECT_NEAR(target.transform().position.x, 0.0f, 0.1f);
    EXPECT_NEAR(target.transform().position.y, -300.0f, 0.5f);
    EXPECT_TRUE(rise->IsPlaying());
    rise->Pause();
    EXPECT_FALSE(rise->IsPlaying());
    // The hover is 15 frames into a 30-frame run, so x is half of 40.
    runtime.Steps(15);
    EXPECT_NEAR(target.transform().position.x, 20.0f, 0.1f) << "the hover goes on";
    EXPECT_NEAR(target.transform().position.y, -300.0f, 0.5f);
    // The fast rise: the slow one stays paused and a new one takes the same axis.
    rise->Kill();
    // Takes 15 frames. The killed tween no longer calls back, so `missed` can be set only by this
    // one.
    TweenLocalY(target, -600.0f, 0.25f)->SetEase(Ease::InOutQuad).OnComplete([&] { missed = true; });
    runtime.Steps(16);
    EXPECT_FLOAT_EQ(target.transform().position.y, -600.0f);
    EXPECT_TRUE(missed);
    EXPECT_TRUE(hover->IsActive());
}

TEST_F(TweenTest, AShortestPathRotationNeverTurnsMoreThanHalfARound) {
    struct Case {
        float from;
        float to;
        float end;
    };
    // The turn is brought into half a round either way and added to the start, so the end need not
    // equal `to`: 350 to 10 is -340, which becomes +20 and ends at 370. A tie goes the positive
    // way: 90 to -90 is -180, taken as +180, ending at 270.
    const Case cases[] = {{0, 270, -90}, {350, 10, 370}, {0, 720, 0}, {90, -90, 270}, {-170, 170, -190}};
    for (const auto& c : cases) {
        target.transform().rotation = c.from;
        TweenLocalRotation(target, c.to, 0.5f, RotationPath::Shortest)->SetEase(Ease::Linear);
        // One frame more than the tween needs, so it is over before the next case writes its own
        // starting angle.
        runtime.Steps(31);
        EXPECT_NEAR(target.transform().rotation, c.end, 1e-3f) << "from " << c.from << " to " << c.to;
    }
    target.transform().rotation = 0;
    TweenLocalRotation(target, 720, 0.5f)->SetEase(Ease::Linear);
    runtime.Steps(31);
    EXPECT_FLOAT_EQ(target.transform().rotation, 720.0f) << "a direct rotation turns as far as asked";
}

TEST(PathFollowerTest, FollowsWaypointsAtEvenSpeedAndResets) {
    Runtime runtime;
    Object& walker = runtime.CreateObject("Walker");
    auto& path = walker.AddComponent<PathFollower>();
    // An L of length 300: 100 right, then 200 down.
    path.waypoints = {{0, 0, 0}, {100, 0, 0}, {100, 200, 0}};
    // 300 units in 3 s are 100 per second along the whole path, however long a segment is. Sharing
    // the time equally between the two segments would put the walker near x = 67 after one second,
    // not at the corner.
    path.duration = 3.0f;
    int completions = 0;
    path.onComplete.AddListener([&] { ++completions; });
    path.Play();
    runtime.Steps(60);  // a third of the way: the corner
    EXPECT_NEAR(walker.transform().position.x, 100.0f, 1e-2f);
    EXPECT_NEAR(walker.transform().position.y, 0.0f, 1e-2f);
    runtime.Steps(60);
    EXPECT_NEAR(walker.transform().position.y, 100.0f, 1e-2f);
    runtime.Steps(61);
    EXPECT_FLOAT_EQ(walker.transform().position.y, 200.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(path.IsPlaying());

    path.ResetToStart();
    EXPECT_EQ(walker.transform().position, (Vec3{0, 0, 0}));
    path.Play();
    runtime.Steps(30);
    EXPECT_NEAR(walker.transform().position.x, 50.0f, 1e-2f);
}

}  // namespace
}  // namespace platform::animation
