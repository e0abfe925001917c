// Per-frame cost of the classic recognizers on virtual-table frames, side by side with two
// fiducial detectors on frames of the same size with the same number of printed markers: AprilTag 3
// (tag36h11, default settings) and OpenCV's ArUco module (4 x 4 dictionary of 50, default detector
// parameters).
// Each runs on one thread, as in the app. Each benchmark reports the median and 95th percentile of
// its per-frame times and the heap allocations per frame after warm-up: allocs_per_frame counts
// every allocation of the process at the malloc level (OpenCV's cv::fastMalloc included),
// new_per_frame the C++ operator new calls among them.

#include "recognition/button_recogniser.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/picture_matrix.h"
#include "recognition/shape_recognizer.h"
#include "recognition/template_recognizer.h"
#include "sim/virtual_table.h"

#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
#include <benchmark/benchmark.h>
#include <opencv2/aruco.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// Every heap allocation of the process is counted while a frame is analysed: at the malloc level
// (this executable's malloc family overrides the C library's for every library, OpenCV's
// cv::fastMalloc included) and, separately, the C++ operator new calls among them. The overrides
// forward to the C library's own allocator.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);
}

namespace {

// Set while a frame is analysed; allocations on any thread count (OpenCV's own workers included).
std::atomic<bool> gCounting{false};
std::atomic<long long> gMallocs{0};
std::atomic<long long> gNews{0};

inline void CountMalloc() {
    if (gCounting.load(std::memory_order_relaxed))
        gMallocs.fetch_add(1, std::memory_order_relaxed);
}

void* CountedNew(std::size_t size) {
    if (gCounting.load(std::memory_order_relaxed))
        gNews.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    CountMalloc();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    CountMalloc();
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    CountMalloc();
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) {
    CountMalloc();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    CountMalloc();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    CountMalloc();
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) {
    CountMalloc();
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) {
    CountMalloc();
    return __libc_pvalloc(size);
}
}

