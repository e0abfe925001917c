/*
 * Tests the small animated props one by one: a piano that plays tunes, a rotating object, a
 * picture that fills to a percentage and a parade of beetles. Each test writes its own scene as
 * JSON, loads it through a harness and steps frames at 60 a second, comparing what has moved or
 * played with the times set in the scene. The expected values follow from those fields, so
 * changing a speed or a length in the JSON means changing the checks too.
 */
#include "games/props/beetle_animator.h"
#include "games/props/piano.h"
#include "games/props/render_plane_manager.h"
#include "games/props/simple_rotating_object.h"
#include "platform/animation/animator.h"
#include "platform/render/render_target.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "testing/screen_harness.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace tilebook {
namespace {

namespace fs = std::filesystem;

// Each test writes the one small screen it needs into a folder of its own.
class PropsTest : public ::testing::Test {
  protected:
    // Wraps the given objects, separated by commas, into a scene file. The temporary stream closes
    // at the end of its statement, so the file is complete before it is loaded. The reference
    // holds until the next Open, which replaces the harness. A failed load is only an EXPECT,
    // because ASSERT cannot be used in a function that returns a value.
    testing::ScreenHarness& Open(const std::string& name, const std::string& objects) {
        std::ofstream(folder.path() / (name + ".json")) << R"({"objects": [)" << objects << "]}";
        harness = std::make_unique<testing::ScreenHarness>(
            testing::ScreenHarnessOptions{.sceneFolders = {folder.path()}});
        EXPECT_TRUE(harness->Load(name));
        return *harness;
    }
    // Declared before the harness and so destroyed after it: the folder outlasts the harness that
    // reads from it.
    testing::TempFolder folder{"tilebook-props"};
    std::unique_ptr<testing::ScreenHarness> harness;
};

TEST_F(PropsTest, APianoTuneOfNNotesRepeatsAfterNHalfSeconds) {
    // The scene replaces one tune with three notes; its numbers are indexes into the list of
    // tones.
    auto& screen = Open("Piano", R"({"name": "Piano", "components": [{"type": "AudioPlayer"},
        {"type": "Piano", "fields": {"audioPlayer": "Piano",
         "painoTones": ["audio/sounds/click.wav", "audio/sounds/success.wav", "audio/sounds/error.wav"],
         "fur_elise": [2, 0, 1]}}]})");
    auto* piano = screen.Get<Orvo::Piano>("Piano");
    ASSERT_NE(piano, nullptr);
    // The first note is read before any step, since the tune starts with the loading of the
    // screen.
    std::vector<int> notes{piano->LastNote()};
    for (int i = 0; i < 6; ++i) {
        screen.Step(30);  // half a second
        notes.push_back(piano->LastNote());
    }
    // Six half seconds after the first note make seven notes, so the tune of three comes round
    // twice and begins a third time.
    EXPECT_EQ(notes, (std::vector<int>{2, 0, 1, 2, 0, 1, 2}));
    // The same notes as clips: 2 is error, 0 is click and 1 is success.
    const std::vector<std::string> expected{"error.wav", "click.wav",   "success.wav", "error.wav",
                                            "click.wav", "success.wav", "error.wav"};
    EXPECT_EQ(screen.Audio().PlayedClips(), expected) << "each note cuts the one before off and plays";
    // The stored tunes have the lengths they are known by and stay within 18 notes.
    const std::vector<const std::vector<int>*> tunes{&piano->in_the_end,
                                                     &piano->pirates_of_caribian,
                                                     &piano->do_re_me,
                                                     &piano->clocks,
                                                     &piano->temple_of_time,
                                                     &piano->twinkle_star,
                                                     &piano->marry_had_a_little_lamb};
    // In the same order as the tunes above; a tune added to one list needs its length in the
    // other.
    const std::vector<std::size_t> lengths{10, 12, 16, 32, 52, 21, 26};
    for (std::size_t i = 0; i < tunes.size(); ++i) {
        EXPECT_EQ(tunes[i]->size(), lengths[i]) << "tune " << i + 1;
        for (int note : *tunes[i]) EXPECT_TRUE(note >= 0 && note < 18) << "tune " << i + 1;
    }
    // Uses a fresh Piano, because the scene has overwritten this tune on the one in the screen.
    EXPECT_EQ(Orvo::Piano().fur_elise.size(), 48u);
}

