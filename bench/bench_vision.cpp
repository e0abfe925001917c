// Benchmarks of the vision spine: contour measures, the main thread's hand-off tick, an idle
// worker's CPU use and the virtual table's frame rendering.

#include "app/game_state_manager.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/runtime.h"
#include "recognition/recognizer_base_class.h"
#include "sim/virtual_table.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

using Orvo::OpenCV::RecognizerBaseClass;

// putText takes the bottom-left corner of the text, so (30, 100) is where the digit's baseline
// starts in the 128 × 128 picture.
cv::Mat DigitPicture(int digit) {
    cv::Mat picture(128, 128, CV_8UC3, cv::Scalar(60, 140, 230));
    cv::putText(picture, std::to_string(digit), {30, 100}, cv::FONT_HERSHEY_SIMPLEX, 3.2, {20, 20, 20}, 10);
    return picture;
}

// A board with `tiles` number tiles under a slightly tilted camera, mild blur and noise.
sim::TableScene TilesScene(cv::Size size, int tiles, sim::TableSurface surface = sim::TableSurface::Plain) {
    // Drawn on the first call and kept for the life of the process, so later scenes reuse the ten
    // pictures.
    static const std::vector<cv::Mat> pictures = [] {
        std::vector<cv::Mat> made;
        for (int digit = 0; digit < 10; ++digit) made.push_back(DigitPicture(digit));
        return made;
    }();
    sim::TableScene scene;
    scene.surface = surface;
    scene.camera.imageSize = size;
    scene.camera.tilt = 15.0f;
    scene.camera.rotation = 8.0f;
    for (int i = 0; i < tiles; ++i) {
        sim::Piece tile;
        tile.value = i % 10;
        tile.picture = pictures[i % 10];
        tile.size = {32.0f, 32.0f};
        // Five columns 48 apart and three rows 50 apart: tile 7 is in column 2, row 1, at (-14,
        // -5). The diagonal of a 32 × 32 tile is about 45.3, less than either spacing, so
        // neighbours stay apart at any rotation. From tile 15 on the rows wrap and tiles land on
        // earlier ones.
        tile.centre = {-110.0f + 48.0f * (i % 5), -55.0f + 50.0f * static_cast<float>(i / 5 % 3)};
        tile.rotation = 11.0f * i;
        scene.pieces.push_back(tile);
    }
    scene.lighting.gradient = 0.25f;
    scene.degradations.noise = 2.0f;
    scene.degradations.defocus = 0.7f;
    return scene;
}

// Makes the single-channel edge picture that CalculateContourData is given. The blur comes first
// so that the frame's noise raises fewer false edges.
cv::Mat BoardEdges(const cv::Mat& rgba) {
    cv::Mat blurred, grey, edges;
    cv::GaussianBlur(rgba, blurred, cv::Size(3, 3), 0);
    // This conversion takes four channels as well as three and ignores alpha.
    cv::cvtColor(blurred, grey, cv::COLOR_RGB2GRAY);
    cv::Canny(grey, edges, 30, 90);
    // Thickens the edges by a pixel, which closes small breaks that would otherwise split an
    // outline into several contours.
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3)));
    return edges;
}

// The frame and its edges are made once, before the loop, so only the two contour calls are timed.
// For 640 × 480 they get the centre (320, 240) and the area 307200.
void BM_CalculateContourDataAndGetBoundingContour(benchmark::State& state, cv::Size size) {
    sim::VirtualTable table;
    const cv::Mat edges = BoardEdges(table.Render(TilesScene(size, 10)).rgba);
    const cv::Point2d centre(size.width / 2, size.height / 2);
    const double area = static_cast<double>(size.width) * size.height;
    std::size_t contours = 0;
    for (auto _ : state) {
        const auto data = RecognizerBaseClass::CalculateContourData(edges);
        const auto* board = RecognizerBaseClass::GetBoundingContour(data, centre, area);
        benchmark::DoNotOptimize(board);
        contours = data.size();
        if (!board)
            state.SkipWithError("no board in the benchmark frame");
    }
    state.counters["contours"] = static_cast<double>(contours);
}

// A frame source that hands over one prepared frame every tick without copying it, so that a
// tick's cost is the recognizer's hand-off (and the frame loop's own small overhead).
class SameFrameSource : public platform::FrameSource {
  public:
    explicit SameFrameSource(cv::Mat frame) : m_frame(std::move(frame)) {}
    platform::Status Open(const platform::CameraRequest&) override { return platform::Status::Ok(); }
    bool Poll(double, cv::Mat& frame) override {
        // Assigning a cv::Mat shares its pixels, so every poll hands out the same buffer; code
        // that wrote into the frame would change all later ones too.
        frame = m_frame;
        return true;
    }
    void Close() override {}
    std::string Describe() const override { return "same frame"; }

  private:
    cv::Mat m_frame;
};

