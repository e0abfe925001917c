// A long run of the app's screens, opt-in (it takes minutes):
//   build/default/app/screens/tilebook_screens_tests --gtest_also_run_disabled_tests
//       --gtest_filter='Soak.*'
// (one command line)
// TILEBOOK_SOAK_FRAMES sets the number of frames (default 100,000); the run is rounded up to whole
// walks of every screen, so that both samples are taken on the same screen.
#include "platform/audio/audio_driver.h"
#include "platform/log.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tilebook {
namespace {

namespace fs = std::filesystem;

// The resident memory of this process, in kilobytes.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct MemorySample {
    // Resident memory as it stands, with the pages the allocator keeps for later allocations.
    long residentKb = -1;
    // Resident memory once the allocator has handed its free pages back: what the app holds.
    long heldKb = -1;
    // Bytes in live heap blocks (-1 where the C library cannot say).
    long heapInUseKb = -1;
};

// The C library's allocator keeps freed pages in its per-thread arenas: the recognizers' workers
// and the image library's threads free frame-sized buffers in a different order on every walk, so
// the resident figure alone swings by several megabytes from walk to walk without anything being
// kept. Growth is judged on what stays after those pages are handed back.
MemorySample SampleMemory() {
    MemorySample sample;
    sample.residentKb = ResidentKilobytes();
#if defined(__GLIBC__)
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    sample.heapInUseKb = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
#endif
    sample.heldKb = ResidentKilobytes();
    return sample;
}

// Every screen the build wrote, by name, in name order.
std::vector<std::string> BuiltScreens() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(TILEBOOK_BINARY_DIR) / "content" / "scenes")) {
        if (entry.path().extension() == ".json" && entry.path().stem() != "screens")
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Walks every screen again and again on the virtual table at a fixed step, as a child might leave
// the app running all afternoon: after a first walk has loaded every picture, font and sound once,
// memory must stay where it settled, and nothing may log an error. A screen may move on by itself
// (the splash to the menu); the walk loads the next one all the same.
TEST(Soak, DISABLED_EveryScreenAgainAndAgainKeepsItsMemoryAndLogsNoError) {
    const char* asked = std::getenv("TILEBOOK_SOAK_FRAMES");
    const int totalFrames = asked ? std::max(1, std::atoi(asked)) : 100000;
    const std::vector<std::string> screens = BuiltScreens();
    ASSERT_FALSE(screens.empty());
    const int framesPerVisit = 120;
    const int framesPerWalk = static_cast<int>(screens.size()) * (framesPerVisit + 1);
    // At least one walk after the warm-up one.
    const int walks = std::max(2, (totalFrames + framesPerWalk - 1) / framesPerWalk);

    testing::ScreenHarness harness;
    // Sounds play as in a run without a sound card, not on the harness's recorder, which keeps
    // every voice for the tests that read it.
    platform::audio::SilentAudioDriver silent;
    platform::audio::ScopedDriver useSilent{silent};
    platform::LogCapture log;
    std::vector<std::string> errors;
    MemorySample settled;
    int frames = 0;
    for (int walk = 1; walk <= walks; ++walk) {
        for (const std::string& name : screens) {
            ASSERT_TRUE(harness.Load(name));
            harness.Step(framesPerVisit);
            frames += framesPerVisit + 1;
        }
        // The capture keeps every line it is given; only the error lines are kept here.
        const std::vector<std::string> walkErrors = log.Errors();
        errors.insert(errors.end(), walkErrors.begin(), walkErrors.end());
        log.Clear();
        if (walk == 1)
            settled = SampleMemory();
    }
    const MemorySample end = SampleMemory();
    std::printf(
        "soak: %d frames, %d walks of %zu screens; after the first walk and at the end: resident "
        "%ld KB and %ld KB (%+ld KB), held once free pages are handed back %ld KB and %ld KB "
        "(%+ld KB), live heap %ld KB and %ld KB (%+ld KB); %zu error lines\n",
        frames, walks, screens.size(), settled.residentKb, end.residentKb,
        end.residentKb - settled.residentKb, settled.heldKb, end.heldKb, end.heldKb - settled.heldKb,
        settled.heapInUseKb, end.heapInUseKb, end.heapInUseKb - settled.heapInUseKb, errors.size());
    EXPECT_LT(end.heldKb - settled.heldKb, 1024) << "memory grew by more than 1 MB after the first walk";
    EXPECT_LT(end.heapInUseKb - settled.heapInUseKb, 1024) << "the live heap grew by more than 1 MB";
    EXPECT_TRUE(errors.empty()) << errors.size()
                                << " error lines, the first: " << (errors.empty() ? "" : errors.front());
}

}  // namespace
}  // namespace tilebook
