// The arithmetic game: placement of the right tile to the right mark on the virtual table at 30
// frames a second, in each mode, and one frame of the balloon mode drawn offscreen at 1080 x 1920
// with the camera preview.

#include "app/constants.h"
#include "arithmetic/game_prototype_manager.h"
#include "bench/game_bench_support.h"
#include "games/tests/table_pieces.h"
#include "platform/object.h"
#include "platform/runtime.h"

#include <benchmark/benchmark.h>

namespace {

// Screen steps are counted and turned into seconds with this, so a latency is a whole number of
// sixtieths: 6 steps give 0.1 s.
constexpr double kFrame = 1.0 / 60.0;

// The latency comes from counted screen steps, not from the benchmark's own clock, so the
// machine's speed does not enter into it directly.
void BM_ArithmeticFeedback(benchmark::State& state) {
    Constants::gameIndex = static_cast<int>(state.range(0));
    tilebook::testing::ScreenHarness screen;
    if (!screen.Load("ArithmeticGamePortrait")) {
        state.SkipWithError("cannot load the screen");
        return;
    }
    auto* game = screen.runtime().FindComponent<Vantor::GamePrototypeManager>();
    platform::Object* right = screen.Find("Canvas/Right");
    screen.Table()->Scene().pieces.clear();
    std::vector<double> latencies;
    int turn = 0;
    for (auto _ : state) {
        (void)screen.StepUntil(
            [&] { return !game->waitingToReset && !game->target.empty() && !right->IsActiveSelf(); }, 400,
            "the next question");
        // Position and angle change with each turn: turn 9 lies at (-45, 18), turned 279 degrees.
        // The offsets repeat only after 40 turns, more than the 20 run per mode.
        screen.Table()->Scene().pieces = {tilebook::testing::NumberTilePiece(
            std::stoi(game->target), {-60.0f + 15.0f * (turn % 8), -30.0f + 12.0f * (turn % 5)},
            31.0f * turn)};
        // Read after the tile is laid, so the next frame counted is one that can show it. The wait
        // for that frame stays out of the latency.
        const auto drawn = screen.Table()->FramesRendered();
        (void)screen.StepUntil([&] { return screen.Table()->FramesRendered() > drawn; }, 10, "a table frame");
        const int landed = screen.FramesRun();
        if (!screen.StepUntil([&] { return right->IsActiveSelf(); }, 60, "the right mark")) {
            state.SkipWithError("the tile was not taken");
            return;
        }
        latencies.push_back((screen.FramesRun() - landed) * kFrame);
        // The old tile must be gone before the next question, or it could be taken as its answer.
        screen.Table()->Scene().pieces.clear();
        ++turn;
    }
    game_bench::ReportLatency(state, latencies);
    Constants::gameIndex = 0;
}
BENCHMARK(BM_ArithmeticFeedback)->DenseRange(1, 4)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ArithmeticScreenFrame(benchmark::State& state) {
    Constants::gameIndex = 4;
    game_bench::ScreenFrame(state, "ArithmeticGamePortrait");
    Constants::gameIndex = 0;
}
// Wall time is used here, so time spent waiting outside this thread's own processor time counts
// too.
BENCHMARK(BM_ArithmeticScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
