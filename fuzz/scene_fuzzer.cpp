// The scene-file loader: any bytes as a screen's scene file (and as the screen list) are loaded as
// the app loads them, with every app component registered, and a screen that loads runs for two
// frames (start calls, cameras opening on the virtual table, recognizers starting). Loading fails
// with a message or succeeds; nothing crashes.
#include "app/analytics.h"
#include "app/assembly/app_components.h"
#include "app/assembly/content_folders.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/preference_store.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/widgets/asset_paths.h"
#include "sim/virtual_table_source.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using tilebook::fuzz::RunInput;
using tilebook::fuzz::ScratchFolder;

constexpr const char* kScreen = "Fuzzed";

std::vector<fs::path>& Folders() {
    static std::vector<fs::path> folders =
        tilebook::SceneFolders({ScratchFolder(), tilebook::fuzz::BuiltContent()});
    return folders;
}

// A scene of one object with one component of `type` whose fields are `fields` (JSON text).
std::string OneComponent(const std::string& type, const std::string& fields) {
    return R"({"objects":[{"name":"Canvas","components":[{"type":")" + type + R"(","fields":)" + fields +
           "}]}]}";
}

// Objects nested `depth` deep.
std::string NestedObjects(int depth) {
    std::string text = R"({"objects":[)";
    for (int i = 0; i < depth; ++i) text += R"({"name":"N","children":[)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    fs::create_directories(ScratchFolder() / "scenes");
    platform::SetAssetRoots(tilebook::AssetRoots(Folders()));
    sim::RegisterVirtualTableCamera();
    platform::CameraFrameHelper::SetDefaultSource("virtual");
    // Never the network, whatever the environment says.
    Orvo::Analytics::Configure(platform::Settings::WithAnalytics(std::nullopt));
    // Inputs too large to keep: files nested far deeper than is read.
    RunInput(NestedObjects(20000));
    RunInput(OneComponent("TemplateRecognizer",
                          R"({"gameType":)" + std::string(200000, '[') + std::string(200000, ']') + "}"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const fs::path scenes = ScratchFolder() / "scenes";
    if (!tilebook::fuzz::WriteFile(scenes / (std::string(kScreen) + ".json"), text) ||
        !tilebook::fuzz::WriteFile(scenes / "screens.json", text)) {
        std::abort();
    }
    const fs::path data_folder = ScratchFolder() / "data";
    std::error_code ignored;
    fs::remove_all(data_folder, ignored);
    fs::create_directories(data_folder);
    {
        platform::RuntimeOptions options;
        options.sceneFolders = Folders();
        platform::Runtime runtime(std::move(options));
        auto store = platform::PreferenceStore::Open(data_folder / platform::kPreferenceFileName);
        if (!store.ok())
            std::abort();
        runtime.SetPreferences(std::move(store).value());
        tilebook::RegisterAppComponents(runtime.registry());
        // The input as the screen list: its first name is loaded (the input itself, or a real screen).
        if (runtime.screens().LoadIndex(0).ok())
            runtime.Steps(2);
        if (runtime.screens().Load(kScreen).ok())
            runtime.Steps(2);
    }
    return 0;
}
