/*
 * Works out how a printed square would be read against the pictures a page configures: it renders
 * both, scores several binarised crops of the printed face against grey templates, and applies a
 * limit to the scores. All scores for one combination of printed set, picture set and printing are
 * computed together on first request and kept, so later readings are map lookups. Read turns away
 * pairs by colour band and printing before it touches those tables, then derives the nominal
 * answer and the wider list of possible answers from the same scores.
 */
#include "tools/square_reading.h"

#include "tools/table.h"
#include "tools/tile_art.h"
#include "tools/tile_score.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <limits>

namespace tools {

cv::Mat SquareComparisonPicture(const TileSet& set, const TileSpec& tile, bool reversed) {
    constexpr int kSide = 128;
    cv::Mat face = RenderTileFace(set, tile, kSide, reversed), grey, binary;
    cv::cvtColor(face, grey, cv::COLOR_RGBA2GRAY);
    // With THRESH_OTSU the given threshold of 0 is ignored and the level is taken from the
    // picture's own histogram.
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const int border = kSide * 3 / 32;
    // The stroke is centred on the rectangle's edge, so about half of its 24 pixels falls outside
    // the picture and is clipped. That leaves a black border of about 12 pixels, which is 3 pixels
    // once the picture is scaled to 32.
    cv::rectangle(binary, cv::Rect(0, 0, kSide, kSide), cv::Scalar(0), 2 * border);
    cv::Mat picture;
    cv::cvtColor(binary, picture, cv::COLOR_GRAY2RGBA);
    return picture;
}

const SquareReadings::Table& SquareReadings::TableFor(const std::string& printedSet,
                                                      const std::string& setName, bool reversed) const {
    // The lock is held while a table is built, so threads asking at the same time wait instead of
    // repeating the work. The returned reference is used after the lock is released, which relies
    // on entries not being replaced, erased or changed later.
    std::lock_guard<std::mutex> lock(m_lock);
    auto& table = m_tables[{printedSet, setName, reversed}];
    if (table)
        return *table;
    table = std::make_unique<Table>();
    const TileSet& printing = RequireTileSet(m_model, printedSet);
    const TileSet& set = RequireTileSet(m_model, setName);
    std::vector<cv::Mat> faces, templates;
    for (const auto& tile : printing.tiles) faces.push_back(RenderTileFace(printing, tile, 128, reversed));
    for (const auto& tile : set.tiles)
        templates.push_back(GreyTemplate(SquareComparisonPicture(set, tile, reversed), 32));
    // The crops of the content build's square scores: 36-52 pixels, and shifted by a pixel.
    const int forms[][2] = {{44, 0}, {36, 0}, {52, 0}, {44, 1}, {44, -1}};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        std::vector<cv::Mat> crops;
        for (const auto& form : forms) crops.push_back(BinarisedCrop(faces[i], 32, form[0], form[1]));
        for (std::size_t j = 0; j < templates.size(); ++j) {
            Score score;
            // Infinity lets the first crop set the least score; the most starts from its default
            // of 0, which relies on scores not being negative.
            score.least = std::numeric_limits<double>::infinity();
            for (std::size_t f = 0; f < crops.size(); ++f) {
                const double s = CompareToTemplate(crops[f], templates[j]);
                // The first form is the nominal crop, so {44, 0} must stay at the head of the
                // list.
                if (f == 0)
                    score.nominal = s;
                score.least = std::min(score.least, s);
                score.most = std::max(score.most, s);
            }
            (*table)[printing.tiles[i].Id()][set.tiles[j].Id()] = score;
        }
    }
    return *table;
}

// An unknown id on either side is an error. Falling back to a default Score would give 0 differing
// pixels, which reads as a perfect match.
const SquareReadings::Score& SquareReadings::Lookup(const Table& table, const std::string& set,
                                                    const std::string& printed,
                                                    const std::string& tile) const {
    if (const auto row = table.find(printed); row != table.end()) {
        if (const auto it = row->second.find(tile); it != row->second.end())
            return it->second;
    }
    throw ContentError("tile_sets.json", 0, set, "no tile '" + printed + "' or '" + tile + "'");
}

