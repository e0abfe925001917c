/*
 * Reads the JSON tables of the source folder into one ContentModel and checks them on the way, so
 * the first faulty row ends the load with an error that names its field. The loaders must run in
 * the order LoadContentModel gives them, because later tables refer to earlier ones: tile sets and
 * shapes look up colours, themes and words look up icons in the lexicon. The code after a failed
 * check relies on Fail not returning.
 */
#include "tools/content_model.h"

#include "tools/table.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tools {
namespace {

constexpr int kLevels = 2;
constexpr int kThemesPerLevel = 10;

// Takes numbers counted from 0 and gives the key counted from 1 that books.json uses: level 0,
// theme 2 becomes "L1T3".
std::string ThemeKey(int level, int theme) {
    return "L" + std::to_string(level + 1) + "T" + std::to_string(theme + 1);
}

std::array<int, 3> ReadRgb(const TableRow& row, const std::string& field) {
    const auto values = row.IntList(field, 0, 255);
    // The length has to be checked before the return, which reads values[2] without a test of its
    // own.
    if (values.size() != 3)
        row.Fail(field, "expected three channels [r, g, b]");
    return {values[0], values[1], values[2]};
}

void LoadColours(ContentModel& model) {
    for (const auto& row : LoadTable(model.source / "colours.json")) {
        ColourSpec colour;
        colour.name = row.String("name");
        colour.rgb = ReadRgb(row, "rgb");
        // An absent ink, satMin or valueMin keeps the default of ColourSpec: ink 25, 25, 50 and a
        // lower bound of 0 for the other two.
        if (row.Has("ink"))
            colour.ink = ReadRgb(row, "ink");
        // hueMax may go up to 360 while hueMin stops at 180. OpenCV's 8-bit hue runs from 0 to
        // 179, so a band that crosses the end of the circle can be written in rising order, such
        // as 170 to 190, and still pass the check below.
        colour.hueMin = row.Int("hueMin", 0, 180);
        colour.hueMax = row.Int("hueMax", 0, 360);
        if (colour.hueMax < colour.hueMin)
            row.Fail("hueMax", "is below hueMin");
        if (row.Has("satMin"))
            colour.satMin = row.Int("satMin", 0, 255);
        if (row.Has("valueMin"))
            colour.valueMin = row.Int("valueMin", 0, 255);
        if (!model.colours.emplace(colour.name, colour).second)
            row.Fail("name", "colour named twice");
    }
}

const std::set<std::string>& Symbols() {
    static const std::set<std::string> symbols{"circle",  "square", "triangle", "star",    "heart",
                                               "diamond", "cross",  "ring",     "hexagon", "half"};
    return symbols;
}

void LoadTileSets(ContentModel& model) {
    const auto rows = LoadTable(model.source / "tile_sets.json");
    // Sets that copy another ("like") are resolved after the plain ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& row : rows) {
            const bool copies = row.Has("like");
            // Pass 0 takes the rows without "like" and pass 1 those with it, so each row is
            // handled once and a copy may stand above its base in the table. A copy of a copy
            // works only when the copied one comes first in the file, as pass 1 adds them in row
            // order.
            if (copies != (pass == 1))
                continue;
            TileSet set;
            set.name = row.String("set");
            const std::string colour = row.String("colour");
            auto found = model.colours.find(colour);
            if (found == model.colours.end())
                row.Fail("colour", "no colour '" + colour + "' in colours.json");
            set.colour = found->second;
            // Read from the set's own row: a copy keeps its own way of drawing the glyphs.
            const std::string glyphs = row.String("glyphs", "fitted");
            if (glyphs != "fitted" && glyphs != "one size" && glyphs != "one size over bars")
                row.Fail("glyphs", "expected \"fitted\", \"one size\" or \"one size over bars\"");
            // The three spellings become two flags: "fitted" gives false and false, "one size"
            // true and false, "one size over bars" true and true. barsAtOneSize is thus never set
            // without oneSize.
            set.oneSize = glyphs != "fitted";
            set.barsAtOneSize = glyphs == "one size over bars";
            if (copies) {
                const std::string like = row.String("like");
                auto base = model.tileSets.find(like);
                if (base == model.tileSets.end())
                    row.Fail("like", "no tile set '" + like + "'");
                // Only the font and the tiles come from the base, whose tiles were checked when it
                // was loaded. Name, colour and glyph style stay those of this row, and a "font" or
                // "tiles" field in a copying row is not read.
                set.font = base->second.font;
                set.tiles = base->second.tiles;
            } else {
                set.font = row.String("font", "DejaVu Sans");
                // The ids are collected per set, so two sets may each have a tile "7".
                std::set<std::string> ids;
                for (const auto& tileRow : row.Rows("tiles")) {
                    TileSpec tile;
                    tile.value = tileRow.Int("value", -1000, 1000);
                    tile.description = tileRow.String("description", "");
                    tile.glyph = tileRow.String("glyph", "");
                    tile.mark = tileRow.String("mark", "");
                    tile.symbol = tileRow.String("symbol", "");
                    tile.dot = tileRow.String("dot", "");
                    if (!tile.dot.empty() && tile.dot != "top-left" && tile.dot != "top-right" &&
                        tile.dot != "bottom-left" && tile.dot != "bottom-right")
                        tileRow.Fail("dot",
                                     "expected top-left, top-right, bottom-left, bottom-right or nothing");
                    if (!tile.mark.empty() && tile.mark != "bar")
                        tileRow.Fail("mark", "expected \"bar\" or nothing");
                    // The two sides are equal when both fields are empty or both are filled, and
                    // either case fails. A glyph "7" without a symbol compares true with false and
                    // passes.
                    if (tile.symbol.empty() == tile.glyph.empty()) {
                        tileRow.Fail("glyph", "a tile has either a glyph or a symbol");
                    }
                    if (!tile.symbol.empty()) {
                        if (!Symbols().count(tile.symbol))
                            tileRow.Fail("symbol", "unknown symbol '" + tile.symbol + "'");
                        tile.fill = ReadRgb(tileRow, "fill");
                        // Id() names a symbol tile by its description alone, so without one the
                        // tile would have an empty file name.
                        if (tile.description.empty())
                            tileRow.Fail("description", "a symbol tile needs a description");
                    }
                    // Tiles are compared by Id() and not by glyph, because the id becomes the file
                    // name: symbol tiles described as "Red" and "red" collide here although their
                    // texts differ.
                    if (!ids.insert(tile.Id()).second)
                        tileRow.Fail("glyph", "tile '" + tile.Id() + "' twice in the set");
                    set.tiles.push_back(tile);
                }
                if (set.tiles.empty())
                    row.Fail("tiles", "a tile set needs at least one tile");
            }
            if (!model.tileSets.emplace(set.name, set).second)
                row.Fail("set", "tile set named twice");
        }
    }
}

