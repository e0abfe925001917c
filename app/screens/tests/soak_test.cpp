// A long run of the app's screens, opt-in (it takes minutes):
//   build/default/app/screens/tilebook_screens_tests --gtest_also_run_disabled_tests \
//       --gtest_filter='Soak.*'
// TILEBOOK_SOAK_FRAMES sets the number of frames (default 100,000).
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
// the app running all afternoon: memory must settle after the first walk, and nothing may log an
// error. A screen may move on by itself (the splash to the menu); the walk loads the next one all
// the same.
TEST(Soak, DISABLED_EveryScreenAgainAndAgainKeepsItsMemoryAndLogsNoError) {
    const char* asked = std::getenv("TILEBOOK_SOAK_FRAMES");
    const int totalFrames = asked ? std::max(1, std::atoi(asked)) : 100000;
    const std::vector<std::string> screens = BuiltScreens();
    ASSERT_FALSE(screens.empty());
    const int framesPerVisit = 120;

    testing::ScreenHarness harness;
    platform::LogCapture log;
    long settled = -1;
    int frames = 0;
    int walks = 0;
    while (frames < totalFrames) {
        for (const std::string& name : screens) {
            ASSERT_TRUE(harness.Load(name));
            harness.Step(framesPerVisit);
            frames += framesPerVisit + 1;
            if (frames >= totalFrames)
                break;
        }
        if (++walks == 1)
            settled = ResidentKilobytes();
    }
    const long end = ResidentKilobytes();
    std::printf(
        "soak: %d frames, %d walks of %zu screens; resident memory %ld KB after the first walk, "
        "%ld KB at the end (%+ld KB)\n",
        frames, walks, screens.size(), settled, end, end - settled);
    EXPECT_LT(end - settled, 1024) << "memory grew by more than 1 MB after the first walk";
    const std::vector<std::string> errors = log.Errors();
    EXPECT_TRUE(errors.empty()) << errors.size() << " error lines, the first: " << errors.front();
}

}  // namespace
}  // namespace tilebook
