// Start-up and the portrait menu. The splash's first drawn frame, two ways: the real executable
// started as a new process that draws one frame headless and exits (an upper bound of process
// start to first frame, teardown included), and a fresh runtime in this process that opens the
// store, registers the components, opens the offscreen window and draws the splash's first frame.
// Then a panel change of the portrait menu at 1080 × 1920 offscreen: every frame of the fades is
// timed and the slowest is reported (the goal: none above 16 ms).
#include "app/assembly/app_components.h"
#include "app/assembly/content_folders.h"
#include "app/screens/main_menu2.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path FreshDataFolder(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("tilebook-bench-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The app's runtime as main puts it together, headless, on a fresh store.
struct App {
    std::unique_ptr<platform::Runtime> runtime;
    std::unique_ptr<platform::render::Window> window;

    App(const fs::path& data, int width, int height) {
        platform::RuntimeOptions options;
        options.sceneFolders = tilebook::SceneFolders();
        platform::SetAssetRoots(tilebook::AssetRoots(options.sceneFolders));
        runtime = std::make_unique<platform::Runtime>(std::move(options));
        auto store = platform::PreferenceStore::Open(data / platform::kPreferenceFileName);
        if (!store.ok())
            std::abort();
        runtime->SetPreferences(std::move(store).value());
        tilebook::RegisterAppComponents(runtime->registry());
        auto opened = platform::render::Window::Open({.width = width, .height = height, .offscreen = true});
        if (!opened.ok())
            std::abort();
        window = std::move(opened).value();
        window->Attach(*runtime);
    }
    ~App() {
        // The window detaches itself; the screens go before the runtime's services.
        runtime->screens().Clear();
        window.reset();
    }
};

void BM_SplashFirstFrameInANewProcess(benchmark::State& state) {
    const std::string executable = std::string(TILEBOOK_BINARY_DIR) + "/app/tilebook";
    const fs::path data = FreshDataFolder("process");
    std::vector<std::string> args{executable, "--headless", "--frames", "1", "--data-dir", data.string()};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The app's log goes nowhere: only its time counts here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the app");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the app did not draw its first frame");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    fs::remove_all(data);
}
BENCHMARK(BM_SplashFirstFrameInANewProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SplashFirstFrameInAFreshRuntime(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path data = FreshDataFolder("runtime");
        state.ResumeTiming();
        {
            App app(data, 720, 1280);
            if (!app.runtime->screens().LoadIndex(0).ok()) {
                state.SkipWithError("the first screen did not load");
                break;
            }
            app.runtime->Step();
            state.PauseTiming();
        }
        fs::remove_all(data);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SplashFirstFrameInAFreshRuntime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One iteration: the level panel gives way to the theme panel and back again, each change run
// frame by frame to its end.
void BM_PortraitMenuPanelChange(benchmark::State& state) {
    const fs::path data = FreshDataFolder("menu");
    {
        App app(data, 1080, 1920);
        (void)app.runtime->preferences()->SetInt("AddChild", 1);
        if (!app.runtime->screens().Load("SplashScreen").ok())
            std::abort();
        app.runtime->Step();
        if (!app.runtime->screens().Load("MainMenuPortrait2.0").ok())
            std::abort();
        app.runtime->Steps(70);
        platform::Object* holder = app.runtime->Find("Menu");
        MainMenu2* menu = holder ? holder->GetComponent<MainMenu2>() : nullptr;
        if (!menu)
            std::abort();
        constexpr int kChangeFrames = 62;
        // Wall time and this thread's processor time: on a shared machine the wall time also counts
        // the time the thread waited for a processor.
        double slowest = 0.0;
        double slowestCpu = 0.0;
        double total = 0.0;
        double totalCpu = 0.0;
        long frames = 0;
        auto run = [&] {
            for (int i = 0; i < kChangeFrames; ++i) {
                const auto start = Clock::now();
                const double startCpu = ThreadCpuMilliseconds();
                app.runtime->Step();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                const double cpu = ThreadCpuMilliseconds() - startCpu;
                slowest = std::max(slowest, ms);
                slowestCpu = std::max(slowestCpu, cpu);
                total += ms;
                totalCpu += cpu;
                ++frames;
            }
        };
        for (auto _ : state) {
            menu->OnLevelButtonClicked(0);
            run();
            menu->BackButton();
            run();
        }
        state.counters["slowest_frame_ms"] = slowest;
        state.counters["mean_frame_ms"] = frames ? total / frames : 0.0;
        state.counters["slowest_frame_cpu_ms"] = slowestCpu;
        state.counters["mean_frame_cpu_ms"] = frames ? totalCpu / frames : 0.0;
    }
    fs::remove_all(data);
}
BENCHMARK(BM_PortraitMenuPanelChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
