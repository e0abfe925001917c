// The word and recognition games on the virtual table: how long after the last needed tile lands
// the success shows (in the table's own time at 30 camera frames a second), and what one frame of
// each screen costs to draw at 1080 x 1920 with the camera preview.
// Built only where the screen harness is (a build with tests).
#ifdef TILEBOOK_BENCH_SCREENS
#include "games/recognisation_game_manager.h"
#include "games/tests/tile_table.h"
#include "games/word_game_manager.h"
#include "platform/clock.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "testing/screen_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using tilebook::testing::ScreenHarness;

// The 95th percentile and the median of `values`, in the order given.
std::pair<double, double> P95AndMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {0.0, 0.0};
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(std::lround(q * static_cast<double>(values.size() - 1)))];
    };
    return {at(0.95), at(0.5)};
}

// Game time from the camera frame that first shows the table as it is now to the frame in which
// `shown` holds; negative when it never does within `maxFrames`.
double LandToFeedback(ScreenHarness& screen, const std::function<bool()>& shown, int maxFrames = 60) {
    sim::VirtualTableSource& table = *screen.Table();
    const auto before = table.FramesRendered();
    auto& clock = screen.runtime().clock();
    for (int i = 0; i < maxFrames && table.FramesRendered() == before; ++i) screen.Step();
    const double landed = clock.GameTime();
    for (int i = 0; i < maxFrames; ++i) {
        if (shown())
            return clock.GameTime() - landed;
        screen.Step();
    }
    return -1.0;
}

void Report(benchmark::State& state, const std::vector<double>& latencies) {
    const auto [p95, median] = P95AndMedian(latencies);
    state.counters["feedback_p95_ms"] = p95 * 1000.0;
    state.counters["feedback_median_ms"] = median * 1000.0;
    state.counters["samples"] = static_cast<double>(latencies.size());
    const bool missed = std::any_of(latencies.begin(), latencies.end(), [](double t) { return t < 0.0; });
    if (missed)
        state.SkipWithError("a placement got no feedback");
}

// The spelling game: every letter of the word but the last lies in view; the last one is laid.
void BM_SpellingPlacementToFeedback(benchmark::State& state) {
    platform::Random::Shared().Seed(21);
    Orvo::WordGameManager::selectedLevel = 0;
    ScreenHarness screen;
    if (!screen.Load("SpellingGamePortrait") || !screen.Table()) {
        state.SkipWithError("the spelling screen does not load");
        return;
    }
    auto* game = screen.Get<Orvo::WordGameManager>("Game");
    std::vector<double> latencies;
    for (auto _ : state) {
        screen.Table()->Scene().pieces.clear();
        (void)screen.StepUntil([&] { return !game->waitingToReset && !game->targetWord.empty(); }, 400,
                               "a word");
        auto letters = games_test::Letters(game->targetWord);
        const std::string last = letters.back();
        letters.pop_back();
        (void)games_test::LayTiles(*screen.Table(), "capitals", letters);
        screen.Step(8);
        letters.push_back(last);
        (void)games_test::LayTiles(*screen.Table(), "capitals", letters);
        latencies.push_back(LandToFeedback(screen, [&] { return game->waitingToReset; }));
    }
    Report(state, latencies);
}
BENCHMARK(BM_SpellingPlacementToFeedback)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The letter and colour games: the asked tile is laid alone on an empty board.
void BM_RecognitionPlacementToFeedback(benchmark::State& state) {
    const bool colours = state.range(0) == 1;
    platform::Random::Shared().Seed(22);
    ScreenHarness screen;
    if (!screen.Load(colours ? "ColorRecognisationGamePortrait" : "LetterRecognisationGamePortrait") ||
        !screen.Table()) {
        state.SkipWithError("the recognition screen does not load");
        return;
    }
    auto* game = screen.Get<Orvo::RecognisationGameManager>("Game");
    std::vector<double> latencies;
    for (auto _ : state) {
        screen.Table()->Scene().pieces.clear();
        (void)screen.StepUntil([&] { return !game->waitingToReset; }, 400, "a target");
        screen.Step(8);
        std::string file = game->target;
        if (colours)
            std::transform(file.begin(), file.end(), file.begin(),
                           [](unsigned char c) { return std::tolower(c); });
        (void)games_test::LayTiles(*screen.Table(), colours ? "colours" : "capitals", {file});
        latencies.push_back(LandToFeedback(screen, [&] { return game->rightIcon->IsActiveSelf(); }));
    }
    state.SetLabel(colours ? "colours" : "letters");
    Report(state, latencies);
}
BENCHMARK(BM_RecognitionPlacementToFeedback)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

const char* const kScreens[] = {
    "SpellingGamePortrait",           "FillInTheBlanksPortrait", "LetterRecognisationGamePortrait",
    "ColorRecognisationGamePortrait", "TypingGamePortrait",      "DebugAlphabets",
    "DebugSelectionScenePortrait"};

// One frame of a screen drawn offscreen at 1080 x 1920, mid-play: tiles on the board, the camera
// preview showing the analysed frame.
void BM_WordScreenFrame(benchmark::State& state) {
    const std::string name = kScreens[state.range(0)];
    ScreenHarness screen({.width = 1080, .height = 1920});
    if (!screen.Load(name) || !screen.window()) {
        state.SkipWithError("the screen does not load");
        return;
    }
    if (screen.Table())
        (void)games_test::LayTiles(*screen.Table(), "capitals", {"C", "A", "T"});
    screen.Step(90);
    for (auto _ : state) screen.window()->Render(screen.runtime());
    state.SetLabel(name);
}
BENCHMARK(BM_WordScreenFrame)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif
