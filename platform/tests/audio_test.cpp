/*
 * Checks the audio player against a driver that records sounds, and two further drivers directly.
 * In the player tests a sound that starts becomes an entry in the driver's history, timed by the
 * runtime's game clock, so stepping the runtime is what moves sounds along. The silent driver is
 * compared with the recording one over simulated time that is passed in as arguments, so ten
 * minutes cost no waiting. The mixer driver opens a real SDL device, the dummy one by default, and
 * plays tones written to a temporary folder.
 */
#include "platform/audio/audio_driver.h"
#include "platform/audio/audio_player.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "testing/support/temp_folder.h"
#include "testing/support/tone_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace platform::audio {
namespace {

// The order of the members matters: the recording driver is built before `use` takes it, and both
// before the runtime and its player. Destruction runs the other way, so the runtime goes while the
// driver still exists.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tilebook::testing::WriteToneWav(folder.path() / "long.wav", 1.0);
        tilebook::testing::WriteToneWav(folder.path() / "short.wav", 0.2);
        // Lets the tests name a clip by its bare file name.
        SetAssetRoots({folder.path()});
    }
    // The roots are set through a free function, not in a member, so they would outlast the
    // fixture. TearDown runs before the members are destroyed, so the roots are cleared before
    // `folder` goes.
    void TearDown() override { SetAssetRoots({}); }

    tilebook::testing::TempFolder folder;
    RecordingAudioDriver driver;
    ScopedDriver use{driver};
    Runtime runtime;
    AudioPlayer& player = runtime.CreateObject("Speaker").AddComponent<AudioPlayer>();
};

TEST_F(AudioTest, RecordsWhatWasPlayedWhenAndHowLoud) {
    player.SetClip("long.wav");
    player.SetVolume(0.8f);
    runtime.Steps(30);
    player.Play();
    ASSERT_EQ(driver.History().size(), 1u);
    const auto& played = driver.History()[0];
    EXPECT_EQ(played.clip, "long.wav");
    EXPECT_NEAR(played.startTime, 0.5, 1e-6);
    EXPECT_FLOAT_EQ(played.volume, 0.8f);
    EXPECT_NEAR(played.length, 1.0, 1e-3);
    EXPECT_TRUE(player.IsPlaying());
    // 91 steps in all are about 1.517 s, just past the clip's end at 0.5 + 1.0 = 1.5 s.
    runtime.Steps(61);
    EXPECT_FALSE(player.IsPlaying()) << "a one-second clip has ended a second later";
}

TEST_F(AudioTest, OneShotsOverlapAndTheVolumeIsThePlayersAsAWhole) {
    player.SetVolume(0.7f);
    player.PlayOneShot("long.wav");
    runtime.Steps(6);
    // Reaches the sound that is already playing: its history entry now shows 0.5 instead of the
    // 0.7 it began with. The change is logged at 6 / 60 = 0.1 s, and the starting volume does not
    // count as a change.
    player.SetVolume(0.5f);
    player.PlayOneShot("short.wav");
    ASSERT_EQ(driver.History().size(), 2u);
    EXPECT_TRUE(driver.IsVoicePlaying(0, runtime.clock().GameTime())) << "the first sound goes on";
    EXPECT_FLOAT_EQ(driver.History()[0].volume, 0.5f) << "and takes the new volume";
    EXPECT_FLOAT_EQ(driver.History()[1].volume, 0.5f);
    ASSERT_EQ(driver.History()[0].volumeChanges.size(), 1u);
    EXPECT_NEAR(driver.History()[0].volumeChanges[0].first, 0.1, 1e-6);
}

TEST_F(AudioTest, PlayCutsTheMainClipAndStopEndsEverything) {
    player.SetClip("long.wav");
    player.Play();
    player.PlayOneShot("short.wav");
    runtime.Steps(3);
    // Voices are numbered in the order they start: 0 is the first main clip, 1 the one-shot, 2 the
    // main clip started again. After 3 steps, 0.05 s, neither clip has run out, so voice 0 can be
    // silent only because it was cut.
    player.Play();  // the main clip starts again; the one-shot plays on
    const double now = runtime.clock().GameTime();
    EXPECT_FALSE(driver.IsVoicePlaying(0, now));
    EXPECT_TRUE(driver.IsVoicePlaying(1, now));
    EXPECT_TRUE(driver.IsVoicePlaying(2, now));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_NEAR(driver.History()[1].stopTime, now, 1e-9);
}

TEST_F(AudioTest, AMissingClipIsLoggedOnceAndSkipped) {
    // Must exist before the first attempt, or it would miss the one message.
    LogCapture log;
    player.PlayOneShot("nowhere.wav");
    player.PlayOneShot("nowhere.wav");
    player.SetClip("nowhere.wav");
    player.Play();
    EXPECT_TRUE(driver.History().empty());
    EXPECT_EQ(log.Count("nowhere.wav"), 1);
    EXPECT_FALSE(player.IsPlaying());
}

