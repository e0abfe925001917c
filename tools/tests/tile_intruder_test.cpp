#include "recognition/template_recognizer.h"
#include "sim/virtual_table.h"
#include "tools/tests/tile_table_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// What lies on the board of a classic tile screen but belongs to no tile of its set: a blank face
// in the screen's colour with the tiles' dark edge (a tile whose glyph is covered, a spare card),
// the tiles of the other sets and the squares of the book pages. None of them may be read as a
// tile of the screen's set.
namespace tools {
namespace {

using tiletable::LoadSet;
using tiletable::TileSetUnderTest;

// The set's face with its glyph painted over in the face colour: the dark edge stays.
cv::Mat BlankFace(const cv::Mat& face) {
    cv::Mat blank = face.clone();
    const int side = blank.cols;
    // Inside the dark edge (under a twentieth of the side) and outside every glyph and symbol.
    const cv::Vec4b colour = blank.at<cv::Vec4b>(side / 2, side / 10);
    const int from = side * 8 / 100, to = side - from;
    blank(cv::Rect(from, from, to - from, to - from))
        .setTo(cv::Scalar(colour[0], colour[1], colour[2], colour[3]));
    return blank;
}

struct Intruders {
    std::string name;
    std::vector<cv::Mat> printed;
};

Intruders IntrudersOf(const std::string& kind, const TileSetUnderTest& screen) {
    if (kind == "blank")
        return {kind, {tiletable::WithMargin(BlankFace(screen.faces.front()))}};
    return {kind, LoadSet(kind).printed};
}

struct Rejection {
    int shown = 0, reported = 0;
    std::string firstReport;
    double Percent() const { return shown ? 100.0 * (shown - reported) / shown : 0.0; }
};

// Lays eight intruders a frame (the nominal pose in quarter turns, or the sweep's poses and any
// turn) and counts those that the screen reads as one of its tiles.
Rejection Measure(TileSetUnderTest& screen, const Intruders& intruders, bool sweep, int frames) {
    Rejection rejection;
    Orvo::OpenCV::TileFrameAnalysis analysis;
    analysis.PrepareTemplates(screen.templates, 32);
    analysis.Allocate({640, 480}, 32);
    sim::VirtualTable table;
    std::mt19937 random(20261226);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int count = static_cast<int>(intruders.printed.size());
    for (int frame = 0; frame < frames; ++frame) {
        sim::TableScene scene;
        scene.board.outlineWidth = 0.0f;
        scene.seed = static_cast<std::uint64_t>(frame + 1);
        if (sweep)
            tiletable::SweepPose(scene, random);
        for (int i = 0; i < 8; ++i) {
            sim::Piece piece;
            piece.kind = sim::PieceKind::Tile;
            piece.value = (frame * 7 + i * 3) % count;
            piece.picture = intruders.printed[piece.value];
            piece.size = {36.0f, 36.0f};
            piece.centre = tiletable::SlotCentre(i);
            piece.rotation = sweep ? 360.0f * unit(random) : 90.0f * ((frame + i) % 4);
            scene.pieces.push_back(piece);
        }
        sim::TableFrame rendered = table.Render(scene);
        Orvo::OpenCV::TemplateList result;
        std::vector<Orvo::OpenCV::MatchedTemplate> candidates;
        const bool board =
            analysis.Analyse(rendered.rgba, screen.settings, screen.templates, false, result, &candidates);
        EXPECT_TRUE(board) << intruders.name << " frame " << frame << ": the board was not found";
        for (const auto& truth : rendered.truth.pieces) {
            if (!truth.inView)
                continue;
            ++rejection.shown;
            for (const auto& candidate : candidates) {
                if (candidate.matchIndex < 0 || cv::norm(cv::Point2d(truth.centre) - candidate.point) >= 15.0)
                    continue;
                ++rejection.reported;
                if (rejection.firstReport.empty()) {
                    std::ostringstream text;
                    text << intruders.name << " #" << truth.value << " read as '"
                         << screen.templates[candidate.matchIndex].description << "' (frame " << frame << ")";
                    rejection.firstReport = text.str();
                }
                break;
            }
        }
    }
    return rejection;
}

TEST(TileIntruderTest, ClassicScreensReadOnlyTheirOwnTiles) {
    // The sets of the classic screens (numbers: number and addition games, device adjustment, the
    // table view; capitals: letters and spelling; colours) against everything else that is printed
    // as a tile face.
    const std::vector<std::string> screens{"numbers", "capitals", "colours"};
    const std::vector<std::string> kinds{"blank",      "numbers",     "capitals",     "small",
                                         "colours",    "done",        "book-numbers", "book-capitals",
                                         "book-small", "book-answers"};
    for (const auto& screenSet : screens) {
        TileSetUnderTest screen = LoadSet(screenSet);
        ASSERT_FALSE(screen.templates.empty()) << screenSet;
        for (const auto& kind : kinds) {
            if (kind == screenSet)
                continue;
            const Intruders intruders = IntrudersOf(kind, screen);
            ASSERT_FALSE(intruders.printed.empty()) << kind;
            const Rejection nominal = Measure(screen, intruders, false, 4);
            const Rejection sweep = Measure(screen, intruders, true, 25);
            EXPECT_GE(nominal.Percent(), 99.0)
                << screenSet << " screen, " << kind << " nominal: " << nominal.reported << "/"
                << nominal.shown << " read, first " << nominal.firstReport;
            EXPECT_GE(sweep.Percent(), 99.0)
                << screenSet << " screen, " << kind << " sweep: " << sweep.reported << "/" << sweep.shown
                << " read, first " << sweep.firstReport;
            const std::string first = nominal.firstReport.empty() ? sweep.firstReport : nominal.firstReport;
            std::printf("%-9s screen, %-13s rejected: nominal %5.1f %% (%d/%d), sweep %5.1f %% (%d/%d)%s%s\n",
                        screenSet.c_str(), kind.c_str(), nominal.Percent(), nominal.shown - nominal.reported,
                        nominal.shown, sweep.Percent(), sweep.shown - sweep.reported, sweep.shown,
                        first.empty() ? "" : "; first ", first.c_str());
            RecordProperty(screenSet + "_" + kind, std::to_string(sweep.Percent()));
        }
    }
}

}  // namespace
}  // namespace tools