void LoadLexicon(ContentModel& model) {
    for (const auto& row : LoadTable(model.source / "pictures.json")) {
        PictureWord entry{row.String("icon"), row.String("word"), row.String("plural"), row.row()};
        if (entry.word.empty())
            row.Fail("word", "empty word");
        // Only the icon has to be unique; two icons may share the same word.
        if (!model.lexicon.emplace(entry.icon, entry).second)
            row.Fail("icon", "icon listed twice");
    }
}

// Joins two tables by theme key: the plans of books.json are gathered first, then each row of
// themes.json picks up its own. A theme without a plan is an error, while a plan that no theme
// asks for is left out silently. Pictures are looked up in the lexicon, but colouring drawings are
// not, as they belong to another picture set.
void LoadThemes(ContentModel& model) {
    struct Plan {
        std::string pattern;
        std::vector<std::string> pictures, colouring;
        int row = 0;
    };
    std::map<std::string, Plan> plans;
    for (const auto& row : LoadTable(model.source / "books.json")) {
        Plan plan{row.String("pattern"), row.StringList("pictures"), row.StringList("colouring"), row.row()};
        if (plan.pattern.empty())
            row.Fail("pattern", "empty page pattern");
        for (char type : plan.pattern) {
            // The search is case-sensitive, so "INA" passes and "ina" fails at its first letter.
            if (std::string("INAS").find(type) == std::string::npos) {
                row.Fail("pattern", std::string("unknown page type '") + type + "' (use I, N, A or S)");
            }
        }
        if (plan.pictures.size() < 4)
            row.Fail("pictures", "a theme needs at least four pictures");
        for (std::size_t i = 0; i < plan.pictures.size(); ++i) {
            if (!model.lexicon.count(plan.pictures[i])) {
                row.Fail("pictures[" + std::to_string(i) + "]",
                         "icon '" + plan.pictures[i] + "' is not in pictures.json");
            }
        }
        const std::string key = row.String("key");
        if (!plans.emplace(key, plan).second)
            row.Fail("key", "theme planned twice");
    }
    std::set<std::string> seen;
    // The theme table is shared with the progress store; it numbers levels and themes from 1, as
    // the screen names do.
    for (const auto& row : LoadTable(model.source / "themes.json", "themes")) {
        ThemeSpec theme;
        theme.name = row.String("name");
        // The range is checked on the number as written in the table, then shifted to count from
        // 0: levels 1 to 2 become 0 to 1 and themes 1 to 10 become 0 to 9. ThemeKey adds the 1
        // back.
        theme.level = row.Int("level", 1, kLevels) - 1;
        theme.theme = row.Int("theme", 1, kThemesPerLevel) - 1;
        theme.activityCount = row.Int("activityCount", 1, 64);
        theme.hasColouring = row.Bool("hasColouring");
        theme.key = ThemeKey(theme.level, theme.theme);
        if (!seen.insert(theme.key).second)
            row.Fail("theme", "theme " + theme.key + " listed twice");
        auto plan = plans.find(theme.key);
        if (plan == plans.end())
            row.Fail("theme", "books.json has no book plan for " + theme.key);
        theme.pattern = plan->second.pattern;
        theme.pictures = plan->second.pictures;
        theme.colouring = plan->second.colouring;
        theme.planRow = plan->second.row;
        // The check goes one way: drawings listed for a theme without colouring are accepted and
        // copied along.
        if (theme.hasColouring && theme.colouring.empty()) {
            row.Fail("hasColouring",
                     "the theme has colouring but books.json lists no drawings for " + theme.key);
        }
        model.themes.push_back(theme);
    }
    // Sorting makes the result independent of the row order in themes.json. No two themes share
    // both level and number, so there are no ties whose order std::sort could leave open.
    // CheckPagePairs finds a book's theme by its position in this list, so the order matters
    // beyond display.
    std::sort(model.themes.begin(), model.themes.end(), [](const ThemeSpec& a, const ThemeSpec& b) {
        return a.level != b.level ? a.level < b.level : a.theme < b.theme;
    });
}

