/*
 * Measures how often the tile analysis and the shape recognizer are right over hundreds of
 * rendered table scenes, and fails when the figures cross set limits. Each frame draws a view and
 * its pieces, renders them, runs the recognizer and compares its answer with what was laid. One
 * seeded generator feeds these draws in turn, so adding or reordering a draw changes the frames
 * after it and with them the printed figures. The tile sweeps share a fixture whose buffers are
 * sized once for 640 x 480 frames.
 */
#include "recognizer_scenes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

// Seeded sweeps over the virtual table (poses, lighting, camera faults), with their figures and
// their run time printed. They run in the normal test suite; each takes some seconds.
namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::MatchedTemplate;
using Orvo::OpenCV::ShapeRecognizer;
using Orvo::OpenCV::Template;
using Orvo::OpenCV::TemplateList;
using Orvo::OpenCV::TileFrameAnalysis;

// The steady clock does not jump when the system time is set, so the printed duration stays
// meaningful.
double SecondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

class TileSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        templates = NumberTemplates();
        // The side of 32 must be the same here and in Allocate, because squares are compared with
        // templates pixel by pixel.
        analysis.PrepareTemplates(templates, 32);
        analysis.Allocate({640, 480}, 32);
    }
    sim::VirtualTable table;
    // Results are pointers into this vector, so it must not grow or shrink while a TemplateList is
    // in use.
    std::vector<Template> templates;
    TileFrameAnalysis analysis;
};

TEST_F(TileSweep, Sweep500FramesTilesIdentifiedWithTheRightTemplate) {
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 random(1234);
    // laid = right + wrong + missed; `extra` counts reports that belong to no laid tile and stays
    // outside that sum.
    int laid = 0, right = 0, wrong = 0, missed = 0, extra = 0, noBoard = 0;
    for (int frameIndex = 0; frameIndex < 500; ++frameIndex) {
        sim::TableScene scene;
        RandomView(random, Sweep{}, {640, 480}, scene);
        LayTiles(random, frameIndex % 3 == 0 ? 4 : 12, scene);
        sim::TableFrame frame = table.Render(scene);
        TemplateList result;
        std::vector<MatchedTemplate> candidates;
        // The loop goes on after a frame without a board, so its tiles still count as laid and
        // pull the rate down.
        if (!analysis.Analyse(frame.rgba, NumberTileSettings(), templates, false, result, &candidates)) {
            ++noBoard;
            ADD_FAILURE() << "frame " << frameIndex << ": board not found, " << Describe(scene);
        }
        // One candidate can account for one tile only. A second report on the same tile stays
        // unused and is counted as extra below.
        std::vector<bool> used(candidates.size(), false);
        for (const sim::PieceTruth* truth : frame.truth.All(sim::PieceKind::Tile)) {
            ++laid;
            bool found = false;
            for (std::size_t c = 0; c < candidates.size() && !found; ++c) {
                // A negative index marks a candidate that was dropped, so it can neither find a
                // tile nor count as extra.
                if (candidates[c].matchIndex < 0 || used[c])
                    continue;
                // The first free candidate within 15 pixels is taken, not the nearest; a distance
                // of exactly 15 still counts.
                if (cv::norm(cv::Point2f(candidates[c].point) - truth->centre) > 15.0)
                    continue;
                used[c] = true;
                found = true;
                if (templates[candidates[c].matchIndex].value == truth->value) {
                    ++right;
                } else {
                    ++wrong;
                    ADD_FAILURE() << "frame " << frameIndex << ": tile " << truth->value << " taken for "
                                  << templates[candidates[c].matchIndex].value << ", " << Describe(scene);
                }
            }
            // A miss only lowers the rate, while a wrong or extra tile fails the test at once.
            if (!found)
                ++missed;
        }
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (candidates[c].matchIndex >= 0 && !used[c]) {
                ++extra;
                ADD_FAILURE() << "frame " << frameIndex << ": a tile reported where there is none, "
                              << Describe(scene);
            }
        }
    }
    const double rate = 100.0 * right / laid;
    std::printf(
        "tile sweep: 500 frames, %d tiles laid, %d identified right (%.2f %%), %d wrong, %d missed, %d "
        "false, "
        "%d frames without the board, %.1f s\n",
        laid, right, rate, wrong, missed, extra, noBoard, SecondsSince(started));
    // If each requested tile is laid, there are 167 x 4 + 333 x 12 = 4664, of which at most 46 may
    // be missed.
    EXPECT_GE(rate, 99.0);
}

