// tilebook-tool recognize: runs one recognizer, configured as in a screen's scene file, on still
// images and prints one JSON line per image with what it found.

#include "platform/registry.h"
#include "platform/widgets/asset_paths.h"
#include "recognition/button_recogniser.h"
#include "recognition/done_button_recogniser.h"
#include "recognition/recognizer_components.h"
#include "recognition/shape_recognizer.h"
#include "recognition/template_recognizer.h"
#include "tools/recognize_page.h"
#include "tools/recognize_support.h"
#include "tools/subcommand.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>

namespace tools {
namespace {

namespace fs = std::filesystem;
using Orvo::OpenCV::ButtonRecogniser;
using Orvo::OpenCV::DoneButtonRecogniser;
using Orvo::OpenCV::MatchedTemplate;
using Orvo::OpenCV::ShapeRecognizer;
using Orvo::OpenCV::TemplateList;
using Orvo::OpenCV::TemplateRecognizer;
using Orvo::OpenCV::TileFrameAnalysis;
using Orvo::OpenCV::TileSettings;

// Builds the two-element array [x, y] used for tile centres and shape corners, so the point (12.5,
// 40) becomes [12.5,40.0].
nlohmann::json Point(cv::Point2d p) {
    return nlohmann::json::array({p.x, p.y});
}

// Declared ahead because RunRecognize calls it before its definition below.
int RecognizeImages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A scene file of the wrong shape ends the command with a message, never with an exception.
int RunRecognize(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The page recognizer takes its own path with the same arguments, which is why "page" has no
    // entry in the type table of RecognizeImages.
    if (IsPageRecognizer(args))
        return RecognizePage(args, out, err);
    try {
        return RecognizeImages(args, out, err);
    } catch (const nlohmann::json::exception& error) {
        // JSON access with a wrong type or a missing key throws; turning that into a message and
        // status 2 gives it the same result as a bad argument.
        err << "recognize: the scene file is not of the expected form: " << error.what() << "\n";
        return 2;
    }
}

// Checks the arguments, builds one recognizer from the scene entry, then reuses it for each image.
// Checks that fail before the first image return 2 after writing to err; otherwise the status
// comes from AnalyseEachImage.
int RecognizeImages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // --scene-dir and --asset-dir are accepted here but not read in this function; they reach
    // LoadRecognizerScene inside the arguments object. --page is absent because only the page path
    // takes it.
    Arguments arguments(args, {"recognizer", "scene", "scene-dir", "asset-dir"}, {});
    if (!arguments.ok()) {
        err << "recognize: " << arguments.error() << "\n";
        return 2;
    }
    const std::string kind = arguments.Value("recognizer");
    const std::string scene = arguments.Value("scene");
    const std::map<std::string, std::string> typeNames{{"tile", "TemplateRecognizer"},
                                                       {"shape", "ShapeRecognizer"},
                                                       {"button", "ButtonRecogniser"},
                                                       {"done", "DoneButtonRecogniser"}};
    // Must come before the at() lookup below, which throws std::out_of_range for an unknown kind.
    if (!typeNames.count(kind)) {
        err << "recognize: --recognizer must be tile, shape, button, done or page\n";
        return 2;
    }
    // The name has to be a bare one: "garden" passes, while an empty name, "a/b" and "../garden"
    // are refused.
    if (scene.empty() || scene.find('/') != std::string::npos || scene.find("..") != std::string::npos) {
        err << "recognize: --scene needs a screen name (a scene file name without .json)\n";
        return 2;
    }
    if (arguments.Positional().empty()) {
        err << "recognize: no images given\n";
        return 2;
    }
    const std::string typeName = typeNames.at(kind);
    const std::optional<RecognizerScene> loaded = LoadRecognizerScene(arguments, scene, typeName, err);
    if (!loaded)
        return 2;
    // Points into loaded, so loaded must stay alive while entry and file are in use.
    const nlohmann::json* entry = &loaded->entry;
    const fs::path& file = loaded->file;

    platform::ComponentRegistry registry;
    Orvo::OpenCV::RegisterRecognizerComponents(registry);
    const std::vector<std::string> tileFields{"templateSize", "minColorRange", "maxColorRange", "templates",
                                              "threshold",    "minAreaPerc",   "maxAreaPerc"};
    std::unique_ptr<platform::Component> recognizer = registry.Create(typeName);
    // Chooses which scene fields are copied onto the component: none for shape, only minAreaPerc
    // for button, and the full tile list for both tile and done.
    const std::vector<std::string> fields = kind == "shape"    ? std::vector<std::string>{}
                                            : kind == "button" ? std::vector<std::string>{"minAreaPerc"}
                                                               : tileFields;
    if (!ApplyFields(registry, typeName, *entry, fields, *recognizer, file.string(), err))
        return 2;

