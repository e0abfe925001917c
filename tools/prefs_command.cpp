// tilebook-tool prefs dump: prints what the app has stored (progress, stars, menu state, sign-up
// details), one JSON line per key.

#include "platform/preference_store.h"
#include "platform/settings.h"
#include "tools/subcommand.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace tools {
namespace {

// The stored value of `key` with its kind; "unreadable" when the bytes cannot be decoded.
nlohmann::json Entry(const platform::PreferenceStore& store, const std::string& key) {
    nlohmann::json line = {{"key", key}};
    if (auto value = store.GetInt(key)) {
        line["kind"] = "int";
        line["value"] = *value;
    } else if (auto text = store.GetString(key)) {
        line["kind"] = "string";
        line["value"] = *text;
    } else if (auto ints = store.GetIntArray(key)) {
        line["kind"] = "intArray";
        line["value"] = *ints;
    } else if (auto bools = store.GetBoolArray(key)) {
        line["kind"] = "boolArray";
        line["value"] = *bools;
    } else {
        line["kind"] = "unreadable";
        line["value"] = nullptr;
    }
    return line;
}

int RunPrefs(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Arguments arguments(args, {"data-dir"}, {});
    if (!arguments.ok()) {
        err << "prefs: " << arguments.error() << "\n";
        return 2;
    }
    if (arguments.Positional() != std::vector<std::string>{"dump"}) {
        err << "prefs: usage: prefs dump [--data-dir DIR]\n";
        return 2;
    }
    std::optional<std::filesystem::path> dataDir;
    if (arguments.Has("data-dir"))
        dataDir = arguments.Value("data-dir");
    auto folders = platform::ResolveDataFolders(dataDir);
    if (!folders.ok()) {
        err << "prefs: " << folders.status().message() << "\n";
        return 1;
    }
    const std::filesystem::path file = folders.value().data / platform::kPreferenceFileName;
    // A dump only looks: the store is opened read-only, so a damaged file stays where it is and
    // no file is made where there is none.
    auto store = platform::PreferenceStore::OpenReadOnly(file);
    if (!store.ok()) {
        err << "prefs: " << store.status().message() << "\n";
        return 1;
    }
    std::vector<std::string> keys = store.value()->Keys();
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) out << Entry(*store.value(), key).dump() << "\n";
    return 0;
}

const SubcommandRegistration kPrefs({
    "prefs",
    "prefs dump [--data-dir DIR]",
    "prints the stored progress and preferences, one JSON line per key (the app's data folder, or DIR)",
    RunPrefs,
});

}  // namespace
}  // namespace tools