SquareReadings::Score SquareReadings::Compare(const std::string& printedSet, const std::string& set,
                                              bool reversed, const std::string& printed,
                                              const std::string& tile) const {
    return Lookup(TableFor(printedSet, set, reversed), set, printed, tile);
}

// Tests the one face colour of the printed set against the other set's hue range. OpenCV's 8-bit
// hues run from 0 to 179, so for a band of 170 to 190 a hue of 5 fails the first test but passes
// the second as 185.
bool SquareReadings::InBand(const std::string& printedSet, const std::string& setName) const {
    const auto& colour = RequireTileSet(m_model, printedSet).colour;
    const auto& band = RequireTileSet(m_model, setName).colour;
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(colour.rgb[0], colour.rgb[1], colour.rgb[2])), hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_RGB2HSV);
    const int hue = hsv.at<cv::Vec3b>(0, 0)[0];
    // Bands above 180 wrap round red.
    return (hue >= band.hueMin && hue <= band.hueMax) ||
           (hue + 180 >= band.hueMin && hue + 180 <= band.hueMax);
}

std::vector<int> SquareReadings::Reads(const std::string& printedSet, bool printedReversed,
                                       const std::string& printed, const std::string& set, bool reversed,
                                       const std::vector<std::string>& templates, bool nominal) const {
    // Both answers are worked out either way; the nominal one comes back as a list of exactly one
    // element, which is -1 when the square is not read.
    Reading reading = Read(printedSet, printedReversed, printed, set, reversed, templates);
    return nominal ? std::vector<int>{reading.nominal} : std::move(reading.all);
}

SquareReadings::Reading SquareReadings::Read(const std::string& printedSet, bool printedReversed,
                                             const std::string& printed, const std::string& set,
                                             bool reversed, const std::vector<std::string>& templates) const {
    // A square of another kind of page outside the page's colour band is never compared.
    if (printedSet != set && !InBand(printedSet, set))
        return {-1, {-1}};
    if (printedReversed != reversed) {
        // Printed the other way round: the build checks that no crop comes near the limit.
        return {-1, {-1}};
    }
    const Table& table = TableFor(printedSet, set, reversed);
    std::vector<Score> scores;
    scores.reserve(templates.size());
    // Scores are kept in the order of the templates, because the readings returned are positions
    // in that list and not tile ids.
    for (const auto& tile : templates) scores.push_back(Lookup(table, set, printed, tile));
    Reading reading;
    // Starting from the limit makes it exclusive: a nominal score of 59 can be read, while 60
    // leaves the reading at -1.
    double bestScore = kSquareLimit;
    for (std::size_t k = 0; k < scores.size(); ++k) {
        // The recognizer keeps the earlier template on a tie.
        if (scores[k].nominal < bestScore) {
            bestScore = scores[k].nominal;
            reading.nominal = static_cast<int>(k);
        }
    }
    // bestMost is the lowest worst-case score of the templates, a score that one of them reaches
    // or beats at every crop. With no templates it stays infinite, so the result is just "not
    // read".
    double bestMost = std::numeric_limits<double>::infinity(), bestLeast = bestMost;
    for (const auto& score : scores) {
        bestMost = std::min(bestMost, score.most);
        bestLeast = std::min(bestLeast, score.least);
    }
    // With a limit of 60 and a margin of 3, "not read" becomes possible once bestMost is 57 or
    // more.
    if (bestMost + kAmbiguity >= kSquareLimit)
        reading.all.push_back(-1);
    for (std::size_t k = 0; k < scores.size(); ++k) {
        // A template stays possible if its best crop could still beat or tie the surest one. For
        // example, with scores of 20 to 30 for one template and 32 to 50 for another, bestMost is
        // 30 and the second is kept because 32 is within 33; a least score of 34 would drop it.
        if (scores[k].least < kSquareLimit + kAmbiguity && scores[k].least <= bestMost + kAmbiguity)
            reading.all.push_back(static_cast<int>(k));
    }
    if (bestLeast >= kSquareLimit + kAmbiguity && reading.all.empty())
        reading.all.push_back(-1);
    return reading;
}

}  // namespace tools