void LoadShapes(ContentModel& model) {
    static const std::set<std::string> types{"Semicircle", "Cone",      "Triangle", "Trapezium", "Diamond",
                                             "Square",     "Rectangle", "Pentagon", "Hexagon",   "Circle",
                                             "Oval",       "Octagon",   "Star"};
    for (const auto& row : LoadTable(model.source / "shapes.json")) {
        ShapeSpec shape;
        shape.type = row.String("type");
        if (!types.count(shape.type))
            row.Fail("type", "unknown shape '" + shape.type + "'");
        shape.prompt = row.String("prompt");
        shape.colour = row.String("colour");
        // The shape keeps just the colour's name, so this check is what ensures that a later
        // lookup in the colours finds it.
        if (!model.colours.count(shape.colour))
            row.Fail("colour", "no colour '" + shape.colour + "' in colours.json");
        shape.size = row.Number("size", 40, 140);
        shape.screens = row.StringList("screens");
        model.shapes.push_back(shape);
    }
}

void LoadWords(ContentModel& model) {
    for (const auto& row : LoadTable(model.source / "words.json")) {
        WordLevelSet set;
        set.name = row.String("set");
        for (const auto& wordRow : row.Rows("words")) {
            const std::string word = wordRow.String("word");
            // The empty word needs its own test because std::all_of is true for an empty range.
            // The lambda takes an unsigned char since std::isupper is undefined for negative
            // values, which the bytes of a UTF-8 letter can be in a plain char.
            if (word.empty() ||
                !std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isupper(c); })) {
                wordRow.Fail("word", "a word is written in capitals A-Z");
            }
            const std::string icon = wordRow.String("icon");
            if (!model.lexicon.count(icon))
                wordRow.Fail("icon", "icon '" + icon + "' is not in pictures.json");
            set.words.push_back(word);
            // This map is shared by all the word sets, so a word that stands in two of them ends
            // with the icon of the row read last.
            model.wordIcons[word] = icon;
        }
        model.spelling.push_back(set);
    }
}