TEST_F(TileSweep, Sweep400FramesNoFalseTilesOnEmptyBoardsOrClutter) {
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 random(99);
    int falseTiles = 0, hidden = 0;
    for (int frameIndex = 0; frameIndex < 400; ++frameIndex) {
        sim::TableScene scene;
        RandomView(random, Sweep{}, {640, 480}, scene);
        // The first 200 boards stay empty; after that 2 + frameIndex % 5 asks for 2 to 6 pieces of
        // clutter.
        if (frameIndex >= 200)
            LayClutter(random, 2 + frameIndex % 5, scene);
        sim::TableFrame frame = table.Render(scene);
        TemplateList result;
        const bool board = analysis.Analyse(frame.rgba, NumberTileSettings(), templates, false, result);
        // A pen across the board's edge can hide the board: that frame reports "view not clear".
        if (!board) {
            // Skipped before the count below, because the list of such a frame is not empty: it
            // holds the view-not-clear entry.
            ++hidden;
            continue;
        }
        if (!result.empty()) {
            falseTiles += static_cast<int>(result.size());
            ADD_FAILURE() << "frame " << frameIndex << ": " << result.size() << " false tiles, first "
                          << result[0]->value << ", " << Describe(scene);
        }
    }
    std::printf(
        "tile sweep: 200 empty boards and 200 boards with clutter, %d false tiles, %d frames with the board "
        "hidden by clutter, %.1f s\n",
        falseTiles, hidden, SecondsSince(started));
    EXPECT_EQ(falseTiles, 0);
    // Keeps the test from passing merely because many boards went unseen and were skipped.
    EXPECT_LT(hidden, 40);
}

TEST(ShapeSweep, Sweep520FramesEachShapeAndTheConfusionMatrix) {
    const auto started = std::chrono::steady_clock::now();
    sim::VirtualTable table;
    ShapeRecognizer recognizer;
    std::mt19937 random(4321);
    for (bool nominal : {true, false}) {
        const int perShape = nominal ? 20 : 40;
        // Columns 0 to 13 are ShapeType values used directly as indices, so a new type needs a
        // wider table and a new column for "nothing".
        int confusion[sim::kShapeKindCount][15] = {};  // column 14: nothing reported
        for (int frameIndex = 0; frameIndex < perShape * sim::kShapeKindCount; ++frameIndex) {
            // Cycling through the kinds gives each one exactly perShape frames.
            const int kind = frameIndex % sim::kShapeKindCount;
            sim::TableScene scene;
            if (nominal) {
                NominalView({640, 480}, scene);
            } else {
                RandomView(random, Sweep{}, {640, 480}, scene);
            }
            LayShape(random, static_cast<sim::ShapeKind>(kind), scene);
            sim::TableFrame frame = table.Render(scene);
            const auto& result = recognizer.AnalyseFrame(frame.rgba);
            // Only the first reported shape counts; further ones in the same frame do not enter
            // the table.
            const int got = result.empty() ? 14 : static_cast<int>(result.front().first);
            ++confusion[kind][got];
        }
        std::printf(
            "shape confusion, %s, %d frames per shape (rows: laid; columns: reported, '-' nothing):\n",
            nominal ? "nominal pose" : "full sweep", perShape);
        std::printf("%-11s", "");
        for (int c = 0; c < 14; ++c) {
            // Names are cut to four characters to fit the columns. The temporary string lives
            // until printf returns, so c_str() stays valid.
            std::printf(
                " %4.4s",
                std::string(ShapeRecognizer::ShapeName(static_cast<ShapeRecognizer::ShapeType>(c))).c_str());
        }
        std::printf("    -\n");
        for (int kind = 0; kind < sim::kShapeKindCount; ++kind) {
            const std::string name = sim::ShapeKindName(static_cast<sim::ShapeKind>(kind));
            std::printf("%-11s", name.c_str());
            for (int c = 0; c < 15; ++c) std::printf(" %4d", confusion[kind][c]);
            std::printf("\n");
            // Rows and columns come from two separate enums, so the diagonal is found by name and
            // not by number.
            const int rightColumn = static_cast<int>(ShapeRecognizer::ShapeFromName(name));
            const double rate = 100.0 * confusion[kind][rightColumn] / perShape;
            if (nominal) {
                // 19 of 20 is exactly 95 % and passes; a second miss fails.
                EXPECT_GE(rate, 95.0) << name << " at the nominal pose";
            } else {
                // 36 of 40 is exactly 90 %, so four misses per shape are allowed.
                EXPECT_GE(rate, 90.0) << name << " over the full sweep";
            }
        }
    }
    std::printf("shape sweep: %.1f s\n", SecondsSince(started));
}

}  // namespace
