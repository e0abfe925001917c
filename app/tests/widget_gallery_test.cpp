#include "platform/animation/particle_effect.h"
#include "platform/object.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace {

using tilebook::testing::ScreenHarness;

// The gallery screen as the app loads it, drawn offscreen: it must load, animate and draw.
TEST(WidgetGallery, LoadsAnimatesAndDraws) {
    ScreenHarness screen({.width = 360, .height = 640});
    ASSERT_TRUE(screen.Load("WidgetGallery"));
    screen.Step(119);

    auto* curtain = screen.Find("Canvas/Curtain");
    ASSERT_NE(curtain, nullptr);
    EXPECT_FLOAT_EQ(curtain->transform().scale.y, 0.0f) << "the opening has rolled the curtain up";
    auto* fill = screen.Get<platform::widgets::Image>("Canvas/Timer/Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f) << "two of the timer's four seconds";
    auto* confetti = screen.Get<platform::animation::ParticleEffect>("Canvas/Confetti");
    ASSERT_NE(confetti, nullptr);
    EXPECT_TRUE(confetti->IsAlive());
    auto* locked = screen.Get<platform::widgets::Button>("Canvas/Locked");
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(locked->interactable);

    const cv::Scalar mean = cv::mean(screen.Screenshot());
    EXPECT_GT(mean[0] + mean[1] + mean[2], 400) << "a light, colourful screen, not a blank one";

    // "Again" leaves through the transition and loads the gallery afresh.
    ASSERT_TRUE(screen.Press("Canvas/Again"));
    screen.Step(29);
    EXPECT_GT(screen.Find("Canvas/LeaveCurtain")->transform().scale.x, 0.5f);
    screen.Step(30);
    EXPECT_EQ(screen.ScreenName(), "WidgetGallery");
    EXPECT_FLOAT_EQ(screen.Find("Canvas/LeaveCurtain")->transform().scale.x, 0.0f) << "a fresh screen";
}

// A tap on "Play" reaches that button: confetti bursts and the win sound plays. "Later" is not
// pressable: a tap on it does nothing.
TEST(WidgetGallery, ATapOnPlayBurstsConfettiAndPlaysTheWinSound) {
    // Half the canvas size: layout pixels map to window pixels by 0.5.
    ScreenHarness screen({.width = 540, .height = 960});
    ASSERT_TRUE(screen.Load("WidgetGallery"));
    screen.Step(119);
    auto* confetti = screen.Get<platform::animation::ParticleEffect>("Canvas/Confetti");
    ASSERT_NE(confetti, nullptr);
    confetti->Clear();  // no pieces in the air and no more repeats
    screen.Audio().ClearHistory();

    // "Play" covers layout x 60..285, y 495..625.
    const platform::Vec2 play = screen.WindowCentre("Canvas/Play");
    EXPECT_FLOAT_EQ(play.x, 86.25f);
    EXPECT_FLOAT_EQ(play.y, 280.0f);
    ASSERT_TRUE(screen.Press("Canvas/Play"));
    EXPECT_EQ(confetti->Particles().size(), 160u);
    EXPECT_EQ(screen.Audio().PlayedClips(), (std::vector<std::string>{"success.wav"}));
    EXPECT_FLOAT_EQ(screen.Audio().History().at(0).volume, 0.7f);

    EXPECT_FALSE(screen.Press("Canvas/Locked")) << "a button that is not interactable takes no press";
    screen.Tap(screen.WindowCentre("Canvas/Locked"));
    EXPECT_EQ(screen.Audio().History().size(), 1u);
}

}  // namespace
