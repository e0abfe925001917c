// The book recognizers on virtual-table frames of a four-picture page at 640 x 480.

#include "book/picture_search.h"
#include "book/real_dft.h"
#include "book/template_recognizer_p.h"
#include "platform/runtime.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

namespace {

using namespace book_pages;
using Orvo::OpenCV::TemplateRecognizerP;

cv::Mat PageFrame(const PageSpec& spec, const std::vector<int>& covered) {
    sim::VirtualTable table;
    View view;
    view.tilt = 10.0f;
    view.noise = 2.0f;
    return table.Render(Scene(spec, view, covered, 11)).rgba;
}

// The worker's analysis of one frame (outlines, tile path, snapshot), with its delivery. The frame
// is copied each time because the analysis blurs it in place (about 0.05 ms of the figure).
void BM_TemplateRecognizerP(benchmark::State& state) {
    platform::Runtime runtime;
    auto& recognizer = runtime.CreateObject("Recognizer").AddComponent<TemplateRecognizerP>();
    const PageSpec spec{GameType::Numbers, 4, 0, {}, {}};
    ConfigureFor(recognizer, spec);
    const cv::Mat frame = PageFrame(spec, {2});
    cv::Mat work;
    for (auto _ : state) {
        frame.copyTo(work);
        recognizer.AnalyseFrame(work);
        benchmark::DoNotOptimize(recognizer.matchIndex);
    }
    if (recognizer.matchIndex != 2)
        state.SkipWithError("the benchmark frame is not recognised");
}
BENCHMARK(BM_TemplateRecognizerP)->Name("BM_TemplateRecognizerP/640x480")->Unit(benchmark::kMillisecond);

// One page check on the main thread: a four-picture page at templateSize 256, one picture covered
// (its four turns are all searched): 7 searches, the page drawn on twice. BM_PageCheckDirect is
// the plain transcription (cv::GaussianBlur, matchTemplate called search by search), which gives
// the same results, for comparison.
void PageCheck(benchmark::State& state, bool direct) {
    platform::Runtime runtime;
    auto& recognizer = runtime.CreateObject("Recognizer").AddComponent<TemplateRecognizerP>();
    recognizer.UseDirectPictureSearch(direct);
    const PageSpec spec{GameType::Image, static_cast<int>(state.range(0)), 0, {}, {}};
    ConfigureFor(recognizer, spec);
    cv::Mat frame = PageFrame(spec, {1});
    recognizer.AnalyseFrame(frame);
    const auto snapshot = recognizer.LatestSnapshot();
    for (auto _ : state) {
        recognizer.MyProcessCameraMat(*snapshot);
        benchmark::DoNotOptimize(recognizer.matchIndex);
    }
    if (recognizer.matchIndex != 1)
        state.SkipWithError("the benchmark page is not recognised");
}
void BM_PageCheck(benchmark::State& state) {
    PageCheck(state, false);
}
void BM_PageCheckDirect(benchmark::State& state) {
    PageCheck(state, true);
}
BENCHMARK(BM_PageCheck)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageCheckDirect)->Arg(4)->Unit(benchmark::kMillisecond);

// The first page check on a page just opened, the recognizer warm from another page: its
// pictures' turns prepared by the searches themselves (/0), or ahead, a turn a frame in the second
// before the check, as StartCamProcess schedules it (/1).
void BM_PageCheckOnANewPage(benchmark::State& state) {
    platform::Runtime runtime;
    const PageSpec before{GameType::Image, 4, 1, {}, {}};
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    cv::Mat beforeFrame = PageFrame(before, {1});
    cv::Mat frame = PageFrame(spec, {1});
    cv::Mat work;
    for (auto _ : state) {
        state.PauseTiming();
        auto& recognizer = runtime.CreateObject("Recognizer").AddComponent<TemplateRecognizerP>();
        ConfigureFor(recognizer, before);
        beforeFrame.copyTo(work);
        recognizer.AnalyseFrame(work);
        recognizer.MyProcessCameraMat(*recognizer.LatestSnapshot());
        ConfigureFor(recognizer, spec);
        if (state.range(0) == 1) {
            recognizer.StartCamProcess();
            while (recognizer.PrepareNextPicture()) {
            }
        }
        frame.copyTo(work);
        recognizer.AnalyseFrame(work);
        const auto snapshot = recognizer.LatestSnapshot();
        state.ResumeTiming();
        recognizer.MyProcessCameraMat(*snapshot);
        benchmark::DoNotOptimize(recognizer.matchIndex);
        if (recognizer.matchIndex != 1)
            state.SkipWithError("the benchmark page is not recognised");
    }
}
BENCHMARK(BM_PageCheckOnANewPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// What the preparation ahead costs a frame: one turn of a picture of that page.
void BM_PreparePictureTurn(benchmark::State& state) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    const cv::Mat picture = Sheet(spec).texture[0]->Pixels().clone();
    for (auto _ : state) {
        Orvo::OpenCV::PagePictureSearch search;
        search.PreparePicture(picture, cv::Size(256, 256));
        benchmark::DoNotOptimize(search.IsPrepared(picture));
    }
}
BENCHMARK(BM_PreparePictureTurn)->Unit(benchmark::kMicrosecond);

// One forward and one inverse transform of a 256 x 256 page channel, as the picture search makes
// them (the inverse keeps the rows of a 90-pixel picture's score map): its own transforms against
// cv::dft.
void PageTransforms(benchmark::State& state, bool own) {
    cv::Mat channel(256, 256, CV_64F), spectrum, back;
    cv::randu(channel, 0.0, 255.0);
    Orvo::OpenCV::RealDft dft;
    Orvo::OpenCV::RealSpectrum halfSpectrum;
    for (auto _ : state) {
        if (own) {
            dft.Forward(channel, halfSpectrum);
            dft.Inverse(halfSpectrum, back, 167);
        } else {
            cv::dft(channel, spectrum);
            cv::idft(spectrum, back, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, 167);
        }
        benchmark::DoNotOptimize(back.data);
    }
}
void BM_PageTransforms(benchmark::State& state) {
    PageTransforms(state, true);
}
void BM_PageTransformsOpenCV(benchmark::State& state) {
    PageTransforms(state, false);
}
BENCHMARK(BM_PageTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageTransformsOpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace
