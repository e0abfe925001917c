#pragma once

#include "tools/content_model.h"

#include <opencv2/core/mat.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tools {

// The acceptance limit of the square comparison on the book screens (thresholdT). The number and
// letter pages configure black-on-white pictures (SquareComparisonPicture), against which a
// printed square seen by the camera scores a few tens of differing pixels (on the virtual table
// over the round trip's sweep: every square was read right with 40, some were missed with 25);
// a square of another glyph scores far more unless the two look alike. A limit well above the
// right squares' scores but far below the several hundred of the colour templates keeps most
// squares of other pages (another book, the page before) from being read at all.
constexpr double kSquareLimit = 60;

// The picture a number or letter page configures for one of its printed squares, which becomes
// the template the tile path compares the straightened square with: the face as the square looks
// once the recognizer has binarised it (black where Otsu's threshold puts the glyph and the face's
// inner edge, white elsewhere) and black on the border that the comparison clears. A template in
// the face's own colours would be grey where the binarised square is white, which adds a large
// constant (about 120 of 32 x 32 pixels) to every score, the right one's too, so that no limit
// could accept the right squares and keep squares of other glyphs out. A reversed square's picture
// is white where its light glyph is and black elsewhere.
cv::Mat SquareComparisonPicture(const TileSet& set, const TileSpec& tile, bool reversed);

// How the tile path of a book screen reads a printed square against the squares a page configures,
// as the content build's crops show it: the square's face binarised as a camera at 36-52 pixels
// (and shifted by a pixel) would give it, against each comparison picture of the same set printed
// the same way. Scores are worked out on first use of a set and printing and kept; the object may
// be shared between threads.
class SquareReadings {
  public:
    explicit SquareReadings(const ContentModel& model) : m_model(model) {}

    // Differing pixels of the printed square `printed` against the comparison picture of `tile`:
    // at the nominal crop (44 pixels, not shifted), and the least and most over all crops.
    struct Score {
        double nominal = 0, least = 0, most = 0;
    };
    // `printedSet` is the set the square belongs to, `set` the set of the page's pictures.
    Score Compare(const std::string& printedSet, const std::string& set, bool reversed,
                  const std::string& printed, const std::string& tile) const;

    // The pictures of a page (`templates`, tile ids of `set` in answer-position order) that the
    // printed square `printed` (of `printedSet`, printed reversed or not) can be read as, -1 for
    // "not read". `nominal` gives the one reading at the nominal crop; otherwise every reading
    // that some crop, or a camera that scores a little differently, may give: templates within
    // kAmbiguity of the best, and "not read" when the best comes within kAmbiguity of the limit.
    std::vector<int> Reads(const std::string& printedSet, bool printedReversed, const std::string& printed,
                           const std::string& set, bool reversed, const std::vector<std::string>& templates,
                           bool nominal) const;

    // Both of Reads' answers from one comparison: the nominal reading and every reading.
    struct Reading {
        int nominal = -1;
        std::vector<int> all;
    };
    Reading Read(const std::string& printedSet, bool printedReversed, const std::string& printed,
                 const std::string& set, bool reversed, const std::vector<std::string>& templates) const;

    static constexpr double kAmbiguity = 3;

  private:
    // printed -> tile -> score; looked up many thousand times per book by the plan.
    using Table = std::unordered_map<std::string, std::unordered_map<std::string, Score>>;
    const Score& Lookup(const Table& table, const std::string& set, const std::string& printed,
                        const std::string& tile) const;
    const Table& TableFor(const std::string& printedSet, const std::string& set, bool reversed) const;
    // Whether squares of `printedSet` carry enough of the colour band of `set` to be compared.
    bool InBand(const std::string& printedSet, const std::string& set) const;

    const ContentModel& m_model;
    mutable std::mutex m_lock;
    mutable std::map<std::tuple<std::string, std::string, bool>, std::unique_ptr<Table>> m_tables;
};

}  // namespace tools