// Rocking with a swing of 90 degrees at 90 degrees a second: the first stroke starts from the middle
// and lasts about half a second, the next ones about a second each, in turn in each direction.
TEST_F(PropsTest, RockingStrokesLastHalfASecondThenASecondEach) {
    auto& screen = Open("Rocking", R"({"name": "Rocker", "components": [{"type": "SimpleRotatingObject",
        "fields": {"rotaionType": "ToAndFro", "toAndFroAngle": 90, "rotationPerSecond": [0, 0, 90]}}]})");
    platform::Object* rocker = screen.Find("Rocker");
    ASSERT_NE(rocker, nullptr);
    std::vector<double> turns;
    // The loop finds the turning points from outside: it compares the rotation frame by frame and
    // notes the time whenever the sign of the movement flips.
    float previous = rocker->transform().rotation;
    int direction = 0;
    for (int frame = 0; frame < 60 * 4; ++frame) {
        screen.Step();
        const float now = rocker->transform().rotation;
        // A frame without movement gives 0 and is skipped, so a short rest at the end of a stroke
        // does not count as a turn.
        const int moved = now > previous ? 1 : now < previous ? -1 : 0;
        if (moved != 0 && direction != 0 && moved != direction)
            turns.push_back(screen.runtime().clock().GameTime());
        if (moved != 0)
            direction = moved;
        previous = now;
    }
    // Turns are due at about 0.5, 1.5, 2.5 and 3.5 seconds, so the four seconds hold at least
    // three.
    ASSERT_GE(turns.size(), 3u);
    // The swing reaches 45 degrees to each side, so the first stroke takes 45/90 = 0.5 s and a
    // full one 90/90 = 1 s. One frame is taken off because a turn shows only once the object has
    // moved back.
    EXPECT_NEAR(turns[0] - 1.0 / 60.0, 0.5, 0.06) << "the first stroke";
    EXPECT_NEAR(turns[1] - turns[0], 1.0, 0.06);
    EXPECT_NEAR(turns[2] - turns[1], 1.0, 0.06);

    // Hidden, it stops; shown again, it starts from its first rotation.
    rocker->SetActive(false);
    screen.Step();
    rocker->SetActive(true);
    EXPECT_NEAR(rocker->transform().rotation, 0.0f, 90.0f / 60.0f + 1e-3f) << "at most its first step";
}

TEST_F(PropsTest, SpinningChildrenTurnEachChild) {
    auto& screen = Open("Spinning", R"({"name": "Wheel", "components": [{"type": "SimpleRotatingObject",
        "fields": {"objectToRotate": "children", "rotationPerSecond": [0, 0, 60], "rotationScale": 2}}],
        "children": [{"name": "A", "components": []}, {"name": "B", "components": []}]})");
    // 60 degrees a second times the scale of 2 gives 2 degrees a frame, so 120 after 60 frames;
    // the tolerance of 3 is one and a half frames. The parent itself must not turn.
    screen.Step(60);
    EXPECT_NEAR(screen.Find("Wheel/A")->transform().rotation, 120.0f, 3.0f);
    EXPECT_NEAR(screen.Find("Wheel/B")->transform().rotation, 120.0f, 3.0f);
    EXPECT_FLOAT_EQ(screen.Find("Wheel")->transform().rotation, 0.0f);
}

TEST_F(PropsTest, ThePercentageIsClampedAndAnimatedOverItsTime) {
    auto& screen = Open("Plane", R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Plane", "layout": {"size": [400, 400]}, "components": [
          {"type": "Image", "fields": {"fillMethod": "Vertical", "fillAmount": 0}},
          {"type": "RenderPlaneManager", "fields": {"content": "Canvas/Drawing"}}]},
        {"name": "Drawing", "components": [], "children": [
          {"name": "Sun", "layout": {"size": [300, 300]}, "components": [{"type": "Image", "fields": {"shape": "Circle", "color": "#ffd84d"}}]}]}]})");
    auto* plane = screen.Get<Orvo::RenderPlaneManager>("Canvas/Plane");
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->Target(), nullptr);
    // The size comes from the screen and not from the plane's own layout of 400 by 400.
    EXPECT_EQ(plane->Target()->Width(), 1080) << "as wide as the screen, and square";
    EXPECT_EQ(plane->Target()->Height(), 1080);
    EXPECT_EQ(screen.Get<platform::widgets::Image>("Canvas/Plane")->target, plane->Target());

    // Each case starts where the last one ended: from 0 up to 1.5, held at 1; from 1 down to -0.5,
    // held at 0; then to 0.4 in no time at all, which skips the half-way check.
    struct Case {
        float perc, time, expected;
    };
    for (const Case& c : {Case{1.5f, 1.0f, 1.0f}, Case{-0.5f, 0.5f, 0.0f}, Case{0.4f, 0.0f, 0.4f}}) {
        const float start = plane->Percentage();
        plane->SetPercentage(c.perc, c.time);
        if (c.time > 0.0f) {
            // At 60 frames a second, time times 30 is half of the animation. The same number again
            // plus two spare frames brings it to its end.
            screen.Step(static_cast<int>(c.time * 30.0f));
            EXPECT_NEAR(plane->Percentage(), (start + c.expected) / 2.0f, 0.05f)
                << "half way at half the time";
        }
        screen.Step(static_cast<int>(c.time * 30.0f) + 2);
        EXPECT_FLOAT_EQ(plane->Percentage(), c.expected) << c.perc;
    }
    // A new call replaces a running animation.
    plane->SetPercentage(1.0f, 1.0f);
    screen.Step(10);
    plane->SetPercentage(0.0f, 0.0f);
    // 70 frames go beyond the end of the replaced one-second animation, so if it were still
    // running it would have pulled the value back up to 1.
    screen.Step(70);
    EXPECT_FLOAT_EQ(plane->Percentage(), 0.0f);
}

