// The number games: placement to feedback on the virtual table at 30 frames a second, and one frame
// of each number screen drawn offscreen at 1080 x 1920 with the camera preview.

#include "bench/game_bench_support.h"
#include "games/number_game_manager.h"
#include "games/number_game_manager2.h"
#include "games/tests/table_pieces.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/widgets/text.h"

#include <benchmark/benchmark.h>

namespace {

using tilebook::testing::NumberTilePiece;
constexpr double kFrame = 1.0 / 60.0;

// Runs until the table has drawn a frame with what was just laid; returns that frame's number.
int Landed(tilebook::testing::ScreenHarness& screen) {
    const auto drawn = screen.Table()->FramesRendered();
    (void)screen.StepUntil([&] { return screen.Table()->FramesRendered() > drawn; }, 10, "a table frame");
    return screen.FramesRun();
}

// Target numbers: the target is set, the right tiles are laid at places that change from turn to
// turn, and the time runs from the table frame that shows them to the frame whose target changes.
void BM_TargetNumberFeedback(benchmark::State& state, const char* screenName, bool addition) {
    tilebook::testing::ScreenHarness screen;
    if (!screen.Load(screenName)) {
        state.SkipWithError("cannot load the screen");
        return;
    }
    auto* game = screen.runtime().FindComponent<Orvo::NumberGameManager2>();
    screen.Table()->Scene().pieces.clear();
    screen.Step(10);
    std::vector<double> latencies;
    int turn = 0;
    for (auto _ : state) {
        const float x = -80.0f + 20.0f * static_cast<float>(turn % 8);
        const float y = -40.0f + 15.0f * static_cast<float>(turn % 5);
        const float turnAngle = 37.0f * static_cast<float>(turn);
        game->targetSum = addition ? 9 : 6;
        game->targetText->SetText(std::to_string(game->targetSum));
        auto& pieces = screen.Table()->Scene().pieces;
        if (addition) {
            pieces = {NumberTilePiece(4, {x - 25.0f, y}, turnAngle),
                      NumberTilePiece(5, {x + 30.0f, -y}, -turnAngle)};
        } else {
            pieces = {NumberTilePiece(6, {x, y}, turnAngle)};
        }
        const int landed = Landed(screen);
        const int before = game->targetSum;
        if (!screen.StepUntil([&] { return game->targetSum != before; }, 60, "feedback")) {
            state.SkipWithError("the right tiles were not taken");
            return;
        }
        latencies.push_back((screen.FramesRun() - landed) * kFrame);
        pieces.clear();
        (void)screen.StepUntil([&] { return game->currSum == 0; }, 60, "the board cleared");
        ++turn;
    }
    game_bench::ReportLatency(state, latencies);
}
BENCHMARK_CAPTURE(BM_TargetNumberFeedback, Counting, "NumbersGamePortrait", false)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TargetNumberFeedback, Addition, "AdditionGamePortrait", true)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// Falling numbers: a circle of the laid sum starts shrinking.
void BM_FallingNumbersFeedback(benchmark::State& state) {
    tilebook::testing::ScreenHarness screen;
    if (!screen.Load("FallingNumbersGamePortrait")) {
        state.SkipWithError("cannot load the screen");
        return;
    }
    auto* game = screen.runtime().FindComponent<Orvo::NumberGameManager>();
    game->spawnRate = 1.0e6f;
    screen.Table()->Scene().pieces.clear();
    // The circle of the first frame goes, so that each turn starts with an empty playfield.
    for (const auto& circle : game->circles) game->DestroyNumber(circle->number);
    screen.Step(40);
    std::vector<double> latencies;
    int turn = 0;
    for (auto _ : state) {
        const int a = 1 + turn % 9;
        const int b = 1 + (turn * 5) % 9;
        // A circle showing a + b waits for the tiles: the shared random numbers are seeded so that
        // the next circle's number is that sum.
        for (std::uint64_t seed = 0;; ++seed) {
            platform::Random probe(seed);
            if (probe.Range(1, 21) == a + b) {
                platform::Random::Shared().Seed(seed);
                break;
            }
        }
        game->GenerateNumberCircle();
        Orvo::NumberCircle* waiting = game->circles.back().get();
        screen.Table()->Scene().pieces = {NumberTilePiece(a, {-40.0f, 5.0f * (turn % 4)}, 11.0f * turn),
                                          NumberTilePiece(b, {45.0f, -5.0f * (turn % 3)}, -7.0f * turn)};
        const int landed = Landed(screen);
        if (!screen.StepUntil([&] { return waiting->removing; }, 60, "feedback")) {
            state.SkipWithError("the sum was not taken");
            return;
        }
        latencies.push_back((screen.FramesRun() - landed) * kFrame);
        screen.Table()->Scene().pieces.clear();
        (void)screen.StepUntil([&] { return game->currSum == 0 && game->circles.empty(); }, 120, "cleared");
        ++turn;
    }
    game_bench::ReportLatency(state, latencies);
}
BENCHMARK(BM_FallingNumbersFeedback)->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_NumberScreenFrame(benchmark::State& state, const char* screenName) {
    game_bench::ScreenFrame(state, screenName);
}
BENCHMARK_CAPTURE(BM_NumberScreenFrame, NumbersGamePortrait, "NumbersGamePortrait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_NumberScreenFrame, AdditionGamePortrait, "AdditionGamePortrait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_NumberScreenFrame, FallingNumbersGamePortrait, "FallingNumbersGamePortrait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
