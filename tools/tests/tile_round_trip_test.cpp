#include "recognition/template_recognizer.h"
#include "sim/virtual_table.h"
#include "tools/tests/tile_table_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <sstream>

// The tiles of the built content, cut out and laid on the virtual table, recognised by the tile
// recognizer's frame analysis configured as the generated tile sets say.
namespace tools {
namespace {

using tiletable::LoadSet;
using tiletable::TileSetUnderTest;

// How each presented tile was read, and how far apart the scores were.
struct Rate {
    int tiles = 0, right = 0;
    std::string firstError;
    std::vector<int> shown;                    // presentations per tile
    std::map<std::pair<int, int>, int> wrong;  // (tile, read as or kNotFound/kRejected) -> count
    // Over the tiles read right: the largest own score and the smallest lead of the nearest other
    // template over the own one (in differing pixels of the 32-pixel square).
    double worstOwn = 0, smallestLead = std::numeric_limits<double>::infinity();
    // Per tile: its smallest lead and the template that came nearest then.
    std::vector<double> lead;
    std::vector<int> rival;
    double Percent() const { return tiles ? 100.0 * right / tiles : 0.0; }
};

// How the tiles are laid out over a measurement.
enum class Layout {
    // Presentation p shows tile p % n turned by a quarter-turn (p / n) % 4 (a random turn in the
    // sweep): every tile in every quarter-turn equally often.
    EveryTileEveryTurn,
    // Tile (frame * 7 + slot * 3) % n, quarter-turn (frame + slot) % 4 (the book rows' layout).
    Strided,
};

// What a tile was read as, for the error lists; kNotFound and kRejected for tiles not found.
constexpr int kNotFound = -1, kRejected = -2;

std::string ReadAs(const TileSetUnderTest& set, int index) {
    if (index == kNotFound)
        return "not found (no outline)";
    if (index == kRejected)
        return "not found (over the threshold)";
    return "read as '" + set.templates[index].description + "'";
}

// The binarised straightened square of a candidate, made from an unblurred copy of the frame by
// the square stage as the tile analysis makes it, for scoring against every template.
cv::Mat SquareOf(const cv::Mat& frame, const std::vector<cv::Point>& corners) {
    static Orvo::OpenCV::TileSquareFinder squares;
    cv::Mat blurred, hsv, square;
    cv::GaussianBlur(frame, blurred, cv::Size(3, 3), 0);
    cv::cvtColor(blurred, hsv, cv::COLOR_RGB2HSV);
    squares.BinarySquare(hsv, corners, 32, 1.0f, square);
    return square;
}

Rate Measure(const std::string& name, bool sweep, int frames, Layout layout) {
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
    // A set of one tile (the done tile) is laid eight times per frame like the others.
    const int perFrame = layout == Layout::EveryTileEveryTurn ? 8 : std::min(8, count);
    rate.shown.assign(count, 0);
    rate.lead.assign(count, std::numeric_limits<double>::infinity());
    rate.rival.assign(count, -1);
    for (int frame = 0; frame < frames; ++frame) {
        sim::TableScene scene;
        scene.board.outlineWidth = 0.0f;  // the printed board has no frame line
        scene.seed = static_cast<std::uint64_t>(frame + 1);
        if (sweep)
            tiletable::SweepPose(scene, random);
        for (int i = 0; i < perFrame; ++i) {
            sim::Piece piece;
            piece.kind = sim::PieceKind::Tile;
            int turn = 0;
            if (layout == Layout::EveryTileEveryTurn) {
                const int p = frame * perFrame + i;
                piece.value = p % count;
                turn = (p / count) % 4;
            } else {
                piece.value = (frame * 7 + i * 3) % count;
                turn = (frame + i) % 4;
            }
            piece.picture = set.printed[piece.value];
            piece.size = {36.0f, 36.0f};
            piece.centre = tiletable::SlotCentre(i);
            piece.rotation = sweep ? 360.0f * unit(random) : 90.0f * turn;
            scene.pieces.push_back(piece);
        }
        sim::TableFrame rendered = table.Render(scene);
        const cv::Mat unblurred = rendered.rgba.clone();
        Orvo::OpenCV::TemplateList result;
        std::vector<Orvo::OpenCV::MatchedTemplate> candidates;
        analysis.Analyse(rendered.rgba, set.settings, set.templates, false, result, &candidates);
        for (const auto& truth : rendered.truth.pieces) {
            if (!truth.inView)
                continue;
            ++rate.tiles;
            ++rate.shown[truth.value];
            const Orvo::OpenCV::MatchedTemplate* match = nullptr;
            double nearest = 15.0;  // pixels between the true centre and a candidate's
            for (const auto& candidate : candidates) {
                const double distance = cv::norm(cv::Point2d(truth.centre) - candidate.point);
                if (candidate.matchIndex >= 0 && distance < nearest) {
                    nearest = distance;
                    match = &candidate;
                }
            }
            const int found = match ? match->matchIndex : -1;
            if (found == truth.value) {
                ++rate.right;
                const cv::Mat square = SquareOf(unblurred, match->approxContour);
                double own = 0, other = std::numeric_limits<double>::infinity();
                int rival = -1;
                for (int k = 0; k < count; ++k) {
                    const double score = analysis.CalculateSimilarity(square, set.templates[k].mat);
                    if (k == truth.value) {
                        own = score;
                    } else if (score < other) {
                        other = score;
                        rival = k;
                    }
                }
                rate.worstOwn = std::max(rate.worstOwn, own);
                if (count > 1) {
                    rate.smallestLead = std::min(rate.smallestLead, other - own);
                    if (other - own < rate.lead[truth.value]) {
                        rate.lead[truth.value] = other - own;
                        rate.rival[truth.value] = rival;
                    }
                }
                continue;
            }
            int readAs = found;
            if (found < 0 && truth.corners.size() == 4) {
                // Not found: was its square dropped by the threshold, or was its outline not seen?
                // The truth's corners are the printed piece's; the face is 10/12 of it.
                std::vector<cv::Point> face;
                for (const auto& corner : truth.corners) {
                    const cv::Point2f inward = truth.centre + (corner - truth.centre) * (10.0f / 12.0f);
                    face.emplace_back(cvRound(inward.x), cvRound(inward.y));
                }
                const cv::Mat square = SquareOf(unblurred, face);
                if (analysis.CalculateSimilarity(square, set.templates[truth.value].mat) >=
                    set.settings.threshold)
                    readAs = kRejected;
            }
            ++rate.wrong[{truth.value, readAs}];
            if (rate.firstError.empty()) {
                std::ostringstream error;
                error << "frame " << frame << " (seed " << scene.seed << "): tile '"
                      << set.templates[truth.value].description << "' " << ReadAs(set, readAs);
                rate.firstError = error.str();
            }
        }
    }
    return rate;
}

// "'o' as 'a' x3, 'q' not found x1" and the fewest times a tile was shown.
std::string Describe(const Rate& rate, const TileSetUnderTest& set) {
    std::ostringstream text;
    text << rate.right << "/" << rate.tiles << " (" << rate.Percent() << " %), every tile shown at least "
         << (rate.shown.empty() ? 0 : *std::min_element(rate.shown.begin(), rate.shown.end()))
         << " times; own score <= " << rate.worstOwn
         << ", lead of the nearest other >= " << rate.smallestLead;
    // The tiles read right by the narrowest leads: the next ones to go wrong.
    std::vector<int> order;
    for (int k = 0; k < static_cast<int>(rate.rival.size()); ++k) {
        if (rate.rival[k] >= 0)
            order.push_back(k);
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return rate.lead[a] < rate.lead[b]; });
    if (!order.empty()) {
        text << "; narrowest:";
        for (std::size_t k = 0; k < std::min<std::size_t>(order.size(), 6); ++k) {
            text << " '" << set.templates[order[k]].description << "'~'"
                 << set.templates[rate.rival[order[k]]].description << "' " << rate.lead[order[k]];
        }
    }
    if (!rate.wrong.empty()) {
        text << "; errors:";
        for (const auto& [what, times] : rate.wrong) {
            text << " '" << set.templates[what.first].description << "' " << ReadAs(set, what.second) << " x"
                 << times << ",";
        }
        text << " first " << rate.firstError;
    }
    return text.str();
}

struct Case {
    std::string set;
    double nominal, sweep;  // smallest accepted rates in percent
    Layout layout;
    int nominalFrames, sweepFrames;
};

// Frames that show every tile of a set of n in each quarter-turn `times` times, 8 tiles a frame.
int FramesForEveryTurn(int n, int times) {
    return (n * 4 * times + 7) / 8;
}

TEST(TileRoundTripTest, TilesAreRecognisedOnTheVirtualTable) {
    // Measured (nominal, sweep): numbers 100/100, capitals 100/99.4, small 100/99.8, colours 100/99.7,
    // done 100/100; with eight times the frames the same at the nominal pose and 99.4-100 over the
    // sweep. With the letters at one size: capitals 100/99.6, small 100/100; with the digits at one
    // size over the 9's bar: numbers 100/99.4 (a 6 read as 0 once, a 9 not found once). The book
    // squares are compared all at once here (a page compares only its own 2-4 pictures); their rows
    // are the book pages' concern.
    const auto strided = Layout::Strided, everyTurn = Layout::EveryTileEveryTurn;
    const std::vector<Case> cases{{"numbers", 100, 98, everyTurn, FramesForEveryTurn(10, 4), 40},
                                  {"capitals", 100, 98, everyTurn, FramesForEveryTurn(26, 3), 60},
                                  {"small", 100, 98, everyTurn, FramesForEveryTurn(26, 3), 60},
                                  {"colours", 100, 98, everyTurn, FramesForEveryTurn(8, 4), 40},
                                  {"done", 100, 98, everyTurn, 4, 20},
                                  {"book-numbers", 99, 98, strided, 30, 30},
                                  {"book-capitals", 99, 97, strided, 30, 30},
                                  {"book-small", 96, 97, strided, 30, 30}};
    for (const auto& c : cases) {
        const TileSetUnderTest set = LoadSet(c.set);
        const Rate nominal = Measure(c.set, false, c.nominalFrames, c.layout);
        const Rate sweep = Measure(c.set, true, c.sweepFrames, c.layout);
        EXPECT_GE(nominal.Percent(), c.nominal) << c.set << " nominal: " << Describe(nominal, set);
        EXPECT_GE(sweep.Percent(), c.sweep) << c.set << " sweep: " << Describe(sweep, set);
        if (c.layout == everyTurn) {
            // Every tile is seen in every quarter-turn at the nominal pose, at least three times.
            EXPECT_GE(*std::min_element(nominal.shown.begin(), nominal.shown.end()), 12) << c.set;
            // The configured threshold, set from the content build's simulated crops, accepts every
            // tile that is read right on the table.
            EXPECT_LT(std::max(nominal.worstOwn, sweep.worstOwn), set.settings.threshold)
                << c.set << ": own scores up to " << std::max(nominal.worstOwn, sweep.worstOwn)
                << " against the threshold " << set.settings.threshold;
        }
        std::printf("%-14s nominal %s\n%-14s sweep   %s\n", c.set.c_str(), Describe(nominal, set).c_str(), "",
                    Describe(sweep, set).c_str());
        RecordProperty(c.set + "_nominal", std::to_string(nominal.Percent()));
        RecordProperty(c.set + "_sweep", std::to_string(sweep.Percent()));
    }
}

}  // namespace
}  // namespace tools
