#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tools {

// A print colour and the HSV band that the recognizers look for on it (OpenCV 8-bit HSV).
struct ColourSpec {
    std::string name;
    std::array<int, 3> rgb{};
    std::array<int, 3> ink{25, 25, 50};  // glyphs printed on this colour
    int hueMin = 0;
    int hueMax = 180;
    // Lowest saturation and value of the band: they keep out paper (grey, unsaturated) and the
    // ink (dark), whose hue may well lie in the band.
    int satMin = 0;
    int valueMin = 0;
};

// One tile: a glyph in a font, or a symbol filled with a colour, on its set's colour.
struct TileSpec {
    int value = 0;
    std::string description;  // the glyph when empty
    std::string glyph;
    // "" or "bar": drawn on sets whose glyphs are fitted one by one, and on sets at one size over bars
    std::string mark;
    // "" or the quarter of the glyph's box (top-left, top-right, bottom-left, bottom-right) that holds
    // a round dot, where the glyph leaves the most room there: drawn on sets whose glyphs share one size
    std::string dot;
    std::string symbol;  // "" or circle, square, triangle, star, heart, diamond, cross, ring, hexagon, half
    std::array<int, 3> fill{};
    // File name inside the set's folder, without extension: "7", "A", "small-a", "red".
    std::string Id() const;
    std::string Description() const { return description.empty() ? glyph : description; }
};

struct TileSet {
    std::string name;
    ColourSpec colour;
    std::string font;
    // All glyphs at one font size on one baseline (true letter proportions, as in a book), scaled
    // together as large as the face allows; otherwise each glyph is fitted to the face on its own.
    bool oneSize = false;
    // At one size, the glyphs stand over a line kept free for the bars of the tiles marked with one
    // (the digits: 9 over its bar). Otherwise a set at one size draws no bars (the letters' bars are
    // for the book squares, which copy them fitted) and tells its tiles apart by dots.
    bool barsAtOneSize = false;
    std::vector<TileSpec> tiles;
};

// One entry of the picture lexicon: an icon of the picture set and the words for it.
struct PictureWord {
    std::string icon;
    std::string word;
    std::string plural;
    int row = 0;  // row of pictures.json, for error messages
};

// One row of the theme table (shared with the progress store) joined with its book plan.
struct ThemeSpec {
    std::string key;  // "L1T3"
    int planRow = 0;  // row of books.json, for error messages
    std::string name;
    int level = 0;  // 0 or 1
    int theme = 0;  // 0..9
    int activityCount = 0;
    bool hasColouring = false;
    std::string pattern;                 // page types, repeated: I, N, A, S
    std::vector<std::string> pictures;   // icons of the lexicon
    std::vector<std::string> colouring;  // icons of the flat picture set
};

struct ShapeSpec {
    std::string type;  // ShapeType member name
    std::string prompt;
    std::string colour;
    double size = 0;  // width of the piece in millimetres
    std::vector<std::string> screens;
};

struct WordLevelSet {
    std::string name;
    std::vector<std::string> words;  // upper case
};

// Everything the content tables say, checked. Throws ContentError on the first fault.
struct ContentModel {
    std::filesystem::path source;
    std::map<std::string, ColourSpec> colours;
    std::map<std::string, TileSet> tileSets;
    std::map<std::string, PictureWord> lexicon;  // by icon
    std::vector<ThemeSpec> themes;               // level-major order
    std::vector<ShapeSpec> shapes;
    std::vector<WordLevelSet> spelling;
    std::map<std::string, std::string> wordIcons;  // word -> icon
    std::vector<std::string> numberWords;          // 0..24
    std::vector<std::string> colourEntries;        // descriptions of the colour tiles to ask
};

ContentModel LoadContentModel(const std::filesystem::path& source);

// The tile set `name`, or a ContentError naming `file`/`row`/`field` when there is none.
const TileSet& RequireTileSet(const ContentModel& model, const std::string& name);

}  // namespace tools
