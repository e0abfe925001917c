/*
 * Checks which clip SoundManager plays, at what volume, and which manager is the current one. The
 * fixture writes short tone files to a temporary folder and makes it the asset root. A recording
 * driver is put in place for the test, which calls a sound method and then reads the driver's
 * history. Stepping the runtime moves game time on, so that clips can end between checks.
 */
#include "app/sound_manager.h"

#include "platform/audio/audio_driver.h"
#include "platform/audio/audio_player.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "testing/support/tone_wav.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        folder = fs::temp_directory_path() / ("tilebook-sound-" + std::to_string(seed()));
        fs::create_directories(folder);
        tilebook::testing::WriteToneWav(folder / "success.wav", 0.7);
        tilebook::testing::WriteToneWav(folder / "pageflip.wav", 0.35);
        tilebook::testing::WriteToneWav(folder / "click.wav", 0.05);
        tilebook::testing::WriteToneWav(folder / "error.wav", 0.4);
        platform::SetAssetRoots({folder});
    }
    void TearDown() override {
        platform::SetAssetRoots({});
        fs::remove_all(folder);
    }
    SoundManager& Make(platform::Object& object) {
        auto& sounds = object.AddComponent<SoundManager>();
        sounds.m_winSound = "success.wav";
        sounds.m_pageFlipSound = "pageflip.wav";
        sounds.m_buttonSound = "click.wav";
        sounds.m_errorSound = "error.wav";
        return sounds;
    }

    fs::path folder;
    platform::audio::RecordingAudioDriver driver;
    // Members are destroyed in reverse order: the runtime first, then this scope, then the driver,
    // so the runtime does not outlive the driver its sounds went to.
    platform::audio::ScopedDriver use{driver};
    platform::Runtime runtime;
};

TEST_F(SoundTest, EachSoundPlaysItsClipOnceAtItsFixedVolume) {
    auto& sounds = Make(runtime.CreateObject("Sounds"));
    struct Case {
        void (SoundManager::*play)();
        const char* clip;
        float volume;
    };
    const Case cases[] = {{&SoundManager::WinSound, "success.wav", 0.7f},
                          {&SoundManager::PageFlipSound, "pageflip.wav", 0.7f},
                          {&SoundManager::ButtonSound, "click.wav", 0.5f},
                          {&SoundManager::ErrorSound, "error.wav", 0.5f}};
    for (const auto& c : cases) {
        // Clearing the history makes entry 0 the play of this case, not an earlier one.
        driver.ClearHistory();
        (sounds.*c.play)();
        ASSERT_EQ(driver.History().size(), 1u) << c.clip;
        EXPECT_EQ(driver.History()[0].clip, c.clip);
        EXPECT_FLOAT_EQ(driver.History()[0].volume, c.volume) << c.clip;
        EXPECT_FALSE(driver.History()[0].loop);
        // 60 frames are 1 s, longer than the longest clip (0.7 s), so no case starts over a sound
        // still playing.
        runtime.Steps(60);  // let it end
    }
}

TEST_F(SoundTest, AButtonSoundRightAfterTheWinSoundPlaysBothAndTheWinSoundGoesOnAtHalfVolume) {
    auto& sounds = Make(runtime.CreateObject("Sounds"));
    sounds.WinSound();
    runtime.Step();
    sounds.ButtonSound();
    const double now = runtime.clock().GameTime();
    ASSERT_EQ(driver.PlayedClips(), (std::vector<std::string>{"success.wav", "click.wav"}));
    EXPECT_TRUE(driver.IsVoicePlaying(0, now)) << "the win sound is not cut off";
    // The win sound started at 0.7. The button sound brings it down to 0.5, and its existing
    // history entry shows the changed volume.
    EXPECT_FLOAT_EQ(driver.History()[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(driver.History()[1].volume, 0.5f);
}

TEST_F(SoundTest, TheNewestManagerAnswersAndAGoneOneLeavesNoInstance) {
    auto& first = Make(runtime.CreateObject("First"));
    EXPECT_EQ(SoundManager::m_instance, &first);
    ASSERT_NE(first.m_audioSource, nullptr) << "a player is added when the object has none";
    auto& secondObject = runtime.CreateObject("Second");
    // The player is added before Make adds the manager, so that the manager can find it instead of
    // adding one.
    auto& player = secondObject.AddComponent<platform::audio::AudioPlayer>();
    auto& second = Make(secondObject);
    EXPECT_EQ(SoundManager::m_instance, &second);
    EXPECT_EQ(second.m_audioSource, &player) << "the player on the same object is used";
    // Destroying the older manager must leave m_instance alone, as it already points to the second
    // one; destroying the current manager sets it to null.
    runtime.Destroy(first.object());
    EXPECT_EQ(SoundManager::m_instance, &second);
    runtime.Destroy(secondObject);
    EXPECT_EQ(SoundManager::m_instance, nullptr);
}

TEST_F(SoundTest, AMissingClipIsLoggedAndSkipped) {
    platform::LogCapture log;
    auto& sounds = Make(runtime.CreateObject("Sounds"));
    sounds.m_errorSound = "sounds/oops-missing.wav";
    sounds.ErrorSound();
    EXPECT_TRUE(driver.History().empty());
    EXPECT_TRUE(log.Contains("sounds/oops-missing.wav"));
}

}  // namespace
