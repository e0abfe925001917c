// tilebook-tool recognize --recognizer page: the book screen's page and tile recognizer on stills.

#include "tools/recognize_page.h"

#include "book/book_components.h"
#include "book/page_templates.h"
#include "book/template_recognizer_p.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/widgets/asset_paths.h"
#include "tools/recognize_support.h"
#include "tools/subcommand.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

namespace tools {
namespace {

namespace fs = std::filesystem;
using Orvo::OpenCV::GameType;
using Orvo::OpenCV::TemplateRecognizerP;

// The configured values that decide what the recognizer finds; references to widgets and the
// camera are not needed for stills.
bool Configure(TemplateRecognizerP& recognizer, const nlohmann::json& entry, const std::string& file,
               std::ostream& err) {
    // The registry lives only as long as this call. ApplyFields looks the type up in it by name,
    // so the registration has to come first or the command ends with "is not registered".
    platform::ComponentRegistry registry;
    Orvo::OpenCV::RegisterBookComponents(registry);
    return ApplyFields(
        registry, "TemplateRecognizerP", entry,
        {"templateSize", "buttonTemplateSize", "minColorRange", "maxColorRange", "sheetTemplate", "templates",
         "thresholdT", "minAreaPerc", "maxAreaPerc", "isTestingEditor"},
        recognizer, file, err);
}

int RecognizePageImages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Arguments arguments(args, {"recognizer", "scene", "scene-dir", "asset-dir", "page"}, {});
    if (!arguments.ok()) {
        err << "recognize: " << arguments.error() << "\n";
        return 2;
    }
    const std::string scene = arguments.Value("scene");
    // The name is joined to the scene folder as a file name, so an empty one, one with a slash and
    // one holding two dots in a row are refused before a path is built.
    if (scene.empty() || scene.find('/') != std::string::npos || scene.find("..") != std::string::npos) {
        err << "recognize: --scene needs a screen name (a scene file name without .json)\n";
        return 2;
    }
    const std::string pageText = arguments.Value("page");
    int pageIndex = -1;
    const auto [end, failure] =
        std::from_chars(pageText.data(), pageText.data() + pageText.size(), pageIndex);
    // from_chars stops at the first character it cannot use, so the end must be checked too: "3x"
    // yields 3 but leaves the end at the x and is refused. "-1" parses whole and fails on the sign
    // test, and a number too large for int sets the error code.
    if (pageText.empty() || failure != std::errc() || end != pageText.data() + pageText.size() ||
        pageIndex < 0) {
        err << "recognize: --recognizer page needs --page N, the index of a page of the screen's book, from "
               "0\n";
        return 2;
    }
    if (arguments.Positional().empty()) {
        err << "recognize: no images given\n";
        return 2;
    }
    // Besides returning the entry, this call sets the asset roots, so they are in place before the
    // fields are read and the page is opened.
    const std::optional<RecognizerScene> loaded =
        LoadRecognizerScene(arguments, scene, "TemplateRecognizerP", err);
    if (!loaded)
        return 2;
    const nlohmann::json* entry = &loaded->entry;
    const fs::path& file = loaded->file;

    auto recognizer = std::make_unique<TemplateRecognizerP>();
    if (!Configure(*recognizer, *entry, file.string(), err))
        return 2;
    // The list of pages is filled by Configure, so the upper bound can only be checked here. With
    // 12 entries, 11 is the last index accepted and 12 ends with the message.
    if (pageIndex >= static_cast<int>(recognizer->sheetTemplate.size())) {
        err << "recognize: " << file.string() << " has " << recognizer->sheetTemplate.size()
            << " pages; --page " << pageIndex << " is not one of them\n";
        return 2;
    }
    // As the book screen opens a page.
    if (const platform::Status opened = Orvo::OpenCV::OpenBookPage(*recognizer, pageIndex); !opened.ok()) {
        err << "recognize: " << file.string() << ": page " << pageIndex << ": " << opened.message() << "\n";
        return 2;
    }
    // Read once, after the page is open, because all images are checked against the same page.
    const bool picturePage = recognizer->CurrentPage()->m_gameType == GameType::Image;

    // One recognizer serves all the images in turn, so whatever must not carry over is reset
    // inside the callback. An exception thrown in it ends that image only.
    return AnalyseEachImage(arguments.Positional(), out, [&](cv::Mat& frame, nlohmann::json& line) {
        // Each image stands alone: no answer carries over from the image before.
        recognizer->matchIndex = -1;
        recognizer->AnalyseFrame(frame);
        // The snapshot may be null, so it is tested before each use; both flags are then false.
        const auto snapshot = recognizer->LatestSnapshot();
        line["board"] = snapshot && snapshot->boundingContour.has_value();
        line["page"] = snapshot && snapshot->m_secondcontour.has_value();
        if (picturePage) {
            // The picture check works on the snapshot just taken, so it must follow AnalyseFrame,
            // and its sum is read after it. On other pages the sum is taken straight from the
            // recognizer.
            if (snapshot)
                recognizer->MyProcessCameraMat(*snapshot);
            const auto sum = recognizer->LastPageCheckSum();
            line["sum"] = sum ? nlohmann::json(*sum) : nlohmann::json(nullptr);
        } else {
            line["sum"] = recognizer->currSum;
        }
        line["matchIndex"] = recognizer->matchIndex;
    });
}

}  // namespace

bool IsPageRecognizer(const std::vector<std::string>& args) {
    // Stopping one short of the end keeps args[i + 1] in range, and writing the bound as i + 1 <
    // size avoids the wrap that size() - 1 would give on an empty list. The option and its value
    // must be two separate arguments: "--recognizer=page" does not match.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--recognizer" && args[i + 1] == "page")
            return true;
    }
    return false;
}

int RecognizePage(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // A scene file of the wrong shape ends the command with a message, never with an exception.
    try {
        // JSON errors thrown while an image is analysed are caught in AnalyseEachImage; those
        // thrown while the scene is read, such as "fields" being of an unusable type, arrive here.
        return RecognizePageImages(args, out, err);
    } catch (const nlohmann::json::exception& error) {
        err << "recognize: the scene file is not of the expected form: " << error.what() << "\n";
        return 2;
    }
}

}  // namespace tools
