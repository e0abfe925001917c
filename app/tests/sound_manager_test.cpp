#include "app/sound_manager.h"

#include "platform/audio/audio_driver.h"
#include "platform/audio/audio_player.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// Writes a mono 16-bit WAV tone of `seconds`.
void WriteWav(const fs::path& file, double seconds) {
    const std::uint32_t rate = 22050;
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + samples * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(6000 * std::sin(i * 0.1))));
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        folder = fs::temp_directory_path() / ("tilebook-sound-" + std::to_string(seed()));
        fs::create_directories(folder);
        WriteWav(folder / "success.wav", 0.7);
        WriteWav(folder / "pageflip.wav", 0.35);
        WriteWav(folder / "click.wav", 0.05);
        WriteWav(folder / "error.wav", 0.4);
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
        driver.ClearHistory();
        (sounds.*c.play)();
        ASSERT_EQ(driver.History().size(), 1u) << c.clip;
        EXPECT_EQ(driver.History()[0].clip, c.clip);
        EXPECT_FLOAT_EQ(driver.History()[0].volume, c.volume) << c.clip;
        EXPECT_FALSE(driver.History()[0].loop);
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
    EXPECT_FLOAT_EQ(driver.History()[0].volume, 0.5f);
    EXPECT_FLOAT_EQ(driver.History()[1].volume, 0.5f);
}

TEST_F(SoundTest, TheNewestManagerAnswersAndAGoneOneLeavesNoInstance) {
    auto& first = Make(runtime.CreateObject("First"));
    EXPECT_EQ(SoundManager::m_instance, &first);
    ASSERT_NE(first.m_audioSource, nullptr) << "a player is added when the object has none";
    auto& secondObject = runtime.CreateObject("Second");
    auto& player = secondObject.AddComponent<platform::audio::AudioPlayer>();
    auto& second = Make(secondObject);
    EXPECT_EQ(SoundManager::m_instance, &second);
    EXPECT_EQ(second.m_audioSource, &player) << "the player on the same object is used";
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