// Runs without a sound card play on the silent driver for hours: it must answer as the recording
// driver does about every voice, and forget the voices that are over.
TEST(SilentAudio, AnswersAsTheRecordingDriverAndKeepsOnlyWhatPlays) {
    tilebook::testing::TempFolder folder;
    tilebook::testing::WriteToneWav(folder.path() / "short.wav", 0.2);
    SilentAudioDriver silent;
    RecordingAudioDriver recording;
    EXPECT_EQ(silent.LoadClip(folder.path() / "missing.wav"), -1);
    const int clip = silent.LoadClip(folder.path() / "short.wav");
    // Both drivers must give the file the same number, because `clip` is passed to either of them
    // from here on.
    ASSERT_EQ(recording.LoadClip(folder.path() / "short.wav"), clip);
    EXPECT_EQ(silent.LoadClip(folder.path() / "short.wav"), clip) << "loaded once";
    EXPECT_EQ(silent.Start(clip + 1, 1.0f, false, 0.0), -1) << "an unknown clip does not play";

    // A looping voice, a voice stopped early, then a one-shot every tenth of a second for ten
    // minutes, as a game's feedback sounds.
    struct Voices {
        // A voice number has meaning only for the driver that gave it, so the numbers are kept per
        // driver and not compared.
        int loop, stopped;
    };
    Voices silentVoices{silent.Start(clip, 1.0f, true, 0.0), silent.Start(clip, 1.0f, false, 0.0)};
    Voices recordedVoices{recording.Start(clip, 1.0f, true, 0.0), recording.Start(clip, 1.0f, false, 0.0)};
    // A quarter of the way into its 0.2 s, so this voice must be over before its clip would have
    // run out.
    silent.StopVoice(silentVoices.stopped, 0.05);
    recording.StopVoice(recordedVoices.stopped, 0.05);
    std::vector<std::pair<int, int>> oneShots;  // (silent voice, recorded voice)
    std::size_t mostKept = 0;
    for (int shot = 0; shot < 6000; ++shot) {
        const double now = 0.1 * shot;
        // C++ leaves open which argument is evaluated first. That does not matter here, as the two
        // calls act on separate drivers.
        oneShots.emplace_back(silent.Start(clip, 0.5f, false, now), recording.Start(clip, 0.5f, false, now));
        mostKept = std::max(mostKept, silent.KeptVoices());
    }
    // The one-shots are those started at now, now - 0.1 and now - 0.2; the last of these is just
    // at its end and may still be held. With the loop that makes four.
    EXPECT_LE(mostKept, 4u) << "the loop and the one-shots of the last 0.2 s";

    const double end = 0.1 * 5999;
    // The last three one-shots started at 599.7, 599.8 and 599.9. The three times catch them
    // partly playing, nearly over and all over. A voice exactly at its end may go either way, so
    // the recording driver's answer is the measure, not a fixed value.
    for (double now : {end, end + 0.1, end + 0.3}) {
        EXPECT_EQ(silent.IsVoicePlaying(silentVoices.loop, now),
                  recording.IsVoicePlaying(recordedVoices.loop, now));
        EXPECT_EQ(silent.IsVoicePlaying(silentVoices.stopped, now),
                  recording.IsVoicePlaying(recordedVoices.stopped, now));
        for (std::size_t shot = oneShots.size() - 3; shot < oneShots.size(); ++shot) {
            EXPECT_EQ(silent.IsVoicePlaying(oneShots[shot].first, now),
                      recording.IsVoicePlaying(oneShots[shot].second, now))
                << "one-shot " << shot << " at " << now << " s";
        }
    }
    EXPECT_TRUE(silent.IsVoicePlaying(silentVoices.loop, end + 100.0)) << "a loop plays until stopped";
    silent.StopVoice(silentVoices.loop, end);
    EXPECT_FALSE(silent.IsVoicePlaying(silentVoices.loop, end));
    // The last one-shot ended at 600.1 and the loop is stopped, so at 600.9 nothing older is left
    // to keep.
    EXPECT_GE(silent.Start(clip, 1.0f, false, end + 1.0), 0);
    EXPECT_EQ(silent.KeptVoices(), 1u) << "only the voice just started";
}

TEST(MixerAudio, OpensOnTheSilentDeviceAndPlaysWavFiles) {
    // CTest runs with SDL_AUDIODRIVER=dummy; set it here too for runs outside CTest.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    tilebook::testing::TempFolder folder;
    tilebook::testing::WriteToneWav(folder.path() / "tone.wav", 0.5);
    auto opened = MixerAudioDriver::Open();
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    MixerAudioDriver& mixer = *opened.value();
    EXPECT_EQ(mixer.LoadClip(folder.path() / "missing.wav"), -1);
    const int clip = mixer.LoadClip(folder.path() / "tone.wav");
    ASSERT_GE(clip, 0);
    EXPECT_EQ(mixer.LoadClip(folder.path() / "tone.wav"), clip) << "loaded once";
    // Two voices of one clip: stopping must go by voice number, since going by clip would silence
    // both.
    const int first = mixer.Start(clip, 0.7f, false, 0.0);
    const int second = mixer.Start(clip, 0.5f, false, 0.0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(mixer.IsVoicePlaying(first, 0.0));
    EXPECT_TRUE(mixer.IsVoicePlaying(second, 0.0));
    mixer.StopVoice(first, 0.0);
    EXPECT_FALSE(mixer.IsVoicePlaying(first, 0.0));
    EXPECT_TRUE(mixer.IsVoicePlaying(second, 0.0));

    // OGG clips too (made with sox, which the content build uses for the feedback sounds).
    const auto ogg = folder.path() / "tone.ogg";
    // sox makes 0.3 s of a 440 Hz tone from no input and picks the format from the file's
    // extension. Its error output is dropped, so the exit code is what tells of a failure.
    const std::string command =
        "sox -R -n -r 44100 -c 1 '" + ogg.string() + "' synth 0.3 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "install sox";
    const int oggClip = mixer.LoadClip(ogg);
    ASSERT_GE(oggClip, 0);
    EXPECT_GE(mixer.Start(oggClip, 1.0f, false, 0.0), 0);
}

}  // namespace
}  // namespace platform::audio
