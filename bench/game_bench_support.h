#pragma once

// Shared by the game screens' benchmarks: percentiles of placement-to-feedback samples, and one
// screen frame drawn offscreen at the tablet's size.

#include "testing/screen_harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace game_bench {

// The q-quantile (0..1) of `samples`, nearest rank.
inline double Percentile(std::vector<double> samples, double q) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::lround(q * static_cast<double>(samples.size() - 1)));
    return samples[std::min(rank, samples.size() - 1)];
}

// Placement-to-feedback figures in milliseconds of virtual-table time.
inline void ReportLatency(benchmark::State& state, const std::vector<double>& seconds) {
    state.counters["p50_ms"] = Percentile(seconds, 0.5) * 1000.0;
    state.counters["p95_ms"] = Percentile(seconds, 0.95) * 1000.0;
    state.counters["max_ms"] = Percentile(seconds, 1.0) * 1000.0;
    state.counters["samples"] = static_cast<double>(seconds.size());
}

// One frame of `screen` with its camera preview (per-frame work, drawing and the window's read-back)
// at 1080 x 1920, after `warmUp` frames; recognizer results are not waited for.
inline void ScreenFrame(benchmark::State& state, const std::string& screenName, int warmUp = 60) {
    tilebook::testing::ScreenHarness screen(
        tilebook::testing::ScreenHarnessOptions{.width = 1080, .height = 1920, .waitForRecognizers = false});
    if (!screen.Load(screenName)) {
        state.SkipWithError(("cannot load " + screenName).c_str());
        return;
    }
    screen.Step(warmUp);
    for (auto _ : state) screen.Step();
}

}  // namespace game_bench
