// The answer squares of the number and letter pages, plain and reversed: their colours stay in the
// page's hue band, each book's pages configure the pictures of the way its squares are printed, and
// a square printed the other way round matches none of them.

#include "tools/book_plan.h"
#include "tools/canvas.h"
#include "tools/content_model.h"
#include "tools/table.h"
#include "tools/tests/roundtrip_support.h"
#include "tools/tile_art.h"
#include "tools/tile_score.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace tools {
namespace {

// The built content, the content tables and their model, as the round trips have them.
using roundtrip::kBuilt;
using roundtrip::Model;
const std::filesystem::path& kSource = roundtrip::kTables;

cv::Vec3b Hsv(const std::array<int, 3>& rgb) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(rgb[0], rgb[1], rgb[2])), hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_RGB2HSV);
    return hsv.at<cv::Vec3b>(0, 0);
}

TEST(BookSquares, ReversedFaceKeepsTheHueOfItsBandAndIsDark) {
    for (const char* name : {"book-numbers", "book-capitals", "book-small"}) {
        const TileSet& set = Model().tileSets.at(name);
        const cv::Vec3b light = Hsv(set.colour.rgb), dark = Hsv(ReversedFaceColour(set.colour.rgb));
        // Hue bands above 180 wrap round red.
        const int hue = dark[0] < set.colour.hueMin ? dark[0] + 180 : dark[0];
        EXPECT_GE(hue, set.colour.hueMin + 6) << name;
        EXPECT_LE(hue, set.colour.hueMax - 6) << name;
        EXPECT_LE(std::abs(static_cast<int>(dark[0]) - static_cast<int>(light[0])), 2) << name;
        EXPECT_NEAR(dark[2], 140, 2) << name;  // value 0.55
        EXPECT_NEAR(dark[1], 204, 2) << name;  // saturation 0.8
    }
}

TEST(BookSquares, EachBookConfiguresThePicturesOfItsOwnPrinting) {
    std::map<std::string, std::string> reversed;  // book -> kinds of pages printed reversed
    for (const auto& row : LoadTable(kSource / "books.json", "reversedSquares"))
        reversed[row.String("book")] = row.String("pages");
    ASSERT_FALSE(reversed.empty());
    for (std::size_t t = 0; t < Model().themes.size(); ++t) {
        const ThemeSpec& theme = Model().themes[t];
        const nlohmann::json book = LoadJsonFile(kBuilt / "books" / (theme.key + ".json"));
        const std::vector<BookPage> pages = PlanBook(Model(), theme);
        for (const BookPage& page : pages) {
            EXPECT_EQ(page.reversedSquares, page.type != 'I' && reversed.count(theme.key) > 0 &&
                                                reversed.at(theme.key).find(page.type) != std::string::npos)
                << theme.key << " page " << page.index + 1;
            if (page.type == 'I')
                continue;
            const std::string folder = page.reversedSquares ? "books/squares-reversed/" : "books/squares/";
            for (const auto& texture : book["sheetTemplate"][page.index]["texture"]) {
                const std::string path = texture.get<std::string>();
                EXPECT_EQ(path.rfind(folder, 0), 0u)
                    << theme.key << " page " << page.index + 1 << ": " << path;
                EXPECT_TRUE(std::filesystem::exists(kBuilt / path)) << path;
            }
        }
    }
}

// Each book prints each kind of page the other way round from the next book (theme order, the
// last followed by the first) with pages of that kind.
TEST(BookSquares, ABookIsPrintedTheOtherWayRoundFromTheNextBookWithPagesOfTheSameKind) {
    std::vector<std::vector<BookPage>> books;
    for (const ThemeSpec& theme : Model().themes) books.push_back(PlanBook(Model(), theme));
    for (const char kind : {'N', 'A', 'S'}) {
        auto reversedIn = [&](std::size_t t) -> std::optional<bool> {
            for (const BookPage& page : books[t]) {
                if (page.type == kind)
                    return page.reversedSquares;
            }
            return std::nullopt;
        };
        int booksWithKind = 0;
        for (std::size_t t = 0; t < books.size(); ++t) {
            const auto mine = reversedIn(t);
            if (!mine)
                continue;
            ++booksWithKind;
            std::size_t next = (t + 1) % books.size();
            while (!reversedIn(next)) next = (next + 1) % books.size();
            EXPECT_NE(*reversedIn(next), *mine)
                << Model().themes[t].key << " and " << Model().themes[next].key << ", pages of kind " << kind;
        }
        EXPECT_GE(booksWithKind, 2) << kind;
    }
}

// Every square, printed one way, against every picture of the other way, its own glyph included:
// far above the book screens' limit, so that no square of a book printed the other way is read.
TEST(BookSquares, ASquarePrintedTheOtherWayMatchesNoPicture) {
    const double limit = LoadJsonFile(kBuilt / "books" / "L1T1.json").at("thresholdT").get<double>();
    for (const char* name : {"book-numbers", "book-capitals", "book-small"}) {
        const TileSet& set = Model().tileSets.at(name);
        for (const bool reversed : {false, true}) {
            std::vector<cv::Mat> templates;
            for (const auto& tile : set.tiles) {
                const std::string folder = reversed ? "books/squares/" : "books/squares-reversed/";
                templates.push_back(
                    GreyTemplate(ReadPngRgba(kBuilt / (folder + set.name + "/" + tile.Id() + ".png")), 32));
            }
            for (const auto& tile : set.tiles) {
                const cv::Mat face = RenderTileFace(set, tile, 128, reversed);
                for (const int side : {36, 44, 52}) {
                    const cv::Mat crop = BinarisedCrop(face, 32, side, 0);
                    for (std::size_t j = 0; j < templates.size(); ++j) {
                        EXPECT_GT(CompareToTemplate(crop, templates[j]), limit)
                            << name << (reversed ? " reversed " : " plain ") << tile.Id() << " at " << side
                            << " px against " << set.tiles[j].Id();
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tools