void LoadPrompts(ContentModel& model) {
    const auto document = LoadJsonFile(model.source / "prompts.json");
    const std::string file = (model.source / "prompts.json").string();
    // The order of the tests matters: the document is const, and reading a missing key of a const
    // JSON object is undefined, so contains has to come first. The count is fixed because the
    // position is the number: entry 0 is the word for zero and entry 24 the last.
    if (!document.contains("numbers") || !document["numbers"].is_array() ||
        document["numbers"].size() != 25) {
        throw ContentError(file, 0, "numbers", "expected the 25 spoken numbers 0 to 24");
    }
    for (const auto& number : document["numbers"]) {
        if (!number.is_string())
            throw ContentError(file, 0, "numbers", "expected strings");
        model.numberWords.push_back(number.get<std::string>());
    }
}

}  // namespace

// Tries the cases in order. A symbol tile takes its description in lower case; a single small
// letter gets a prefix, so "a" becomes "small-a" and stays apart from "A" even where file names
// ignore case; a single capital or digit is its own id. Other glyphs, such as "+" or "10", use the
// description, or "tile" without one, so two of them without descriptions in one set are refused
// as duplicates by LoadTileSets.
std::string TileSpec::Id() const {
    if (!symbol.empty()) {
        std::string id = description;
        for (auto& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return id;
    }
    if (glyph.size() == 1 && std::islower(static_cast<unsigned char>(glyph[0])))
        return "small-" + glyph;
    if (glyph.size() == 1 && std::isalnum(static_cast<unsigned char>(glyph[0])))
        return glyph;
    std::string id = description.empty() ? "tile" : description;
    for (auto& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

ContentModel LoadContentModel(const std::filesystem::path& source) {
    ContentModel model;
    model.source = source;
    LoadColours(model);
    LoadTileSets(model);
    LoadLexicon(model);
    LoadThemes(model);
    LoadShapes(model);
    LoadWords(model);
    LoadPrompts(model);
    // The set named "colours" is optional here: without it colourEntries simply stays empty.
    if (auto colours = model.tileSets.find("colours"); colours != model.tileSets.end()) {
        for (const auto& tile : colours->second.tiles) model.colourEntries.push_back(tile.description);
    }
    return model;
}

// The reference points into the model, so it is valid only while the model lives and keeps this
// entry. The error carries row 0 because no single row is to blame for a missing set.
const TileSet& RequireTileSet(const ContentModel& model, const std::string& name) {
    auto found = model.tileSets.find(name);
    if (found == model.tileSets.end()) {
        throw ContentError((model.source / "tile_sets.json").string(), 0, "set",
                           "the content needs a tile set '" + name + "'");
    }
    return found->second;
}

}  // namespace tools