// Builds the JSON of one beetle at a position. Its Sprite child carries the Animator, whose
// AnimationIndex selects Stand for 0 and Walk for 1.
std::string Beetle(const std::string& name, float x, float y) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) +
           R"(], "components": [], "children": [{"name": "Sprite", "components": [{"type": "Animator", "fields":
           {"controller": {"parameters": {"AnimationIndex": 0}, "defaultClip": "Stand", "clips": {
             "Stand": {"length": 1, "loop": true, "tracks": []},
             "Walk": {"length": 0.4, "loop": true, "tracks": [{"property": "scale", "keys": [
               {"time": 0, "value": [1, 1]}, {"time": 0.2, "value": [1.1, 0.9]}, {"time": 0.4, "value": [1, 1]}]}]}},
             "states": [{"parameter": "AnimationIndex", "value": 0, "clip": "Stand"},
                        {"parameter": "AnimationIndex", "value": 1, "clip": "Walk"}]}}}]}]})";
}

// Builds the first beetle and the parade that leads it. The army is pasted into a JSON list as it
// stands, so names must bring their own quotes, and an empty string gives an empty army.
std::string Parade(const std::string& army) {
    return Beetle("Papa", 0, 0) + "," +
           R"({"name": "Parade", "components": [{"type": "BeetleAnimator", "fields": {
        "beetleController": "Papa/Sprite", "beetleSpeed": 0.5, "beetleTurnSpeed": 0.5, "beetleRotation": [0, 0, 180],
        "beetleInitialDistance": [0, -100, 0], "beetleFinalDistance": -400, "papaBeetel": "Papa",
        "armyBeetel": [)" +
           army + R"(], "armySpeed": 1}}]})";
}

TEST_F(PropsTest, TheParadeRestartsTheScreenWhenTheLastArmyBeetleArrives) {
    auto& screen = Open("Parade", Parade(R"("Army")") + "," + Beetle("Army", 50, 0));
    auto* parade = screen.Get<Orvo::BeetleAnimator>("Parade");
    auto* papa = screen.Get<platform::animation::Animator>("Papa/Sprite");
    ASSERT_TRUE(parade && papa);
    // Restarting the screen destroys the parade, so its lifetime is what shows the restart. After
    // that the pointers taken above must not be used.
    auto alive = parade->Lifetime();
    parade->AnimatePapaBeetel();
    EXPECT_EQ(papa->GetInteger("AnimationIndex"), 1) << "papa walks";
    // The walk and the turn take half a second each, and the army then walks for one second. The
    // checks fall at frames 32, 64, 94 and 128, just after the ends near 30, 60 and 120, with one
    // at 94 while the army is still walking.
    screen.Step(32);
    EXPECT_NEAR(screen.Find("Papa")->transform().position.y, -100.0f, 1.0f) << "papa at his place";
    screen.Step(32);
    // The absolute value is used because 180 and -180 degrees are the same direction.
    EXPECT_NEAR(std::fabs(screen.Find("Papa")->transform().rotation), 180.0f, 1.0f) << "papa turned";
    EXPECT_EQ(papa->GetInteger("AnimationIndex"), 0) << "papa stands while the army walks";
    EXPECT_EQ(screen.Get<platform::animation::Animator>("Army/Sprite")->GetInteger("AnimationIndex"), 1);
    screen.Step(30);
    EXPECT_FALSE(alive.expired()) << "the army is still on its way";
    screen.Step(34);
    EXPECT_TRUE(alive.expired()) << "the screen started again when the army arrived";
    // The same screen is loaded again, so its name stays as it was.
    EXPECT_EQ(screen.ScreenName(), "Parade");
}

TEST_F(PropsTest, AParadeWithoutAnArmyNeverRestarts) {
    auto& screen = Open("EmptyParade", Parade(""));
    auto* parade = screen.Get<Orvo::BeetleAnimator>("Parade");
    ASSERT_NE(parade, nullptr);
    auto alive = parade->Lifetime();
    parade->AnimatePapaBeetel();
    // Eight seconds are far more than the two or so in which a parade with an army restarts.
    screen.Step(60 * 8);
    EXPECT_FALSE(alive.expired());
    EXPECT_NEAR(screen.Find("Papa")->transform().position.y, -400.0f, 1.0f) << "papa walks on alone";
}

}  // namespace
}  // namespace tilebook
