#pragma once

#include "tools/content_model.h"

#include <array>

#include <string>
#include <vector>

namespace tools {

// Geometry of a printed activity-book or colouring page, in millimetres. A page is a square cut
// from one sheet; a dark band along its edge gives the camera a clean outline to straighten.
struct PageGeometry {
    static constexpr double kSide = 190;          // the page as cut
    static constexpr double kFrame = 6;           // dark band along the edge, inside the cut
    static constexpr double kPictureSide = 42;    // a picture of a picture page
    static constexpr double kSquareSide = 30;     // a printed answer square (= a tile's face)
    static constexpr double kSquareRim = 2;       // the ink rim printed round an answer square
    static constexpr double kCoverCardSide = 52;  // the card a child lays over a picture
    // Side of the straightened page in the recognizer (pixels); pictures are stored at this scale.
    static constexpr int kStraightenedSide = 256;
    static double PixelsPerMillimetre() { return kStraightenedSide / kSide; }
};

// One picture printed on a page: an icon of the picture set (picture pages) or a tile face.
struct PagePicture {
    std::string icon;     // picture pages
    std::string tileSet;  // tile pages: "book-numbers", "book-capitals", "book-small"
    TileSpec tile;
    double centreX = 0, centreY = 0;  // millimetres from the page's top-left corner
    double side = 0;
};

struct PageQuestion {
    std::string text;
    std::string spoken;
    std::string pictureIcon;  // shown with the question; empty for none
    int count = 0;            // number questions: how many pictures the question shows
    int answer = 0;           // index into the page's pictures
};

// One activity: a book page with its type, pictures and questions.
struct BookPage {
    int index = 0;
    char type = 'I';  // I (Image), N (Numbers), A (Alphabets), S (SmallAlphabets)
    int tileLayout = 0;
    // Number and letter pages: the squares are printed reversed (dark face, light glyph) when the
    // book's row of "reversedSquares" in books.json lists the page's kind; their templates are
    // reversed too.
    bool reversedSquares = false;
    std::vector<PagePicture> pictures;
    std::vector<PageQuestion> questions;
};

const char* GameTypeName(char type);

class SquareReadings;

// The pages of a theme's book, one per activity, made deterministically from the theme's plan
// and the prompt texts: the same tables always give the same book. The pictures and squares are
// chosen so that the print of no page of the book adds up to an answer on another page's check
// (page_pairs.h): picture pages share few pictures (the theme's list is lengthened from the
// lexicon where it is too short), and squares are picked so that `readings` reads no other page's
// squares of the book as a valid sum. Throws a ContentError when the tables allow no such book.
std::vector<BookPage> PlanBook(const ContentModel& model, const ThemeSpec& theme,
                               const SquareReadings& readings);
// The same with readings of its own (worked out again on every call).
std::vector<BookPage> PlanBook(const ContentModel& model, const ThemeSpec& theme);
// Every theme's book, in theme order.
std::vector<std::vector<BookPage>> PlanBooks(const ContentModel& model);

// The pictures a theme's picture pages print: the theme's own, then as many pictures of the
// lexicon as the book needs, nearest first in the lexicon's order (which groups like pictures).
std::vector<std::string> PicturePool(const ContentModel& model, const ThemeSpec& theme, std::size_t size);

// Fills {word}, {plural}, {number}, {letter} in a prompt text.
std::string FillPrompt(std::string text, const std::string& word, const std::string& plural, int number,
                       const std::string& letter);

// Centres of `count` pictures (2 to 4) on a page, millimetres.
std::vector<std::array<double, 2>> PictureCentres(int count);

}  // namespace tools
