// The shape game: placement to the right mark on the virtual table at 30 frames a second (the
// smoothing window makes the game wait for 16 reports of the shape), and one frame of each shape
// screen drawn offscreen at 1080 x 1920 with the camera preview, and one virtual table frame of the
// identification screen's table with and without its thirteen shape pieces laid round the board.

#include "bench/game_bench_support.h"
#include "games/shape_game_manager.h"
#include "games/tests/table_pieces.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "recognition/shape_recognizer.h"
#include "sim/shape_palette.h"
#include "sim/virtual_table.h"
#include "sim/virtual_table_source.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrame = 1.0 / 60.0;
// The window asks for 16 of the last 30 reports: 15 report intervals at 30 frames a second after
// the first report that shows the piece.
constexpr double kWindowSeconds = 15.0 / 30.0;

void BM_ShapeFeedback(benchmark::State& state, const char* screenName) {
    tilebook::testing::ScreenHarness screen;
    if (!screen.Load(screenName)) {
        state.SkipWithError("cannot load the screen");
        return;
    }
    auto* game = screen.runtime().FindComponent<Orvo::ShapeGameManager>();
    platform::Object* right = screen.Find("Canvas/Panel/Right");
    screen.Table()->Scene().pieces.clear();
    screen.Step(70);
    std::vector<double> beyondWindow;
    int turn = 0;
    for (auto _ : state) {
        // The next turn has its target; the previous piece's reports have left the window.
        (void)screen.StepUntil(
            [&] { return !game->waitingToReset && game->currShape == Orvo::ShapeType::None; }, 400,
            "the next turn");
        const std::string name(Orvo::OpenCV::ShapeRecognizer::ShapeName(game->targetShape));
        sim::Piece piece =
            tilebook::testing::ShapePiece(name, {-30.0f + 10.0f * (turn % 6), -20.0f + 8.0f * (turn % 5)});
        piece.rotation = 23.0f * static_cast<float>(turn);
        screen.Table()->Scene().pieces = {piece};
        const auto drawn = screen.Table()->FramesRendered();
        (void)screen.StepUntil([&] { return screen.Table()->FramesRendered() > drawn; }, 10, "a table frame");
        const int landed = screen.FramesRun();
        if (!screen.StepUntil([&] { return right->IsActiveSelf(); }, 120, "the right mark")) {
            state.SkipWithError("the shape was not taken");
            return;
        }
        beyondWindow.push_back((screen.FramesRun() - landed) * kFrame - kWindowSeconds);
        screen.Table()->Scene().pieces.clear();
        ++turn;
    }
    game_bench::ReportLatency(state, beyondWindow);
}
BENCHMARK_CAPTURE(BM_ShapeFeedback, Recognisation, "ShapeRecognisationGamePortrait")
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShapeFeedback, Identification, "ShapeIdentificationGamePortrait")
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_ShapeScreenFrame(benchmark::State& state, const char* screenName) {
    game_bench::ScreenFrame(state, screenName);
}
BENCHMARK_CAPTURE(BM_ShapeScreenFrame, ShapeRecognisationGamePortrait, "ShapeRecognisationGamePortrait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ShapeScreenFrame, ShapeIdentificationGamePortrait, "ShapeIdentificationGamePortrait")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The table a user without a camera plays on: the board, with (1) or without (0) the palette of
// the identification screen's pieces, at the printed sizes, one in the middle of the board.
void BM_ShapeTableFrame(benchmark::State& state) {
    sim::TableScene scene = sim::EmptyBoardScene();
    if (state.range(0) == 1) {
        std::vector<sim::Piece> pieces;
        pieces.reserve(sim::kShapeKindCount);
        const float sizes[sim::kShapeKindCount] = {90, 70, 85, 100, 90, 70, 100, 85, 85, 80, 100, 85, 90};
        for (int i = 0; i < sim::kShapeKindCount; ++i)
            pieces.push_back(sim::MakeShapePiece(static_cast<sim::ShapeKind>(i), sizes[i], {0, 0}, 0,
                                                 cv::Scalar(30, 70, 170)));
        scene.pieces = sim::LayOutShapePalette(std::move(pieces), scene);
    }
    scene.pieces.push_back(tilebook::testing::ShapePiece("Star"));
    sim::VirtualTable table;
    cv::Mat frame;
    sim::GroundTruth truth;
    for (auto _ : state) {
        ++scene.seed;
        table.Render(scene, frame, truth);
        benchmark::DoNotOptimize(frame.data);
    }
}
BENCHMARK(BM_ShapeTableFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
