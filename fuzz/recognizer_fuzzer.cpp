// One recognizer's frame analysis (TILEBOOK_FUZZ_RECOGNIZER names it) on frames of any size and
// content, configured as its screen's scene file configures it in the built content. Frames of
// changing sizes follow each other, as from a camera that renegotiates.
//
// Input: a PNG or JPEG file is decoded by the picture reader and analysed as the frame (shrunk to
// fit kMaxSide). Anything else: bytes 0-1 the width, 2-3 the height, 4 which page a book recognizer
// opens, and the rest the frame's RGBA bytes, repeated to fill it.
#include "book/book_components.h"
#include "book/page_templates.h"
#include "book/template_recognizer_p.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/image_file.h"
#include "platform/registry.h"
#include "recognition/button_recogniser.h"
#include "recognition/done_button_recogniser.h"
#include "recognition/recognizer_components.h"
#include "recognition/shape_recognizer.h"
#include "recognition/template_recognizer.h"
#include "tools/recognize_support.h"
#include "tools/subcommand.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr std::string_view kRecognizer = TILEBOOK_FUZZ_RECOGNIZER;
constexpr int kMaxWidth = 800;
constexpr int kMaxHeight = 600;

struct Setup {
    // The scene whose recognizer is copied, the type found there, the type made and its fields.
    const char* scene;
    const char* sceneType;
    const char* type;
    std::vector<std::string> fields;
};

Setup SetupFor(std::string_view name) {
    const std::vector<std::string> tile{"templateSize", "minColorRange", "maxColorRange", "templates",
                                        "threshold",    "minAreaPerc",   "maxAreaPerc"};
    if (name == "tile")
        return {"AdditionGamePortrait", "TemplateRecognizer", "TemplateRecognizer", tile};
    // No screen has the done recognizer on its own: it reads the tile screen's tiles.
    if (name == "done")
        return {"AdditionGamePortrait", "TemplateRecognizer", "DoneButtonRecogniser", tile};
    if (name == "shape")
        return {"ShapeRecognisationGamePortrait", "ShapeRecognizer", "ShapeRecognizer", {}};
    if (name == "button")
        return {"L1T1C", "ButtonRecogniser", "ButtonRecogniser", {"minAreaPerc"}};
    return {"L1T1",
            "TemplateRecognizerP",
            "TemplateRecognizerP",
            {"templateSize", "buttonTemplateSize", "minColorRange", "maxColorRange", "sheetTemplate",
             "templates", "thresholdT", "minAreaPerc", "maxAreaPerc", "isTestingEditor"}};
}

struct Recognizer {
    platform::ComponentRegistry registry;
    std::unique_ptr<platform::Component> component;
    int page = -1;
};

Recognizer& TheRecognizer() {
    static Recognizer made = [] {
        Recognizer recognizer;
        Orvo::OpenCV::RegisterBookComponents(recognizer.registry);
        Orvo::OpenCV::RegisterRecognizerComponents(recognizer.registry);
        const Setup setup = SetupFor(kRecognizer);
        const std::string scenes = (tilebook::fuzz::BuiltContent() / "scenes").string();
        const tools::Arguments arguments({"--scene-dir", scenes}, {"scene-dir"}, {});
        const auto scene = tools::LoadRecognizerScene(arguments, setup.scene, setup.sceneType, std::cerr);
        if (!scene) {
            std::cerr << "fuzz_" << kRecognizer << ": build the default preset first (its content)\n";
            std::abort();
        }
        recognizer.component = recognizer.registry.Create(setup.type);
        if (!recognizer.component ||
            !tools::ApplyFields(recognizer.registry, setup.type, scene->entry, setup.fields,
                                *recognizer.component, scene->file.string(), std::cerr)) {
            std::abort();
        }
        return recognizer;
    }();
    return made;
}

// The frame the input describes; empty when it describes none.
cv::Mat MakeFrame(const std::uint8_t* data, std::size_t size, int& variant) {
    variant = 0;
    const bool png = size >= 4 && std::memcmp(data, "\x89PNG", 4) == 0;
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (png || jpeg) {
        auto picture = platform::DecodeRgbaImage(std::vector<uchar>(data, data + size), "fuzz input");
        if (!picture.ok())
            return {};
        cv::Mat frame = std::move(picture).value();
        const double scale = std::min(
            {1.0, static_cast<double>(kMaxWidth) / frame.cols, static_cast<double>(kMaxHeight) / frame.rows});
        if (scale < 1.0) {
            cv::resize(frame, frame, cv::Size(), scale, scale, cv::INTER_AREA);
        }
        return frame.empty() ? cv::Mat() : frame;
    }
    if (size < 5)
        return {};
    const int width = 1 + (data[0] | (data[1] << 8)) % kMaxWidth;
    const int height = 1 + (data[2] | (data[3] << 8)) % kMaxHeight;
    variant = data[4];
    cv::Mat frame(height, width, CV_8UC4, cv::Scalar::all(0));
    const std::size_t bytes = size - 5;
    if (bytes > 0) {
        const std::size_t total = frame.total() * 4;
        for (std::size_t at = 0; at < total; at += bytes)
            std::memcpy(frame.data + at, data + 5, std::min(bytes, total - at));
    }
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    TheRecognizer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int variant = 0;
    cv::Mat frame = MakeFrame(data, size, variant);
    if (frame.empty())
        return 0;
    Recognizer& recognizer = TheRecognizer();
    platform::Component& component = *recognizer.component;
    if (auto* tiles = dynamic_cast<Orvo::OpenCV::TemplateRecognizer*>(&component)) {
        (void)tiles->AnalyseFrame(frame);
    } else if (auto* done = dynamic_cast<Orvo::OpenCV::DoneButtonRecogniser*>(&component)) {
        (void)done->AnalyseFrame(frame);
    } else if (auto* shapes = dynamic_cast<Orvo::OpenCV::ShapeRecognizer*>(&component)) {
        (void)shapes->AnalyseFrame(frame);
    } else if (auto* button = dynamic_cast<Orvo::OpenCV::ButtonRecogniser*>(&component)) {
        // Every frame is searched afresh, as the first frame of a presentation is.
        button->found = false;
        (void)button->AnalyseFrame(frame);
    } else if (auto* page = dynamic_cast<Orvo::OpenCV::TemplateRecognizerP*>(&component)) {
        const int pages = static_cast<int>(page->sheetTemplate.size());
        const int wanted = pages > 0 ? variant % pages : 0;
        if (pages > 0 && wanted != recognizer.page) {
            if (!Orvo::OpenCV::OpenBookPage(*page, wanted).ok())
                std::abort();
            recognizer.page = wanted;
        }
        page->matchIndex = -1;
        page->AnalyseFrame(frame);
    }
    return 0;
}
