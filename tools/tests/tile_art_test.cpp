#include "tools/tile_art.h"
#include "tools/content_model.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace tools {
namespace {

const ContentModel& Model() {
    static const ContentModel kModel =
        LoadContentModel(std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content");
    return kModel;
}

// The glyph's ink (dark pixels inside the dark edge) of a 128-pixel face.
cv::Rect InkBox(const TileSet& set, const std::string& glyph) {
    const auto found = std::find_if(set.tiles.begin(), set.tiles.end(),
                                    [&](const TileSpec& tile) { return tile.glyph == glyph; });
    EXPECT_NE(found, set.tiles.end()) << glyph;
    TileSpec plain = *found;
    plain.dot.clear();
    plain.mark.clear();
    cv::Mat grey, dark;
    cv::cvtColor(RenderTileFace(set, plain, 128), grey, cv::COLOR_RGBA2GRAY);
    cv::threshold(grey(cv::Rect(12, 12, 104, 104)), dark, 128, 255, cv::THRESH_BINARY_INV);
    const cv::Rect box = cv::boundingRect(dark);
    return box + cv::Point(12, 12);
}

TEST(TileArtTest, LetterTilesPrintTheirLettersAtOneSizeAsABookDoes) {
    const TileSet& small = RequireTileSet(Model(), "small");
    const cv::Rect o = InkBox(small, "o"), x = InkBox(small, "x"), l = InkBox(small, "l"),
                   p = InkBox(small, "p");
    // x-height letters share their height and their baseline; an ascender stands above them and a
    // descender below.
    EXPECT_NEAR(o.height, x.height, 2);
    EXPECT_NEAR(o.br().y, x.br().y, 2);
    EXPECT_NEAR(o.br().y, l.br().y, 2);
    EXPECT_GT(l.height, o.height * 1.3);
    EXPECT_NEAR(p.y, o.y, 2);
    EXPECT_GT(p.br().y, o.br().y + 10);
    // A narrow letter stays narrow: no glyph is stretched to a width.
    EXPECT_LT(l.width, o.width / 2);
    // The book squares that copy the set keep fitting each glyph to the face on its own.
    const TileSet& book = RequireTileSet(Model(), "book-small");
    EXPECT_NEAR(InkBox(book, "o").height, InkBox(book, "l").height, 3);
}

TEST(TileArtTest, NumberTilesPrintTheirDigitsAtOneSizeOverTheNinesBar) {
    const TileSet& numbers = RequireTileSet(Model(), "numbers");
    const cv::Rect zero = InkBox(numbers, "0"), one = InkBox(numbers, "1");
    // Every digit as tall as the others, on one baseline: none is shrunk to make room for a bar.
    for (const auto& tile : numbers.tiles) {
        const cv::Rect digit = InkBox(numbers, tile.glyph);
        EXPECT_NEAR(digit.height, zero.height, 2) << tile.glyph;
        EXPECT_NEAR(digit.br().y, zero.br().y, 2) << tile.glyph;
    }
    // The 1 as narrow as its font draws it, not widened to the width of the others.
    EXPECT_LT(one.width, zero.width * 0.9);
    // The 9's bar lies wholly below its glyph, a gap of face colour between them.
    const auto nine = std::find_if(numbers.tiles.begin(), numbers.tiles.end(),
                                   [](const TileSpec& tile) { return tile.glyph == "9"; });
    ASSERT_NE(nine, numbers.tiles.end());
    ASSERT_EQ(nine->mark, "bar");
    TileSpec plain = *nine;
    plain.mark.clear();
    cv::Mat with, without, bar;
    cv::cvtColor(RenderTileFace(numbers, *nine, 128), with, cv::COLOR_RGBA2GRAY);
    cv::cvtColor(RenderTileFace(numbers, plain, 128), without, cv::COLOR_RGBA2GRAY);
    cv::absdiff(with, without, bar);
    cv::threshold(bar, bar, 128, 255, cv::THRESH_BINARY);
    const cv::Rect barBox = cv::boundingRect(bar);
    EXPECT_GT(barBox.width, zero.width);
    EXPECT_GE(barBox.y, InkBox(numbers, "9").br().y + 4);
    // The book squares that copy the set keep fitting each digit to two thirds of the face.
    EXPECT_GT(InkBox(RequireTileSet(Model(), "book-numbers"), "6").height, InkBox(numbers, "6").height + 8);
}

TEST(TileArtTest, NoGlyphOrDotComesNearTheDarkEdge) {
    // A ring of face colour between the dark edge and the glyphs keeps the face's outline whole in
    // the edge image: every dark pixel of the ring would join the edge.
    for (const char* name : {"numbers", "capitals", "small"}) {
        const TileSet& set = RequireTileSet(Model(), name);
        for (const auto& tile : set.tiles) {
            cv::Mat grey, dark;
            cv::cvtColor(RenderTileFace(set, tile, 128), grey, cv::COLOR_RGBA2GRAY);
            cv::threshold(grey, dark, 128, 255, cv::THRESH_BINARY_INV);
            cv::Mat ring = dark(cv::Rect(9, 9, 110, 110)).clone();
            ring(cv::Rect(10, 10, 90, 90)).setTo(0);
            EXPECT_EQ(cv::countNonZero(ring), 0) << name << " " << tile.Id();
        }
    }
}

TEST(TileArtTest, ADotLiesOutsideItsGlyphInItsQuarter) {
    const TileSet& small = RequireTileSet(Model(), "small");
    for (const auto& tile : small.tiles) {
        if (tile.dot.empty())
            continue;
        TileSpec plain = tile;
        plain.dot.clear();
        cv::Mat with, without, dot;
        cv::cvtColor(RenderTileFace(small, tile, 128), with, cv::COLOR_RGBA2GRAY);
        cv::cvtColor(RenderTileFace(small, plain, 128), without, cv::COLOR_RGBA2GRAY);
        cv::absdiff(with, without, dot);
        cv::threshold(dot, dot, 128, 255, cv::THRESH_BINARY);
        const cv::Rect box = cv::boundingRect(dot);
        ASSERT_GT(box.area(), 0) << tile.Id();
        // Round, about 18 pixels across, and wholly in its quarter.
        EXPECT_NEAR(box.width, 18, 3) << tile.Id();
        EXPECT_NEAR(box.height, 18, 3) << tile.Id();
        const cv::Point centre = (box.tl() + box.br()) / 2;
        EXPECT_EQ(centre.x < 64, tile.dot.ends_with("left")) << tile.Id();
        EXPECT_EQ(centre.y < 64, tile.dot.starts_with("top")) << tile.Id();
        // Apart from the glyph: no dark pixel of the glyph within two pixels of the dot.
        cv::Mat near, glyph;
        cv::dilate(dot, near, cv::Mat(), cv::Point(-1, -1), 2);
        cv::threshold(without, glyph, 128, 255, cv::THRESH_BINARY_INV);
        cv::bitwise_and(near, glyph, near);
        EXPECT_EQ(cv::countNonZero(near), 0) << tile.Id();
    }
}

}  // namespace
}  // namespace tools
