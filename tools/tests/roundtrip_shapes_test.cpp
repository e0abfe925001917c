// The printed shape pieces, cut out along their edge and laid one at a time on the board of the virtual
// table, classified by the shape screens' recognizer.

#include "recognition/shape_recognizer.h"
#include "tools/shape_art.h"
#include "tools/tests/roundtrip_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace tools::roundtrip {
namespace {

using Orvo::OpenCV::ShapeRecognizer;

struct PrintedShape {
    std::string type;
    std::vector<cv::Point2f> outline;  // millimetres round the piece's centre, as shapes.pdf prints it
    cv::Scalar colour;                 // its print colour
    std::vector<std::string> screens;
    float reach = 0;  // farthest point of the outline from its centre, millimetres
};

// The pieces of shapes.pdf: the print code's outline of each shape, cut out along its edge, in its
// print colour.
std::vector<PrintedShape> PrintedShapes() {
    std::vector<PrintedShape> shapes;
    for (const ShapeSpec& spec : Model().shapes) {
        PrintedShape shape;
        shape.type = spec.type;
        shape.screens = spec.screens;
        for (const auto& p : ShapeOutline(spec.type, spec.size)) {
            shape.outline.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]));
            shape.reach = std::max(shape.reach, static_cast<float>(std::hypot(p[0], p[1])));
        }
        const auto rgb = Model().colours.at(spec.colour).rgb;
        shape.colour = cv::Scalar(rgb[0], rgb[1], rgb[2]);
        shapes.push_back(shape);
    }
    return shapes;
}

// The screens the shape records are asked on.
std::vector<std::string> ShapeScreens() {
    std::set<std::string> screens;
    for (const ShapeSpec& spec : Model().shapes) screens.insert(spec.screens.begin(), spec.screens.end());
    return {screens.begin(), screens.end()};
}

struct ShapeRates {
    Rate nominal, sweep;
    int posesOutOfView = 0;
    std::map<std::string, Rate> byShape;  // over both
};

// Lays each piece `frames` times under the nominal pose and `sweepFrames` times over the sweep.
ShapeRates Measure(const std::string& screen, int frames, int sweepFrames, std::uint32_t seed) {
    ShapeRates rates;
    ShapeRecognizer recognizer;
    const std::string error = ApplyScreenFields(screen, "ShapeRecognizer", recognizer);
    EXPECT_EQ(error, "");
    if (!error.empty())
        return rates;
    const std::vector<PrintedShape> shapes = PrintedShapes();
    sim::VirtualTable table;
    std::mt19937 random(seed);
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    int frameIndex = 0;
    for (const PrintedShape& shape : shapes) {
        if (std::find(shape.screens.begin(), shape.screens.end(), screen) == shape.screens.end())
            continue;
        for (int f = 0; f < frames + sweepFrames; ++f, ++frameIndex) {
            const bool sweep = f >= frames;
            sim::TableScene scene;
            scene.board.outlineWidth = 0.0f;  // the printed board has no frame line
            scene.seed = static_cast<std::uint64_t>(seed) * 1000 + static_cast<std::uint64_t>(frameIndex);
            sim::Piece piece;
            piece.kind = sim::PieceKind::Shape;
            piece.label = shape.type;
            piece.outline = shape.outline;
            piece.colour = shape.colour;
            piece.thickness = 0.3f;  // paper
            // Anywhere on the board, turned any way, 12 mm clear of the board's edge.
            const float reach = shape.reach + 12.0f;
            const float roomX = std::max(0.0f, scene.board.size.width / 2 - reach);
            const float roomY = std::max(0.0f, scene.board.size.height / 2 - reach);
            Pose pose = NominalPose(f % 2 == 0 ? Surface::Plain : Surface::DarkMat);
            if (sweep) {
                pose = RandomPose(random, scene, f);
                piece.centre = {uniform(-roomX, roomX), uniform(-roomY, roomY)};
                piece.rotation = uniform(0.0f, 360.0f);
            } else {
                piece.rotation = 37.0f * static_cast<float>(f);
            }
            scene.pieces.push_back(piece);
            Apply(pose, scene);
            std::ostringstream what;
            what << screen << ": " << shape.type << ", frame " << frameIndex << " (seed " << scene.seed
                 << "), piece turned " << piece.rotation << " at (" << piece.centre.x << ", "
                 << piece.centre.y << "), " << Describe(pose);
            if (!BoardInView(scene, 4.0f)) {
                ++rates.posesOutOfView;
                continue;
            }
            sim::TableFrame frame = table.Render(scene);
            const ShapeRecognizer::ShapeList& result = recognizer.AnalyseFrame(frame.rgba);
            const ShapeRecognizer::ShapeType expected = ShapeRecognizer::ShapeFromName(shape.type);
            const bool right = result.size() == 1 && result.front().first == expected;
            std::string seen = recognizer.BoardFound() ? "nothing" : "no board";
            if (!result.empty()) {
                seen = std::string(ShapeRecognizer::ShapeName(result.front().first)) + " (" +
                       std::to_string(result.front().second.size()) + " corners)";
            }
            const std::string failure = what.str() + ": classified as " + seen;
            (sweep ? rates.sweep : rates.nominal).Count(right, failure);
            rates.byShape[shape.type].Count(right, failure);
        }
    }
    return rates;
}

void Print(const std::string& screen, const ShapeRates& rates) {
    std::printf("%s: nominal %s\n", screen.c_str(), rates.nominal.Summary().c_str());
    std::printf("%s: sweep %s\n", screen.c_str(), rates.sweep.Summary().c_str());
    std::printf("%s: poses that did not show the whole board, skipped: %d\n", screen.c_str(),
                rates.posesOutOfView);
    for (const auto& [type, rate] : rates.byShape)
        std::printf("  %-10s %d/%d\n", type.c_str(), rate.right, rate.frames);
}

TEST(RoundTripShapes, EveryPrintedPieceIsClassifiedAsItsShape) {
    ASSERT_FALSE(Model().shapes.empty());
    for (const std::string& screen : ShapeScreens()) {
        const ShapeRates rates = Measure(screen, 4, 16, 20261223);
        Print(screen, rates);
        EXPECT_EQ(rates.nominal.right, rates.nominal.frames) << rates.nominal.Summary();
        EXPECT_GE(rates.sweep.Percent(), 98.0) << rates.sweep.Summary();
        RecordProperty(screen + "_nominal", std::to_string(rates.nominal.Percent()));
        RecordProperty(screen + "_sweep", std::to_string(rates.sweep.Percent()));
    }
}

// The longer sweep, opt-in: run with --gtest_also_run_disabled_tests.
TEST(RoundTripShapes, DISABLED_FullSweep) {
    for (const std::string& screen : ShapeScreens()) {
        const ShapeRates rates = Measure(screen, 8, 100, 7);
        Print(screen, rates);
        EXPECT_EQ(rates.nominal.right, rates.nominal.frames) << rates.nominal.Summary();
        EXPECT_GE(rates.sweep.Percent(), 98.0) << rates.sweep.Summary();
    }
}

}  // namespace
}  // namespace tools::roundtrip
