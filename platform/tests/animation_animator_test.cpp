/*
 * Drives the animator and the particle effect through a Runtime frame by frame and checks the
 * component state that results. Sixty frames make one second, so the step counts translate
 * directly into clip times. The fixture builds a small book with one page and a controller parsed
 * from text; the file tests write their own controllers to a temporary folder. The confetti test
 * follows one burst from launch until no pieces are left.
 */
#include "platform/animation/animator.h"
#include "platform/animation/particle_effect.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace platform::animation {
namespace {

// Stands for a screen component with hooks that animation events call (a book's page turn).
class PageHooks : public Component {
  public:
    void OnPageTurned() { ++turned; }
    // Keeps the arguments in call order, so a test can check both how often the event fired and
    // what it passed.
    void ShowPage(int page) { shown.push_back(page); }
    int turned = 0;
    std::vector<int> shown;
};

// Tracks without a target move the animator's own object; "Page" names its child. Turn runs once
// and ends on position (200, 100), fading the page out and swapping its picture within the first
// half second. Walk is entered through the parameter, not a trigger. The tests' expected numbers
// come from these keys, so change both together.
const char* kController = R"({
  "parameters": { "AnimationIndex": 0 },
  "defaultClip": "Idle",
  "clips": {
    "Idle": { "length": 1, "loop": true,
              "tracks": [ { "property": "rotation", "keys": [ { "time": 0, "value": 0 }, { "time": 1, "value": 0 } ] } ] },
    "Turn": { "length": 1,
              "tracks": [ { "property": "position", "keys": [ { "time": 0, "value": [0, 0] }, { "time": 1, "value": [200, 100] } ] },
                          { "target": "Page", "property": "opacity", "keys": [ { "time": 0, "value": 1 }, { "time": 0.5, "value": 0 } ] },
                          { "target": "Page", "property": "picture", "keys": [ { "time": 0, "value": "a.png" }, { "time": 0.5, "value": "b.png" } ] } ],
              "events": [ { "time": 0.5, "call": "OnPageTurned" }, { "time": 1, "call": "ShowPage", "argument": 3 } ] },
    "Walk": { "length": 0.5, "loop": true,
              "tracks": [ { "property": "scale", "keys": [ { "time": 0, "value": [1, 1] }, { "time": 0.5, "value": [2, 2] } ] } ] }
  },
  "triggers": { "OnTransition": "Turn" },
  "states": [ { "parameter": "AnimationIndex", "value": 1, "clip": "Walk" } ]
})";

class AnimatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The type must be registered before Create can find it by name, and the operations are
        // what the clips' "call" entries refer to.
        runtime.registry()
            .Register<PageHooks>("PageHooks")
            .Operation("OnPageTurned", &PageHooks::OnPageTurned)
            .Operation("ShowPage", &PageHooks::ShowPage);
        hooks = static_cast<PageHooks*>(&book.Attach(runtime.registry().Create("PageHooks")));
        // The picture and opacity tracks of Turn act on these two components, and the tests read
        // them back without a null check.
        page.AddComponent<widgets::Image>();
        page.AddComponent<OpacityGroup>();
        auto parsed = ParseAnimatorController(nlohmann::json::parse(kController));
        // Must come before value(), which aborts the whole test program on an error. A fatal
        // failure in SetUp also skips the test body.
        ASSERT_TRUE(parsed.ok()) << parsed.status().message();
        animator.SetController(std::move(parsed).value());
    }
    // Declared first because the members below are initialised from it, in declaration order.
    Runtime runtime;
    Object& book = runtime.CreateObject("Book");
    Object& page = book.AddChild("Page");
    PageHooks* hooks = nullptr;
    Animator& animator = book.AddComponent<Animator>();
};

