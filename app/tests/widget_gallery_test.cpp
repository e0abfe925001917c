#include "app/game_state_manager.h"
#include "app/timer_action_invoke.h"
#include "app/transition_components.h"
#include "platform/animation/particle_effect.h"
#include "platform/audio/audio_driver.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/widget_components.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <filesystem>

namespace {

// The gallery screen as the app loads it, drawn offscreen: it must load, animate and draw.
TEST(WidgetGallery, LoadsAnimatesAndDraws) {
    platform::Runtime runtime(
        {.sceneFolders = {std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content" / "scenes"}});
    Orvo::GameStateManager::Register(runtime.registry());
    platform::RegisterWidgetComponents(runtime.registry());
    RegisterTransitionComponents(runtime.registry());
    auto window = platform::render::Window::Open({.width = 360, .height = 640, .offscreen = true});
    ASSERT_TRUE(window.ok()) << window.status().message();
    window.value()->Attach(runtime);
    platform::LogCapture log;
    ASSERT_TRUE(runtime.screens().Load("WidgetGallery").ok())
        << (log.Lines().empty() ? "" : log.Lines().back());
    runtime.Steps(120);

    auto* curtain = runtime.Find("Canvas/Curtain");
    ASSERT_NE(curtain, nullptr);
    EXPECT_FLOAT_EQ(curtain->transform().scale.y, 0.0f) << "the opening has rolled the curtain up";
    auto* fill = runtime.Find("Canvas/Timer/Fill")->GetComponent<platform::widgets::Image>();
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f) << "two of the timer's four seconds";
    auto* confetti = runtime.Find("Canvas/Confetti")->GetComponent<platform::animation::ParticleEffect>();
    EXPECT_TRUE(confetti->IsAlive());
    auto* locked = runtime.Find("Canvas/Locked")->GetComponent<platform::widgets::Button>();
    EXPECT_FALSE(locked->interactable);

    const cv::Mat frame = window.value()->LastFrame();
    cv::Scalar mean = cv::mean(frame);
    EXPECT_GT(mean[0] + mean[1] + mean[2], 400) << "a light, colourful screen, not a blank one";

    // "Again" leaves through the transition and loads the gallery afresh.
    auto* again = runtime.Find("Canvas/Again")->GetComponent<platform::widgets::Button>();
    again->Click();
    runtime.Steps(30);
    EXPECT_GT(runtime.Find("Canvas/LeaveCurtain")->transform().scale.x, 0.5f);
    runtime.Steps(30);
    EXPECT_EQ(runtime.screens().ActiveScreenName(), "WidgetGallery");
    EXPECT_FLOAT_EQ(runtime.Find("Canvas/LeaveCurtain")->transform().scale.x, 0.0f) << "a fresh screen";
}

// A tap on "Play" in window pixels reaches that button: confetti bursts and the win sound plays.
TEST(WidgetGallery, ATapOnPlayBurstsConfettiAndPlaysTheWinSound) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tilebook-gallery-sounds";
    std::filesystem::create_directories(folder / "audio" / "sounds");
    for (const char* name : {"success.wav", "click.wav", "pageflip.wav", "error.wav"}) {
        const std::string command = std::string("sox -R -n -r 22050 -c 1 '") +
                                    (folder / "audio" / "sounds" / name).string() +
                                    "' synth 0.2 sine 660 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << "install sox";
    }
    platform::SetAssetRoots({folder});
    platform::audio::RecordingAudioDriver driver;
    platform::audio::ScopedDriver use(driver);

    platform::Runtime runtime(
        {.sceneFolders = {std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content" / "scenes"}});
    Orvo::GameStateManager::Register(runtime.registry());
    platform::RegisterWidgetComponents(runtime.registry());
    RegisterTransitionComponents(runtime.registry());
    // Half the canvas size: layout pixels map to window pixels by 0.5.
    auto window = platform::render::Window::Open({.width = 540, .height = 960, .offscreen = true});
    ASSERT_TRUE(window.ok()) << window.status().message();
    window.value()->Attach(runtime);
    ASSERT_TRUE(runtime.screens().Load("WidgetGallery").ok());
    runtime.Steps(120);
    auto* confetti = runtime.Find("Canvas/Confetti")->GetComponent<platform::animation::ParticleEffect>();
    confetti->Clear();  // no pieces in the air and no more repeats
    driver.ClearHistory();

    // "Play" covers layout x 60..285, y 495..625.
    window.value()->QueuePointer({platform::PointerEvent::Kind::Down, 86, 280});
    runtime.Step();
    window.value()->QueuePointer({platform::PointerEvent::Kind::Up, 86, 280});
    runtime.Step();
    EXPECT_EQ(confetti->Particles().size(), 160u);
    EXPECT_EQ(driver.PlayedClips(), (std::vector<std::string>{"success.wav"}));
    EXPECT_FLOAT_EQ(driver.History().at(0).volume, 0.7f);

    // "Later" is not pressable: nothing happens.
    window.value()->QueuePointer({platform::PointerEvent::Kind::Down, 453, 280});
    window.value()->QueuePointer({platform::PointerEvent::Kind::Up, 453, 280});
    runtime.Step();
    EXPECT_EQ(driver.History().size(), 1u);
    platform::SetAssetRoots({});
    std::filesystem::remove_all(folder);
}

}  // namespace
