/*
 * Checks the timer's fill, its completion event and its restart by stepping a runtime frame by
 * frame. The fixture builds an image and a timer object, and its listener notes the frame number
 * of each completion, so the tests can check both how often and exactly when the event came. At 60
 * frames per second the fixture's 3 seconds are 180 frames.
 */
#include "app/timer_action_invoke.h"

#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"

#include <gtest/gtest.h>

namespace Orvo {
namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fill = &runtime.CreateObject("Fill").AddComponent<platform::widgets::Image>();
        fill->fillMethod = platform::widgets::FillMethod::Radial;
        // Configured while hidden, as a screen file configures it before it is shown.
        timerObject = &runtime.CreateObject("Timer");
        timerObject->SetActive(false);
        timer = &timerObject->AddComponent<TimerActionInvoke>();
        timer->m_fillImage = fill;
        timer->m_totalFillTime = 3.0f;
        // Stores the frame number and not just a count, so that a completion one frame early or
        // late is noticed.
        timer->m_onTimerCompletion.AddListener([this] { raisedAt.push_back(runtime.clock().FrameCount()); });
        timerObject->SetActive(true);
    }
    platform::Runtime runtime;  // 60 frames per second
    platform::widgets::Image* fill = nullptr;
    platform::Object* timerObject = nullptr;
    TimerActionInvoke* timer = nullptr;
    std::vector<std::int64_t> raisedAt;
};

TEST_F(TimerTest, FillsOverItsTimeAndRaisesItsEventOnceWhenTheTimeHasPassed) {
    platform::LogCapture log;
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.0f) << "shown: empty";
    runtime.Steps(60);
    EXPECT_NEAR(fill->fillAmount, 1.0f / 3.0f, 1e-4f);
    EXPECT_FALSE(timer->istimerCompleted);
    // Frames 61 to 179 bring the time to 179 / 60 = 2.983 s; the single step after them reaches 3
    // s.
    runtime.Steps(119);
    EXPECT_TRUE(raisedAt.empty()) << "2.983 s is not yet 3 s";
    runtime.Step();
    ASSERT_EQ(raisedAt.size(), 1u);
    EXPECT_EQ(raisedAt[0], 180) << "raised in the frame in which 3 s have passed";
    EXPECT_TRUE(timer->istimerCompleted);
    EXPECT_EQ(log.Count("Timer Completed"), 1);
    // Two more seconds must neither raise the event again nor move the fill, because a completed
    // timer ignores further frames.
    runtime.Steps(120);
    EXPECT_EQ(raisedAt.size(), 1u);
    EXPECT_NEAR(fill->fillAmount, 1.0f, 1e-4f);
}

TEST_F(TimerTest, HidingAndShowingStartsItAgain) {
    runtime.Steps(200);
    ASSERT_EQ(raisedAt.size(), 1u);
    timerObject->SetActive(false);
    runtime.Steps(10);
    timerObject->SetActive(true);
    EXPECT_FALSE(timer->istimerCompleted);
    EXPECT_FLOAT_EQ(timer->m_timeElapsed, 0.0f);
    EXPECT_FLOAT_EQ(fill->fillAmount, 0.0f);
    runtime.Steps(90);
    EXPECT_NEAR(fill->fillAmount, 0.5f, 1e-4f);
    runtime.Steps(90);
    EXPECT_EQ(raisedAt.size(), 2u);
    // The first completion is at frame 180. Another 20 frames run before hiding, 10 pass while
    // hidden and 180 more after showing, so the second comes at frame 390, 210 later.
    EXPECT_EQ(raisedAt[1] - raisedAt[0], 180 + 10 + 20);
}

TEST_F(TimerTest, AZeroTimeCompletesInTheFirstFrame) {
    // Takes effect although the timer is already shown, because the total is read afresh in each
    // frame. The fill must be exactly 1 and not the result of a division by zero.
    timer->m_totalFillTime = 0.0f;
    runtime.Step();
    EXPECT_EQ(raisedAt.size(), 1u);
    EXPECT_FLOAT_EQ(fill->fillAmount, 1.0f);
}

}  // namespace
}  // namespace Orvo
