/*
 * Takes a recognizer from its scene file to a run over still images. LoadRecognizerScene goes
 * first, since it returns the entry that ApplyFields reads and sets the asset roots on the way;
 * AnalyseEachImage then hands each picture, read as a frame, to the caller's callback. A failure
 * before the images writes a line to the error stream and is returned to the caller, while a
 * picture that cannot be read or analysed gets an error in its own output line and the loop goes
 * on.
 */
#include "tools/recognize_support.h"

#include "platform/image_file.h"
#include "platform/json_depth.h"
#include "platform/object.h"
#include "platform/screen_manager.h"
#include "platform/widgets/asset_paths.h"
#include "tools/default_paths.h"

#include <fstream>
#include <new>
#include <ostream>

namespace tools {

bool ApplyFields(platform::ComponentRegistry& registry, const std::string& typeName,
                 const nlohmann::json& entry, const std::vector<std::string>& names,
                 platform::Component& component, const std::string& file, std::ostream& err) {
    const platform::ComponentRegistry::TypeInfo* info = registry.Find(typeName);
    if (!info) {
        err << "recognize: " << typeName << " is not registered\n";
        return false;
    }
    // An empty object that serves the load context as its root, since no scene is built here.
    platform::Object root(nullptr, "scene");
    platform::LoadContext ctx(registry, file, root);
    ctx.SetObjectPath(typeName);
    // An entry without "fields" counts as having none: nothing is set and the call succeeds.
    const nlohmann::json fields = entry.value("fields", nlohmann::json::object());
    // The loop goes by the names asked for, not by what the scene holds, so other configured
    // fields are passed over silently and a name the scene lacks leaves the component's value as
    // it was. After a failure the fields before it are already set, so the caller should not go on
    // with the component.
    for (const std::string& name : names) {
        auto value = fields.find(name);
        if (value == fields.end())
            continue;
        auto reader = info->fields.find(name);
        // The test for an unknown field must stand first, as there is no reader to call then. In
        // that case the context holds no error and the general message is used.
        if (reader == info->fields.end() || !reader->second(component, *value, ctx)) {
            err << "recognize: "
                << (ctx.failed() ? ctx.error() : file + ": field '" + name + "' cannot be read") << "\n";
            return false;
        }
    }
    return true;
}

bool ReadFrame(const std::string& path, cv::Mat& rgba, std::string& error) {
    auto image = platform::ReadRgbaImage(path);
    if (!image.ok()) {
        error = image.status().message();
        return false;
    }
    rgba = std::move(image).value();
    return true;
}

int AnalyseEachImage(const std::vector<std::string>& paths, std::ostream& out,
                     const std::function<void(cv::Mat& frame, nlohmann::json& line)>& analyse) {
    // Remembers a failure without stopping the loop: three paths with a bad second one give three
    // lines and status 1.
    bool anyFailed = false;
    for (const std::string& path : paths) {
        nlohmann::json line{{"image", path}};
        cv::Mat frame;
        std::string error;
        if (!ReadFrame(path, frame, error)) {
            line["error"] = error;
            anyFailed = true;
        } else {
            try {
                analyse(frame, line);
            } catch (const std::bad_alloc&) {
                // The line is built anew, not added to, so that values written before the failure,
                // such as "board", do not appear beside the error.
                line = nlohmann::json{{"image", path}, {"error", "not enough memory to analyse the image"}};
                anyFailed = true;
            } catch (const std::exception& exception) {
                // OpenCV's exceptions among others: each picture gets its line, whatever failed.
                line = nlohmann::json{{"image", path}, {"error", exception.what()}};
                anyFailed = true;
            }
        }
        out << line.dump() << "\n";
    }
    return anyFailed ? 1 : 0;
}

std::optional<RecognizerScene> LoadRecognizerScene(const Arguments& arguments, const std::string& scene,
                                                   const std::string& typeName, std::ostream& err) {
    namespace fs = std::filesystem;
    const fs::path sceneDir = arguments.Value("scene-dir", (DefaultBuiltContent() / "scenes").string());
    const fs::path file = sceneDir / (scene + ".json");
    std::ifstream input(file);
    if (!input) {
        err << "recognize: cannot open " << file.string() << "\n";
        return std::nullopt;
    }
    // Parsing with exceptions off returns a discarded value for bad text, which the next test
    // turns into a message.
    const nlohmann::json document = nlohmann::json::parse(input, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        err << "recognize: " << file.string() << " is not a scene file (bad JSON)\n";
        return std::nullopt;
    }
    // The search below follows the objects' children a call per level.
    if (const int depth = platform::JsonDepth(document); depth > platform::kMaxJsonDepth) {
        err << "recognize: " << file.string() << ": nested " << depth << " levels deep; at most "
            << platform::kMaxJsonDepth << " are read\n";
        return std::nullopt;
    }
    // This is a local copy, and the pointer found below leads into it. The returned
    // RecognizerScene copies the entry, so nothing refers to it after the return.
    const nlohmann::json objects = document.value("objects", nlohmann::json::array());
    const nlohmann::json* entry = platform::FindSceneComponent(objects, typeName);
    if (!entry) {
        err << "recognize: " << file.string() << " has no " << typeName << "\n";
        return std::nullopt;
    }
    // The parent of "content/scenes" is "content"; a bare "scenes" has an empty parent, for which
    // the current folder is used.
    std::vector<fs::path> roots{sceneDir.parent_path().empty() ? fs::path(".") : sceneDir.parent_path()};
    if (arguments.Has("asset-dir"))
        roots.insert(roots.begin(), arguments.Value("asset-dir"));
    platform::SetAssetRoots(roots);
    return RecognizerScene{file, *entry};
}

}  // namespace tools