void* operator new(std::size_t size) {
    return CountedNew(size);
}
void* operator new[](std::size_t size) {
    return CountedNew(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using Orvo::OpenCV::ButtonRecogniser;
using Orvo::OpenCV::ShapeRecognizer;
using Orvo::OpenCV::Template;
using Orvo::OpenCV::TemplateList;
using Orvo::OpenCV::TileFrameAnalysis;
using Orvo::OpenCV::TileSettings;

constexpr int kFramesPerBank = 8;

// A number tile as the tile tests print it: a red face with a white glyph, a white margin and a
// thin dark cut line (RGBA).
cv::Mat TileFace(int value, int side) {
    cv::Mat face(side, side, CV_8UC4, cv::Scalar(190, 20, 30, 255));
    const std::string glyph = std::to_string(value);
    int baseline = 0;
    const double scale = side / 38.0;
    const int thickness = std::max(2, side / 13);
    const cv::Size text = cv::getTextSize(glyph, cv::FONT_HERSHEY_DUPLEX, scale, thickness, &baseline);
    cv::putText(face, glyph, {(side - text.width) / 2, (side + text.height) / 2 - side / 16},
                cv::FONT_HERSHEY_DUPLEX, scale, cv::Scalar(255, 255, 255, 255), thickness, cv::LINE_AA);
    return face;
}

cv::Mat PrintedTile(int value) {
    cv::Mat tile(200, 200, CV_8UC4, cv::Scalar(250, 250, 250, 255));
    TileFace(value, 180).copyTo(tile(cv::Rect(10, 10, 180, 180)));
    cv::rectangle(tile, cv::Rect(0, 0, 200, 200), cv::Scalar(40, 40, 40, 255), 2);
    return tile;
}

// A tag36h11 marker with a white quiet zone, as it would be printed (RGBA).
cv::Mat PrintedTag(apriltag_family_t* family, int id) {
    image_u8_t* code = apriltag_to_image(family, id);
    cv::Mat grey(code->height, code->width, CV_8UC1);
    for (int y = 0; y < code->height; ++y) {
        for (int x = 0; x < code->width; ++x) grey.at<uchar>(y, x) = code->buf[y * code->stride + x];
    }
    image_u8_destroy(code);
    cv::Mat big;
    cv::resize(grey, big, cv::Size(200, 200), 0, 0, cv::INTER_NEAREST);
    cv::Mat rgba;
    cv::cvtColor(big, rgba, cv::COLOR_GRAY2RGBA);
    return rgba;
}

// An ArUco marker (4 x 4 bits inside a one-cell black border) with a white quiet zone of one
// cell, as it would be printed (RGBA).
cv::Mat PrintedArUco(const cv::Ptr<cv::aruco::Dictionary>& dictionary, int id) {
    constexpr int kCell = 25;  // 6 cells of marker and 2 of quiet zone: 200 pixels, as the tags
    cv::Mat code;
    cv::aruco::drawMarker(dictionary, id, 6 * kCell, code, 1);
    cv::Mat bordered;
    cv::copyMakeBorder(code, bordered, kCell, kCell, kCell, kCell, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::Mat rgba;
    cv::cvtColor(bordered, rgba, cv::COLOR_GRAY2RGBA);
    return rgba;
}

sim::TableScene BaseScene(cv::Size size, std::uint64_t seed) {
    sim::TableScene scene;
    scene.camera.imageSize = size;
    scene.camera.tilt = 12.0f;
    scene.camera.rotation = 4.0f;
    // The board's height spans three quarters of the frame's at any size.
    const double focal = (size.width / 2.0) / std::tan(30.0 * CV_PI / 180.0);
    scene.camera.distance = static_cast<float>(focal * 210.0 / (0.75 * size.height));
    scene.degradations.noise = 2.0f;
    scene.degradations.defocus = 0.5f;
    scene.seed = seed;
    return scene;
}

// What the printed squares of a frame bank are.
enum class Squares { Tiles, AprilTags, ArUcoMarkers };

const cv::Ptr<cv::aruco::Dictionary>& ArUcoDictionary() {
    static const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
    return dictionary;
}

// Frames with `count` printed squares laid on a 4 x 3 grid, all printed at the same size: number
// tiles, AprilTag markers or ArUco markers.
std::vector<cv::Mat> SquareFrames(cv::Size size, int count, Squares squares) {
    static apriltag_family_t* family = tag36h11_create();
    const bool markers = squares != Squares::Tiles;
    sim::VirtualTable table;
    std::vector<cv::Mat> frames;
    std::mt19937 random(7);
    for (int f = 0; f < kFramesPerBank; ++f) {
        sim::TableScene scene = BaseScene(size, 100 + f);
        for (int i = 0; i < count; ++i) {
            sim::Piece piece;
            piece.kind = markers ? sim::PieceKind::Marker : sim::PieceKind::Tile;
            piece.value = static_cast<int>(random() % 10);
            if (squares == Squares::AprilTags) {
                piece.picture = PrintedTag(family, i);
            } else if (squares == Squares::ArUcoMarkers) {
                piece.picture = PrintedArUco(ArUcoDictionary(), i);
            } else {
                piece.picture = PrintedTile(piece.value);
            }
            piece.size = {40.0f, 40.0f};
            piece.centre = {-103.0f + 68.0f * (i % 4), -62.0f + 62.0f * (i / 4 % 3)};
            piece.rotation = static_cast<float>(random() % 360);
            scene.pieces.push_back(piece);
        }
        frames.push_back(table.Render(scene).rgba);
    }
    return frames;
}

std::vector<cv::Mat> ShapeFrames(cv::Size size) {
    sim::VirtualTable table;
    std::vector<cv::Mat> frames;
    for (int f = 0; f < kFramesPerBank; ++f) {
        sim::TableScene scene = BaseScene(size, 200 + f);
        scene.pieces.push_back(sim::MakeShapePiece(static_cast<sim::ShapeKind>(f % sim::kShapeKindCount),
                                                   85.0f, {10.0f, 5.0f}, 20.0f * f, cv::Scalar(30, 70, 170)));
        frames.push_back(table.Render(scene).rgba);
    }
    return frames;
}

std::vector<cv::Mat> ColouringFrames(cv::Size size) {
    sim::VirtualTable table;
    std::vector<cv::Mat> frames;
    cv::Mat page(380, 300, CV_8UC4, cv::Scalar(252, 252, 250, 255));
    cv::rectangle(page, cv::Rect(15, 15, 270, 350), cv::Scalar(25, 25, 25, 255), 5);
    cv::circle(page, {150, 190}, 80, cv::Scalar(25, 25, 25, 255), 4);
    for (int f = 0; f < kFramesPerBank; ++f) {
        sim::TableScene scene = BaseScene(size, 300 + f);
        scene.board.outlineWidth = 0.0f;
        sim::Piece sheet;
        sheet.kind = sim::PieceKind::Page;
        sheet.size = {140.0f, 176.0f};
        sheet.picture = page;
        sheet.centre = {-55.0f, 0.0f};
        scene.pieces.push_back(sheet);
        sim::Piece button;
        button.kind = sim::PieceKind::Button;
        button.radius = 10.0f * 480.0f / static_cast<float>(size.height);  // the same pixel size at any size
        button.colour = cv::Scalar(30, 30, 30);
        button.centre = {85.0f, static_cast<float>(f * 5 - 20)};
        scene.pieces.push_back(button);
        frames.push_back(table.Render(scene).rgba);
    }
    return frames;
}

// Runs `analyse` on the frames in turn (each copied into a reused working frame first, as the
// pipeline hands frames over) and reports the median and 95th percentile per frame and the heap
// allocations per frame after one warm-up pass.
template <typename Analyse>
void RunFrames(benchmark::State& state, const std::vector<cv::Mat>& frames, Analyse analyse) {
    // OpenCV keeps its default thread pool, as in the app: the recognizers themselves keep their
    // OpenCV calls on the calling thread, and AprilTag runs on one thread by default.
    cv::Mat work;
    for (const cv::Mat& frame : frames) {
        frame.copyTo(work);
        analyse(work);
    }
    std::vector<double> times;
    times.reserve(4096);
    long long mallocs = 0;
    long long news = 0;
    std::size_t index = 0;
    for (auto _ : state) {
        frames[index % frames.size()].copyTo(work);
        ++index;
        const long long mallocsBefore = gMallocs.load();
        const long long newsBefore = gNews.load();
        gCounting.store(true);
        const auto started = std::chrono::steady_clock::now();
        analyse(work);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        gCounting.store(false);
        mallocs += gMallocs.load() - mallocsBefore;
        news += gNews.load() - newsBefore;
        if (times.size() < times.capacity())
            times.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    }
    const double framesRun = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    // Every heap allocation (malloc level) and, among them, the operator new calls.
    state.counters["allocs_per_frame"] = static_cast<double>(mallocs) / framesRun;
    state.counters["new_per_frame"] = static_cast<double>(news) / framesRun;
}

std::vector<Template> NumberTemplates() {
    std::vector<Template> templates;
    for (int value = 0; value <= 9; ++value) {
        Template tile(value, "");
        tile.texture = Orvo::OpenCV::MakePicture(TileFace(value, 128));
        templates.push_back(std::move(tile));
    }
    return templates;
}

void BenchTiles(benchmark::State& state, cv::Size size, int count) {
    const std::vector<cv::Mat> frames = SquareFrames(size, count, Squares::Tiles);
    std::vector<Template> templates = NumberTemplates();
    TileFrameAnalysis analysis;
    analysis.PrepareTemplates(templates, 32);
    analysis.Allocate(size, 32);
    TileSettings settings;
    settings.minColorRange = {165, 90, 40};
    settings.maxColorRange = {195, 255, 255};
    settings.threshold = 175;
    settings.minAreaPerc = 0.002f;
    settings.maxAreaPerc = 0.06f;
    std::size_t found = 0, frames_run = 0;
    // The list is kept from frame to frame, as the recognizer keeps its own.
    TemplateList result;
    result.reserve(32);
    RunFrames(state, frames, [&](cv::Mat& frame) {
        analysis.Analyse(frame, settings, templates, false, result);
        found += result.size();
        ++frames_run;
    });
    state.counters["tiles_found"] =
        static_cast<double>(found) / static_cast<double>(std::max<std::size_t>(1, frames_run));
}

void BenchAprilTag(benchmark::State& state, cv::Size size, int count) {
    const std::vector<cv::Mat> frames = SquareFrames(size, count, Squares::AprilTags);
    apriltag_family_t* family = tag36h11_create();
    apriltag_detector_t* detector = apriltag_detector_create();
    apriltag_detector_add_family(detector, family);
    cv::Mat grey(size, CV_8UC1);
    std::size_t found = 0, frames_run = 0;
    RunFrames(state, frames, [&](cv::Mat& frame) {
        cv::cvtColor(frame, grey, cv::COLOR_RGBA2GRAY);
        image_u8_t image{grey.cols, grey.rows, static_cast<int32_t>(grey.step[0]), grey.data};
        zarray_t* detections = apriltag_detector_detect(detector, &image);
        found += static_cast<std::size_t>(zarray_size(detections));
        apriltag_detections_destroy(detections);
        ++frames_run;
    });
    state.counters["tags_found"] =
        static_cast<double>(found) / static_cast<double>(std::max<std::size_t>(1, frames_run));
    apriltag_detector_destroy(detector);
    tag36h11_destroy(family);
}

void BenchArUco(benchmark::State& state, cv::Size size, int count) {
    const std::vector<cv::Mat> frames = SquareFrames(size, count, Squares::ArUcoMarkers);
    const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    cv::Mat grey(size, CV_8UC1);
    std::vector<int> ids;
    std::vector<std::vector<cv::Point2f>> corners, rejected;
    std::size_t found = 0, frames_run = 0;
    RunFrames(state, frames, [&](cv::Mat& frame) {
        cv::cvtColor(frame, grey, cv::COLOR_RGBA2GRAY);
        // On one thread like every other benchmark here: detectMarkers would spread its
        // thresholding over OpenCV's thread pool.
        Orvo::OpenCV::OnCallingThreadOnly(
            [&] { cv::aruco::detectMarkers(grey, ArUcoDictionary(), corners, ids, parameters, rejected); });
        found += ids.size();
        ++frames_run;
    });
    state.counters["markers_found"] =
        static_cast<double>(found) / static_cast<double>(std::max<std::size_t>(1, frames_run));
}

// Analyses frames without the camera pipeline: the recognizers' AnalyseFrame sizes their working
// matrices on the first frame and reuses them.
void BenchShapes(benchmark::State& state, cv::Size size) {
    const std::vector<cv::Mat> frames = ShapeFrames(size);
    ShapeRecognizer recognizer;
    std::size_t found = 0, frames_run = 0;
    RunFrames(state, frames, [&](cv::Mat& frame) {
        found += recognizer.AnalyseFrame(frame).size();
        ++frames_run;
    });
    state.counters["shapes_found"] =
        static_cast<double>(found) / static_cast<double>(std::max<std::size_t>(1, frames_run));
}

void BenchButton(benchmark::State& state, cv::Size size) {
    const std::vector<cv::Mat> frames = ColouringFrames(size);
    ButtonRecogniser recognizer;
    recognizer.minAreaPerc = 0.05f;
    std::size_t found = 0, frames_run = 0;
    RunFrames(state, frames, [&](cv::Mat& frame) {
        // Every frame is searched for the button, as in the first frame of a presentation.
        recognizer.found = false;
        found += recognizer.AnalyseFrame(frame);
        ++frames_run;
    });
    state.counters["buttons_found"] =
        static_cast<double>(found) / static_cast<double>(std::max<std::size_t>(1, frames_run));
}

const bool registered = [] {
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720)}) {
        const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
        for (int count : {0, 4, 12}) {
            benchmark::RegisterBenchmark(
                ("BM_TemplateRecognizer/" + dims + "/" + std::to_string(count)).c_str(),
                [size, count](benchmark::State& state) { BenchTiles(state, size, count); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(
                ("BM_AprilTag/" + dims + "/" + std::to_string(count)).c_str(),
                [size, count](benchmark::State& state) { BenchAprilTag(state, size, count); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(
                ("BM_ArUco/" + dims + "/" + std::to_string(count)).c_str(),
                [size, count](benchmark::State& state) { BenchArUco(state, size, count); })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("BM_ShapeRecognizer/" + dims + "/1").c_str(),
                                     [size](benchmark::State& state) { BenchShapes(state, size); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_ButtonRecogniser/" + dims + "/page").c_str(),
                                     [size](benchmark::State& state) { BenchButton(state, size); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