    // The tile and done recognizers share one analysis; run it directly to report each tile's centre.
    TileFrameAnalysis tiles;
    // Filled by position below, so the order of the values must match the member order of
    // TileSettings.
    TileSettings settings;
    // Doubles as the switch in the per-image step: it is set for tile and done and stays null for
    // shape and button. It points into the component owned by recognizer, which must therefore
    // outlive the loop.
    std::vector<Orvo::OpenCV::Template>* templates = nullptr;
    if (kind == "tile" || kind == "done") {
        if (auto* tile = dynamic_cast<TemplateRecognizer*>(recognizer.get())) {
            settings = {tile->templateSize, tile->minColorRange, tile->maxColorRange,
                        tile->threshold,    tile->minAreaPerc,   tile->maxAreaPerc};
            templates = &tile->templates;
        } else if (auto* done = dynamic_cast<DoneButtonRecogniser*>(recognizer.get())) {
            settings = {done->templateSize, done->minColorRange, done->maxColorRange,
                        done->threshold,    done->minAreaPerc,   done->maxAreaPerc};
            templates = &done->templates;
        }
        // Done once, ahead of the images, since the templates and their size are the same for all
        // of them.
        tiles.PrepareTemplates(*templates, settings.templateSize);
    }

    return AnalyseEachImage(arguments.Positional(), out, [&](cv::Mat& frame, nlohmann::json& line) {
        if (templates) {
            // Repeated for each image because the pictures on one command line may differ in size.
            tiles.Allocate(frame.size(), settings.templateSize);
            TemplateList result;
            std::vector<MatchedTemplate> candidates;
            // One call yields three things: the return value says whether the board was found,
            // candidates feeds the tile list, and result is what the done check reads.
            line["board"] = tiles.Analyse(frame, settings, *templates, false, result, &candidates);
            nlohmann::json list = nlohmann::json::array();
            for (const MatchedTemplate& candidate : candidates) {
                // A negative matchIndex cannot index the template list, so such a candidate is
                // left out. With three templates, -1 is skipped and 2 picks the last one.
                if (candidate.matchIndex < 0)
                    continue;
                const auto& tile = (*templates)[candidate.matchIndex];
                // nlohmann/json turns a braced list of pairs that each start with a string into an
                // object, so this adds {"value":…,"description":…,"center":[x,y]}.
                list.push_back({{"value", tile.value},
                                {"description", tile.description},
                                {"center", Point(candidate.point)}});
            }
            line["tiles"] = list;
            // Only the done kind gets this key. Without a board it is false and IsDone is not
            // called.
            if (kind == "done")
                line["done"] = line["board"].get<bool>() && DoneButtonRecogniser::IsDone(result);
        } else if (auto* shape = dynamic_cast<ShapeRecognizer*>(recognizer.get())) {
            const auto& result = shape->AnalyseFrame(frame);
            // Read after AnalyseFrame so that it describes the current image.
            line["board"] = shape->BoardFound();
            nlohmann::json list = nlohmann::json::array();
            for (const auto& [type, corners] : result) {
                nlohmann::json points = nlohmann::json::array();
                for (const cv::Point2d& corner : corners) points.push_back(Point(corner));
                list.push_back(
                    {{"type", std::string(ShapeRecognizer::ShapeName(type))}, {"corners", points}});
            }
            line["shapes"] = list;
        } else if (auto* button = dynamic_cast<ButtonRecogniser*>(recognizer.get())) {
            // Each image is its own presentation.
            button->found = false;
            // The detector object is shared by all images, so found has to be cleared before this
            // call or the previous image's state would carry over.
            const bool detected = button->AnalyseFrame(frame);
            // Board and page are reported whether or not a circle was detected, which shows how
            // far a failed image got.
            line["board"] = button->BoardContour().has_value();
            line["page"] = button->PageContour().has_value();
            if (detected) {
                // The dereference relies on detected being true; the other branch never touches
                // the circle.
                const cv::Vec3f circle = *button->DetectedCircle();
                line["circle"] = nlohmann::json::array({circle[0], circle[1], circle[2]});
            } else {
                // An explicit null keeps the "circle" key in the output of each analysed button
                // image.
                line["circle"] = nullptr;
            }
        }
    });
}

// Constructed during static initialisation, which hands the name, usage, summary and handler to
// SubcommandRegistration without a call from elsewhere in this file.
const SubcommandRegistration registration({
    "recognize",
    "recognize --recognizer tile|shape|button|done|page --scene NAME [--page N] [--scene-dir DIR] "
    "[--asset-dir DIR] "
    "IMAGE...",
    "Runs a recognizer configured as in a screen's scene file on still images; one JSON line per image.",
    RunRecognize,
});

}  // namespace
}  // namespace tools
