#pragma once

#include "platform/registry.h"
#include "tools/subcommand.h"

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// What the recognize subcommands share: finding a recognizer in a scene file, reading its
// configured values, and reading still images as camera frames.

// A recognizer's entry in a screen's scene file.
struct RecognizerScene {
    std::filesystem::path file;
    nlohmann::json entry;  // the component's JSON: "type", "fields", ...
};

// Reads <--scene-dir, default content/scenes>/<scene>.json, finds its first `typeName` component
// and points the asset roots at the content folder above the scene folder (after --asset-dir
// when given). On failure writes one line to `err` and returns nullopt.
std::optional<RecognizerScene> LoadRecognizerScene(const Arguments& arguments, const std::string& scene,
                                                   const std::string& typeName, std::ostream& err);

// Reads the configured values among `names` of a recognizer from its scene entry. References to
// other objects (camera, preview, controller) are not needed to analyse stills and are skipped.
// On failure writes one line naming the file and field to `err` and returns false.
bool ApplyFields(platform::ComponentRegistry& registry, const std::string& typeName,
                 const nlohmann::json& entry, const std::vector<std::string>& names,
                 platform::Component& component, const std::string& file, std::ostream& err);

// Reads an image file as one RGBA camera frame (grey, colour and 16-bit images are converted);
// false with `error` set when it cannot be read.
bool ReadFrame(const std::string& path, cv::Mat& rgba, std::string& error);

// Reads each image as a frame and prints one JSON line for it: {"image": path, ...what `analyse`
// adds}, or {"image": path, "error": ...} when it cannot be read or the analysis throws. Returns the
// exit status: 1 if any image failed, else 0.
int AnalyseEachImage(const std::vector<std::string>& paths, std::ostream& out,
                     const std::function<void(cv::Mat& frame, nlohmann::json& line)>& analyse);

}  // namespace tools