// Analyses nothing: the worker is idle again at once.
class NullRecognizer : public RecognizerBaseClass {
  public:
    // Goes up by one for each OnProcessComplete and is never reset, so it also counts results
    // delivered before a timed loop starts.
    int delivered = 0;

  protected:
    void ProcessCameraMat(cv::Mat&) override {}
    void OnProcessComplete() override { ++delivered; }
    void OnInitialized(const cv::Mat&) override {}
    void OnDisposed() override {}
};

// A camera and a recognizer joined through the camera's events. The listeners capture this, so a
// Pipeline has to stay at one address while they are connected.
struct Pipeline {
    explicit Pipeline(cv::Size size) {
        Orvo::GameStateManager::isDebuging = false;
        camera = &runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
        camera->SetFrameSource(
            std::make_unique<SameFrameSource>(cv::Mat(size, CV_8UC4, cv::Scalar(90, 90, 90, 255))));
        recognizer = &runtime.CreateObject("Recognizer").AddComponent<NullRecognizer>();
        recognizer->cameraHelper = camera;
        camera->onInitialized.AddListener([this] { recognizer->OnCameraHelperInitialised(); });
        camera->onDisposed.AddListener([this] { recognizer->OnCameraHelperDisposed(); });
        // Steps only once the source and both listeners are in place, so that no event raised by
        // this first step is missed.
        runtime.Step();
    }
    // A destructor's body runs before the members are destroyed, so the runtime and the recognizer
    // still exist if disposing calls the listener.
    ~Pipeline() { camera->Dispose(); }
    platform::Runtime runtime;
    platform::CameraFrameHelper* camera;
    NullRecognizer* recognizer;
};

// The wait for the worker is kept out of the measured time by pausing the timer; only the step
// counts.
void BM_HandOffTick(benchmark::State& state, cv::Size size) {
    Pipeline pipeline(size);
    for (auto _ : state) {
        // Each measured tick finds the worker idle, so it delivers a result and copies the frame.
        state.PauseTiming();
        pipeline.recognizer->WaitUntilIdle();
        state.ResumeTiming();
        pipeline.runtime.Step();
    }
    state.counters["delivered"] = pipeline.recognizer->delivered;
}

// This clock adds up the CPU time of all threads in the process, so the worker's share is included
// even though the main thread does the reading.
double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The camera is paused and the worker waits; the process's CPU use over 5 s of wall time is the
// idle worker's cost (the main thread sleeps meanwhile).
void BM_IdleRecognizer(benchmark::State& state) {
    Pipeline pipeline(cv::Size(640, 480));
    pipeline.camera->Pause();
    pipeline.recognizer->WaitUntilIdle();
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        cpu += ProcessCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    }
    // Percent of one core: 0.05 s of CPU time over 5 s of wall time gives 1.
    state.counters["core_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    // A low percentage says something about an idle worker only if this is 1.
    state.counters["has_worker"] = pipeline.recognizer->HasWorker() ? 1 : 0;
}
// One iteration is enough as each sleeps 5 s, and real time is used because a sleeping thread
// gathers almost no CPU time.
BENCHMARK(BM_IdleRecognizer)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// The seed starts at 1 and grows with each frame, so frames differ within a run while every run
// repeats the same sequence.
void BM_VirtualTableRender(benchmark::State& state, cv::Size size, int tiles, sim::TableSurface surface) {
    sim::TableScene scene = TilesScene(size, tiles, surface);
    sim::VirtualTable table;
    cv::Mat frame;
    sim::GroundTruth truth;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        scene.seed = seed++;
        table.Render(scene, frame, truth);
        benchmark::DoNotOptimize(frame.data);
    }
}

// Registered by hand so that the names carry the frame size ("/640x480") and nothing else.
const bool kRegistered = [] {
    // Runs while the namespace's constants are initialised, before main, so the benchmarks are
    // already registered when the library starts them.
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720)}) {
        const std::string suffix = "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
        benchmark::RegisterBenchmark(("BM_CalculateContourDataAndGetBoundingContour" + suffix).c_str(),
                                     BM_CalculateContourDataAndGetBoundingContour, size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_HandOffTick" + suffix).c_str(), BM_HandOffTick, size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_VirtualTableRender" + suffix + "/10").c_str(),
                                     BM_VirtualTableRender, size, 10, sim::TableSurface::Plain)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_VirtualTableRender/640x480/10/wood", BM_VirtualTableRender,
                                 cv::Size(640, 480), 10, sim::TableSurface::Wood)
        ->Unit(benchmark::kMillisecond);
    // With no tiles the scene has no pieces, so the gap to the plain "/640x480/10" figure is the
    // cost of ten tiles.
    benchmark::RegisterBenchmark("BM_VirtualTableRender/640x480/0", BM_VirtualTableRender, cv::Size(640, 480),
                                 0, sim::TableSurface::Plain)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