TEST_F(AnimatorTest, ATriggerPlaysItsClipsKeysAndEvents) {
    runtime.Step();
    EXPECT_EQ(animator.CurrentClip(), "Idle");
    animator.SetTrigger("OnTransition");
    runtime.Steps(15);  // a quarter of a second
    // At 0.25 s of the 1 s move x is 200 * 0.25 = 50, and the fade from 1 to 0 over 0.5 s is
    // halfway. Pictures do not blend: the first one holds until the key at 0.5 s.
    EXPECT_NEAR(book.transform().position.x, 50.0f, 0.01f);
    EXPECT_NEAR(page.GetComponent<OpacityGroup>()->alpha, 0.5f, 0.01f);
    EXPECT_EQ(page.GetComponent<widgets::Image>()->picture, "a.png");
    EXPECT_EQ(hooks->turned, 0);
    runtime.Steps(15);  // half a second: the event is due in this frame
    EXPECT_EQ(hooks->turned, 1);
    // One frame past the event time shows that the event is not fired again, and that the picture
    // key at 0.5 s has taken effect.
    runtime.Step();
    EXPECT_EQ(hooks->turned, 1) << "and only once";
    EXPECT_EQ(page.GetComponent<widgets::Image>()->picture, "b.png");
    // Now 71 frames, about 1.18 s, have passed since the trigger. The clip does not loop, so it
    // holds its last keys, and its event at the very end has fired once.
    runtime.Steps(40);
    EXPECT_FLOAT_EQ(book.transform().position.x, 200.0f);
    EXPECT_FLOAT_EQ(book.transform().position.y, 100.0f);
    EXPECT_EQ(hooks->turned, 1);
    EXPECT_EQ(hooks->shown, (std::vector<int>{3}));
    EXPECT_FALSE(animator.IsPlaying());
}

TEST_F(AnimatorTest, AnIntegerParameterSelectsItsState) {
    animator.SetInteger("AnimationIndex", 1);
    EXPECT_EQ(animator.GetInteger("AnimationIndex"), 1);
    // The state applies as soon as the parameter is set; no frame has run yet.
    EXPECT_EQ(animator.CurrentClip(), "Walk");
    runtime.Steps(15);
    // Walk scales from 1 to 2 in 0.5 s, so 15 frames give 1.5. Another 30 frames are exactly one
    // run, which returns to the same point in the loop.
    EXPECT_NEAR(book.transform().scale.x, 1.5f, 0.01f);
    runtime.Steps(30);  // looped once
    EXPECT_NEAR(book.transform().scale.x, 1.5f, 0.02f);
    EXPECT_TRUE(animator.IsPlaying());
}

TEST_F(AnimatorTest, ATriggerWithoutAClipIsLoggedAndChangesNothing) {
    LogCapture log;
    runtime.Step();
    animator.SetTrigger("OnLeave");
    runtime.Step();
    EXPECT_EQ(animator.CurrentClip(), "Idle");
    EXPECT_TRUE(log.Contains("trigger 'OnLeave' has no clip"));
}

TEST_F(AnimatorTest, ALoopingClipFiresItsEventsOncePerRun) {
    auto parsed = ParseAnimatorController(nlohmann::json::parse(R"({
        "clips": { "Tick": { "length": 0.5, "loop": true,
                             "events": [ { "time": 0, "call": "ShowPage", "argument": 0 },
                                         { "time": 0.25, "call": "OnPageTurned" } ] } } })"));
    ASSERT_TRUE(parsed.ok());
    // Replaces the fixture's controller. This one names no default clip, so the test starts Tick
    // itself.
    animator.SetController(std::move(parsed).value());
    ASSERT_TRUE(animator.Play("Tick"));
    // Runs begin at 0, 0.5, 1, 1.5, 2 and 2.5 s. The sixth reaches its 0.25 s event at 2.75 s,
    // just before the end, and the seventh would begin at 3 s, so both events count 6.
    runtime.Steps(170);  // 2.83 s: six runs have begun
    EXPECT_EQ(hooks->turned, 6);
    EXPECT_EQ(hooks->shown.size(), 6u) << "the event at the start of each run, the first included";
}

TEST(AnimatorFile, TheControllerFileIsReadWhenTheAnimatorIsCreated) {
    tilebook::testing::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "animations");
    std::ofstream(folder.path() / "animations" / "cover.json") << R"({"clips": {"Open": {"length": 0.5,
        "tracks": [{"property": "scale", "keys": [{"time": 0, "value": [1, 1]}, {"time": 0.5, "value": [0, 1]}]}]}},
        "triggers": {"OnTransition": "Open"}})";
    // The roots are shared by the whole process, so the test clears them at its end; otherwise
    // later tests would still look in this folder.
    SetAssetRoots({folder.path()});
    Runtime runtime;
    Object& cover = runtime.CreateObject("Cover");
    // Kept inactive while the component is added, so that the controller path is in place before
    // activation makes the animator read it.
    cover.SetActive(false);
    auto& animator = cover.AddComponent<Animator>();
    animator.controller = "animations/cover.json";
    cover.SetActive(true);
    animator.SetTrigger("OnTransition");
    // 31 frames are just past the 0.5 s clip, so the scale sits on its last key and can be
    // compared exactly.
    runtime.Steps(31);
    EXPECT_FLOAT_EQ(cover.transform().scale.x, 0.0f);

    LogCapture log;
    Object& other = runtime.CreateObject("Other");
    other.SetActive(false);
    other.AddComponent<Animator>().controller = "animations/missing.json";
    other.SetActive(true);
    EXPECT_TRUE(log.Contains("animations/missing.json")) << "a missing file is logged, the screen goes on";
    SetAssetRoots({});
}

