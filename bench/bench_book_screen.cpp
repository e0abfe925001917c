// The book activity screen as a child plays it, on the virtual table at 30 camera frames a second
// (the screen runs at 60): how long, in the table's own time, from the frame in which a cover card
// lands on the right picture to the frame in which the right mark shows. Tile pages are answered
// by the worker on every camera frame (goal: 95th percentile within 100 ms once evaluation runs);
// picture pages by the page check four times a second (goal: within 300 ms). And one frame of a
// book screen with the camera preview, drawn offscreen at 1080 x 1920 (goal: 8 ms or less).
#include "app/level_manager.h"
#include "book/recognition_game_manager_p.h"
#include "book/template_recognizer_p.h"
#include "platform/object.h"
#include "platform/render/window.h"
#include "platform/screen_manager.h"
#include "testing/screen_harness.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tilebook::testing::ScreenHarness;

constexpr double kFrameSeconds = 1.0 / 60.0;
const std::string kRightMark = "Canvas/Background/UpperHalf/Question/Right Mark";

struct Page {
    int index = -1;
    int answer = 0;
    std::vector<float> slot;  // x, y, w, h in millimetres from the page's corner
    float side = 190.0f;
};

// The first page of the L1T1 screen that is (or, with `pictures` false, is not) a picture page.
Page FindPage(bool pictures) {
    std::ifstream file(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes" / "L1T1.json");
    const nlohmann::json scene = nlohmann::json::parse(file, nullptr, false);
    Page found;
    if (!scene.is_object())
        return found;
    const nlohmann::json* recognizer = platform::FindSceneComponent(scene["objects"], "TemplateRecognizerP");
    const nlohmann::json* table = platform::FindSceneComponent(scene["objects"], "VirtualTablePointer");
    if (!recognizer || !table)
        return found;
    const auto& sheets = (*recognizer)["fields"]["sheetTemplate"];
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if ((sheets[i]["m_gameType"] == "Image") != pictures)
            continue;
        found.index = static_cast<int>(i);
        found.answer = sheets[i]["m_answers"][0].get<int>();
        found.slot = (*table)["fields"]["pageSlots"][i][static_cast<std::size_t>(found.answer)]
                         .get<std::vector<float>>();
        found.side = (*table)["fields"]["pageSize"].get<float>();
        break;
    }
    return found;
}

sim::Piece* FirstOf(ScreenHarness& screen, sim::PieceKind kind) {
    for (sim::Piece& piece : screen.Table()->Scene().pieces) {
        if (piece.kind == kind)
            return &piece;
    }
    return nullptr;
}

bool Shown(ScreenHarness& screen, const std::string& path) {
    platform::Object* object = screen.runtime().Find(path);
    return object && object->IsActiveInHierarchy();
}

// Opens the page, waits until its first question is evaluated and every picture is seen, then
// lays the card on the right picture (shifted and turned a little, after a few frames more each
// time) and returns the virtual-table
// time until the right mark, in milliseconds; negative when it never showed.
double OnePlacement(ScreenHarness& screen, const Page& page, std::mt19937& random) {
    LevelManager::GetInstance()->ChangeLastActivityPlayed(0, 0, page.index);
    if (!screen.Load("L1T1"))
        return -1;
    auto* manager = screen.runtime().FindComponent<RecognitionGameManagerP>();
    auto* recognizer = screen.runtime().FindComponent<Orvo::OpenCV::TemplateRecognizerP>();
    if (!manager || !recognizer)
        return -1;
    for (int frame = 0; frame < 400 && (manager->m_ismatched || recognizer->matchIndex != 5); ++frame)
        screen.Step();
    sim::Piece* sheet = FirstOf(screen, sim::PieceKind::Page);
    sim::Piece* card = FirstOf(screen, sim::PieceKind::Tile);
    if (!sheet || !card)
        return -1;
    // The card lands at any moment of the page check's quarter-second period (and of the camera's
    // 30 frames a second), not always at the same one.
    std::uniform_int_distribution<int> wait(0, 14);
    screen.Step(wait(random));
    std::uniform_real_distribution<float> shift(-3.0f, 3.0f), turn(-12.0f, 12.0f);
    card->centre =
        sheet->centre + cv::Point2f(page.slot[0] + page.slot[2] / 2 - page.side / 2 + shift(random),
                                    page.slot[1] + page.slot[3] / 2 - page.side / 2 + shift(random));
    card->rotation = turn(random);
    for (int frame = 1; frame <= 120; ++frame) {
        screen.Step();
        if (Shown(screen, kRightMark))
            return frame * kFrameSeconds * 1000.0;
    }
    return -1;
}

void PlacementToFeedback(benchmark::State& state, bool pictures) {
    const Page page = FindPage(pictures);
    if (page.index < 0) {
        state.SkipWithError("no such page in the built L1T1 screen");
        return;
    }
    ScreenHarness screen;
    if (!screen.Load("L1T1")) {
        state.SkipWithError("the L1T1 screen does not load");
        return;
    }
    std::mt19937 random(11);
    std::vector<double> latencies;
    int missed = 0;
    for (auto _ : state) {
        const double ms = OnePlacement(screen, page, random);
        if (ms < 0)
            ++missed;
        else
            latencies.push_back(ms);
    }
    if (latencies.empty()) {
        state.SkipWithError("the right mark never showed");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies[static_cast<std::size_t>(
            std::lround(q * static_cast<double>(latencies.size() - 1)))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = latencies.back();
    state.counters["missed"] = missed;
}

void BM_PlacementToFeedback(benchmark::State& state) {
    PlacementToFeedback(state, state.range(0) == 1);
}
BENCHMARK(BM_PlacementToFeedback)
    ->ArgName("picturePage")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// One frame of the L1T1 screen drawn at 1080 x 1920, the book open and the camera preview showing
// the virtual table.
void BM_BookScreenFrame(benchmark::State& state) {
    ScreenHarness screen({.width = 1080, .height = 1920});
    if (!screen.Load("L1T1")) {
        state.SkipWithError("the L1T1 screen does not load");
        return;
    }
    screen.Step(150);
    platform::render::Window* window = screen.window();
    if (!window) {
        state.SkipWithError("no offscreen window");
        return;
    }
    for (auto _ : state) window->Render(screen.runtime());
}
BENCHMARK(BM_BookScreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
