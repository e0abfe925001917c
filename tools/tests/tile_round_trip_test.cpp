#include "recognition/picture_matrix.h"
#include "recognition/template_recognizer.h"
#include "sim/virtual_table.h"
#include "tools/table.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <random>
#include <sstream>

// The tiles of the built content, cut out and laid on the virtual table, recognised by the tile
// recognizer's frame analysis configured as the generated tile sets say.
namespace tools {
namespace {

const std::filesystem::path kBuilt = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content";

struct TileSetUnderTest {
    std::vector<Orvo::OpenCV::Template> templates;
    std::vector<cv::Mat> printed;  // face with its white margin, as cut from the sheet
    Orvo::OpenCV::TileSettings settings;
};

TileSetUnderTest LoadSet(const std::string& name) {
    TileSetUnderTest set;
    const auto record = LoadJsonFile(kBuilt / "tilesets" / (name + ".json"));
    const auto scene = LoadJsonFile(kBuilt / "scenes" / "NumbersGamePortrait.json");
    for (const auto& entry : record["templates"]) {
        Orvo::OpenCV::Template tile(entry["value"].get<int>(), entry["description"].get<std::string>());
        const auto path = kBuilt / entry["texture"].get<std::string>();
        auto picture = Orvo::OpenCV::LoadPicture(path);
        EXPECT_TRUE(picture.ok()) << path;
        if (!picture.ok())
            continue;
        tile.texture = picture.value();
        set.templates.push_back(tile);
        cv::Mat face = cv::imread(path.string(), cv::IMREAD_UNCHANGED), printed;
        cv::cvtColor(face, face, cv::COLOR_BGRA2RGBA);
        const int margin = face.cols / 10;  // 3 mm round a 30 mm face
        cv::copyMakeBorder(face, printed, margin, margin, margin, margin, cv::BORDER_CONSTANT,
                           cv::Scalar(255, 255, 255, 255));
        set.printed.push_back(printed);
    }
    set.settings.templateSize = 32;
    set.settings.minColorRange = {record["minColorRange"][0].get<float>(), 0.0f, 0.0f};
    set.settings.maxColorRange = {record["maxColorRange"][0].get<float>(), 255.0f, 255.0f};
    set.settings.threshold = record["threshold"].get<int>();
    // The area band is the one every tile screen is configured with.
    const auto& fields = scene["objects"][0]["components"][0]["fields"];
    set.settings.minAreaPerc = fields["minAreaPerc"].get<float>();
    set.settings.maxAreaPerc = fields["maxAreaPerc"].get<float>();
    return set;
}

struct Rate {
    int tiles = 0, right = 0;
    std::string firstError;
    double Percent() const { return tiles ? 100.0 * right / tiles : 0.0; }
};

Rate Measure(const std::string& name, bool sweep, int frames) {
    TileSetUnderTest set = LoadSet(name);
    Rate rate;
    if (set.templates.empty())
        return rate;
    Orvo::OpenCV::TileFrameAnalysis analysis;
    analysis.PrepareTemplates(set.templates, 32);
    analysis.Allocate({640, 480}, 32);
    sim::VirtualTable table;
    std::mt19937 random(20261223);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int count = static_cast<int>(set.templates.size());
    for (int frame = 0; frame < frames; ++frame) {
        sim::TableScene scene;
        scene.board.outlineWidth = 0.0f;  // the printed board has no frame line
        scene.seed = static_cast<std::uint64_t>(frame + 1);
        if (sweep) {
            scene.camera.distance = 350.0f + 100.0f * unit(random);
            scene.camera.tilt = 15.0f * unit(random);
            scene.camera.rotation = 20.0f * (unit(random) - 0.5f);
            scene.lighting.brightness = 0.75f + 0.35f * unit(random);
            scene.lighting.gradient = 0.3f * unit(random);
            scene.degradations.defocus = unit(random);
            scene.degradations.noise = 3.0f * unit(random);
            scene.degradations.jpegQuality = 85;
        }
        for (int i = 0; i < std::min(8, count); ++i) {
            sim::Piece piece;
            piece.kind = sim::PieceKind::Tile;
            piece.value = (frame * 7 + i * 3) % count;
            piece.picture = set.printed[piece.value];
            piece.size = {36.0f, 36.0f};
            piece.centre = {-105.0f + 70.0f * (i % 4), -35.0f + 70.0f * (i / 4)};
            piece.rotation = sweep ? 360.0f * unit(random) : 90.0f * ((frame + i) % 4);
            scene.pieces.push_back(piece);
        }
        sim::TableFrame rendered = table.Render(scene);
        Orvo::OpenCV::TemplateList result;
        std::vector<Orvo::OpenCV::MatchedTemplate> candidates;
        analysis.Analyse(rendered.rgba, set.settings, set.templates, false, result, &candidates);
        for (const auto& truth : rendered.truth.pieces) {
            if (!truth.inView)
                continue;
            ++rate.tiles;
            int found = -1;
            double nearest = 15.0;  // pixels between the true centre and a candidate's
            for (const auto& candidate : candidates) {
                const double distance = cv::norm(cv::Point2d(truth.centre) - candidate.point);
                if (candidate.matchIndex >= 0 && distance < nearest) {
                    nearest = distance;
                    found = candidate.matchIndex;
                }
            }
            if (found == truth.value) {
                ++rate.right;
            } else if (rate.firstError.empty()) {
                std::ostringstream error;
                error << "frame " << frame << " (seed " << scene.seed << "): tile '"
                      << set.templates[truth.value].description << "' "
                      << (found < 0 ? std::string("not found")
                                    : "read as '" + set.templates[found].description + "'");
                rate.firstError = error.str();
            }
        }
    }
    return rate;
}

struct Case {
    std::string set;
    double nominal, sweep;  // smallest accepted rates in percent
};

TEST(TileRoundTripTest, TilesAreRecognisedOnTheVirtualTable) {
    // Measured: numbers 100/100, capitals 99.8/99.8, small 99.4/99.8, colours 100/99.6, book
    // squares 96.9-100 / 97.9-99.6 (the book sets are compared all at once here; a page compares
    // only its own 2-4 pictures).
    const std::vector<Case> cases{{"numbers", 100, 99},  {"capitals", 99, 98},     {"small", 99, 98},
                                  {"colours", 99, 98},   {"book-numbers", 99, 98}, {"book-capitals", 99, 97},
                                  {"book-small", 96, 97}};
    for (const auto& c : cases) {
        const Rate nominal = Measure(c.set, false, 30);
        const Rate sweep = Measure(c.set, true, 30);
        EXPECT_GE(nominal.Percent(), c.nominal) << c.set << " nominal: " << nominal.right << "/"
                                                << nominal.tiles << "; first error " << nominal.firstError;
        EXPECT_GE(sweep.Percent(), c.sweep) << c.set << " sweep: " << sweep.right << "/" << sweep.tiles
                                            << "; first error " << sweep.firstError;
        RecordProperty(c.set + "_nominal", std::to_string(nominal.Percent()));
        RecordProperty(c.set + "_sweep", std::to_string(sweep.Percent()));
    }
}

}  // namespace
}  // namespace tools