TEST(AnimatorFile, AFileNestedTooDeepIsRefusedWithItsDepth) {
    tilebook::testing::TempFolder folder;
    const auto file = folder.path() / "deep.json";
    // The 200000 arrays sit inside the outer object, which gives the 200001 levels in the message.
    // Such a file must produce an error status, not exhaust the stack.
    std::ofstream(file) << R"({"parameters": )" << std::string(200000, '[') << std::string(200000, ']')
                        << "}";
    auto loaded = LoadAnimatorController(file.string());
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.status().message().find(file.string() + ": nested 200001 levels deep"),
              std::string::npos)
        << loaded.status().message();
}

TEST(AnimatorController, BadDefinitionsAreRefusedWithTheReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    // Each text is valid JSON with a wrong meaning, because the parse call below throws on bad
    // syntax. The reasons are fragments of the message, so the wording around them may change.
    const Case cases[] = {
        {R"({"clips": {"A": {"tracks": [{"property": "colour", "keys": []}]}}})",
         "unknown property 'colour'"},
        {R"({"clips": {"A": {"tracks": [{"property": "position", "keys": [{"time": 0, "value": 3}]}]}}})",
         "expected [x, y]"},
        {R"({"clips": {"A": {"events": [{"time": 0}]}}})", "an event needs a call"},
        {R"({"parameters": {"n": "one"}})", "parameter 'n'"},
        {R"([1, 2])", "is a JSON object"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseAnimatorController(nlohmann::json::parse(c.json));
        ASSERT_FALSE(parsed.ok()) << c.json;
        EXPECT_NE(parsed.status().message().find(c.reason), std::string::npos)
            << c.json << ": " << parsed.status().message();
    }
    auto missing = LoadAnimatorController("/nonexistent/cover.json");
    EXPECT_FALSE(missing.ok());
}

TEST(Confetti, PiecesBurstFallAndFadeAway) {
    Runtime runtime;
    Object& object = runtime.CreateObject("Confetti");
    auto& confetti = object.AddComponent<ParticleEffect>();
    confetti.burstCount = 80;
    confetti.Play();
    // Play creates the full burst at once, before any frame runs.
    ASSERT_EQ(confetti.Particles().size(), 80u);
    runtime.Steps(6);
    int rising = 0;
    // y grows downwards, so a negative velocity means the piece is rising. The limit of 60 out of
    // 80 leaves room for pieces that do not.
    for (const auto& piece : confetti.Particles()) rising += piece.velocity.y < 0 ? 1 : 0;
    EXPECT_GT(rising, 60) << "a burst throws the pieces up first";
    std::set<std::tuple<float, float, float>> colours;
    for (const auto& piece : confetti.Particles())
        colours.insert({piece.color.r, piece.color.g, piece.color.b});
    EXPECT_GE(colours.size(), 4u);
    runtime.Steps(84);  // 1.5 s
    // The lowest piece has the largest y; any value above 0 lies below the starting point.
    float lowest = 0.0f;
    for (const auto& piece : confetti.Particles()) lowest = std::max(lowest, piece.position.y);
    EXPECT_GT(lowest, 0.0f) << "gravity brings pieces down below the start";
    runtime.Steps(60);  // 2.5 s: the pieces are fading
    // Without pieces the loop below would leave `faded` at 1 and report a misleading failure.
    ASSERT_FALSE(confetti.Particles().empty());
    float faded = 1.0f;
    for (const auto& piece : confetti.Particles()) faded = std::min(faded, piece.Opacity(confetti.fadeTime));
    EXPECT_LT(faded, 0.5f);
    // This makes 180 frames, or 3 s, by which time every piece has been removed and the effect
    // reports itself finished.
    runtime.Steps(30);
    EXPECT_TRUE(confetti.Particles().empty());
    EXPECT_FALSE(confetti.IsAlive());
}

}  // namespace
}  // namespace platform::animation
