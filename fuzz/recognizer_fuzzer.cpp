// One recognizer's frame analysis (TILEBOOK_FUZZ_RECOGNIZER names it) on frames of any size and
// content, configured as its screen's scene file configures it in the built content. Frames of
// changing sizes follow each other, as from a camera that renegotiates.
//
// Input: a PNG or JPEG file is decoded by the picture reader and analysed as the frame (shrunk to
// fit kMaxWidth x kMaxHeight). Anything else: bytes 0-1 the width, 2-3 the height, 4 which page a
// book recognizer opens, 5 a scale s from 1 to 8, and the rest the RGBA bytes of a picture 1/s of
// the frame's size, repeated to fill it, then enlarged to the frame (so that a seed frame of the
// virtual table stays small enough to mutate).
//
// With TILEBOOK_FUZZ_WRITE_SEEDS=FOLDER the harness writes seed inputs of that form to FOLDER
// instead: frames of the virtual table showing what the recognizer looks for, made from the built
// content's pictures.
#include "book/book_components.h"
#include "book/page_templates.h"
#include "book/recognition_test_screen.h"
#include "book/template_recognizer_p.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/image_file.h"
#include "platform/registry.h"
#include "recognition/button_recogniser.h"
#include "recognition/done_button_recogniser.h"
#include "recognition/recognizer_components.h"
#include "recognition/shape_recognizer.h"
#include "recognition/template_recognizer.h"
#include "sim/virtual_table.h"
#include "sim/virtual_table_source.h"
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
constexpr std::size_t kHeaderSize = 6;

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
    // The recognition test screen's recognizer reads the book screen's pages.
    if (name == "test")
        return {"L1T1",
                "TemplateRecognizerP",
                "TemplateRecognizerTest",
                {"templateSize", "sheetTemplate", "minAreaPerc", "isTestingEditor"}};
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
    if (size < kHeaderSize)
        return {};
    const int width = 1 + (data[0] | (data[1] << 8)) % kMaxWidth;
    const int height = 1 + (data[2] | (data[3] << 8)) % kMaxHeight;
    variant = data[4];
    const int scale = 1 + data[5] % 8;
    cv::Mat small((height + scale - 1) / scale, (width + scale - 1) / scale, CV_8UC4, cv::Scalar::all(0));
    const std::size_t bytes = size - kHeaderSize;
    if (bytes > 0) {
        const std::size_t total = small.total() * 4;
        for (std::size_t at = 0; at < total; at += bytes)
            std::memcpy(small.data + at, data + kHeaderSize, std::min(bytes, total - at));
    }
    if (scale == 1)
        return small;
    cv::Mat frame;
    cv::resize(small, frame, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    return frame;
}

// The input MakeFrame turns into `frame` (at about 1/scale of its detail).
std::string EncodeFrame(const cv::Mat& frame, int variant, int scale) {
    cv::Mat small;
    cv::resize(frame, small, cv::Size((frame.cols + scale - 1) / scale, (frame.rows + scale - 1) / scale), 0,
               0, cv::INTER_AREA);
    const int width = frame.cols - 1;
    const int height = frame.rows - 1;
    std::string bytes{static_cast<char>(width & 0xFF),  static_cast<char>(width >> 8),
                      static_cast<char>(height & 0xFF), static_cast<char>(height >> 8),
                      static_cast<char>(variant),       static_cast<char>(scale - 1)};
    bytes.append(reinterpret_cast<const char*>(small.data), small.total() * 4);
    return bytes;
}

cv::Mat Picture(const std::filesystem::path& file) {
    auto picture = platform::ReadRgbaImage(file);
    if (!picture.ok()) {
        std::cerr << picture.status().message() << "\n";
        std::abort();
    }
    return std::move(picture).value();
}

sim::Piece PicturePiece(sim::PieceKind kind, const cv::Mat& picture, cv::Point2f centre, float rotation,
                        cv::Size2f size) {
    sim::Piece piece;
    piece.kind = kind;
    piece.picture = picture;
    piece.centre = centre;
    piece.rotation = rotation;
    piece.size = size;
    return piece;
}

// Scenes of what the recognizer looks for, seen from a few poses.
void WriteSeeds(const std::filesystem::path& folder) {
    const std::filesystem::path content = tilebook::fuzz::BuiltContent();
    std::vector<sim::TableScene> scenes;
    sim::TableScene scene = sim::EmptyBoardScene();
    if (kRecognizer == "tile" || kRecognizer == "done") {
        const std::filesystem::path tiles = content / "tiles" / (kRecognizer == "tile" ? "numbers" : "done");
        int laid = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tiles)) {
            if (entry.path().extension() != ".png" || laid == 6)
                continue;
            const cv::Point2f centre(-90.0f + 36.0f * static_cast<float>(laid), laid % 2 ? 30.0f : -30.0f);
            scene.pieces.push_back(PicturePiece(sim::PieceKind::Tile, Picture(entry.path()), centre,
                                                12.0f * static_cast<float>(laid), {30.0f, 30.0f}));
            ++laid;
        }
    } else if (kRecognizer == "shape") {
        scene.pieces.push_back(
            sim::MakeShapePiece(sim::ShapeKind::Star, 80.0f, {-50.0f, 0.0f}, 10.0f, cv::Scalar(210, 40, 40)));
        scene.pieces.push_back(sim::MakeShapePiece(sim::ShapeKind::Hexagon, 70.0f, {60.0f, 10.0f}, 0.0f,
                                                   cv::Scalar(40, 90, 200)));
    } else if (kRecognizer == "button") {
        scene.board.outlineWidth = 0.0f;
        scene.pieces.push_back(PicturePiece(sim::PieceKind::Page,
                                            Picture(content / "colouring" / "L1T1" / "1-page.png"),
                                            {-40.0f, 0.0f}, 0.0f, {148.0f, 190.0f}));
        sim::Piece button;
        button.kind = sim::PieceKind::Button;
        button.centre = {100.0f, 0.0f};
        button.radius = 12.0f;
        scene.pieces.push_back(button);
    } else {
        scene.pieces.push_back(PicturePiece(sim::PieceKind::Page,
                                            Picture(content / "books" / "L1T1" / "page01.png"), {0.0f, 0.0f},
                                            0.0f, {190.0f, 190.0f}));
    }
    sim::VirtualTable table;
    int written = 0;
    for (const float tilt : {0.0f, 20.0f}) {
        for (const float turn : {0.0f, 15.0f}) {
            scene.camera.tilt = tilt;
            scene.camera.rotation = turn;
            const sim::TableFrame frame = table.Render(scene);
            for (const int scale : {2, 4}) {
                tilebook::fuzz::WriteFile(folder / ("table-" + std::to_string(written++)),
                                          EncodeFrame(frame.rgba, 0, scale));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    if (const char* folder = std::getenv("TILEBOOK_FUZZ_WRITE_SEEDS"); folder && *folder) {
        std::filesystem::create_directories(folder);
        WriteSeeds(folder);
        std::exit(0);
    }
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
    } else if (auto* test = dynamic_cast<Orvo::OpenCV::TemplateRecognizerTest*>(&component)) {
        test->AnalyseFrame(frame);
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
