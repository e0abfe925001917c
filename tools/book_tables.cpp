/*
 * Turns rows of prompts.json and books.json into lookup maps and sets, checking names against the
 * tile sets, lexicon and themes already in the ContentModel, which must therefore be filled first.
 * The loaders share no state and can run in any order. Each returns a fresh container, and the
 * checks rely on Fail not returning, since the code after them indexes and looks up without
 * testing again.
 */
#include "tools/book_tables.h"

#include "tools/table.h"

#include <algorithm>

namespace tools {

PromptTexts LoadPromptTexts(const ContentModel& model) {
    PromptTexts texts;
    for (const auto& row : LoadTable(model.source / "prompts.json")) {
        // A later row with the same kind replaces the earlier one.
        texts.byKind[row.String("kind")] = {row.String("text"), row.String("spoken")};
    }
    // These four kinds must have a row; other kinds in the table are kept without a check. The
    // error carries 0 because no single row is to blame.
    for (const char* kind : {"Image", "Numbers", "Alphabets", "SmallAlphabets"}) {
        if (!texts.byKind.count(kind)) {
            throw ContentError((model.source / "prompts.json").string(), 0, "kind",
                               std::string("no prompt for pages of kind ") + kind);
        }
    }
    return texts;
}

LookAlikes LoadLookAlikes(const ContentModel& model) {
    LookAlikes pairs;
    for (const auto& row : LoadTable(model.source / "books.json", "lookAlike")) {
        const std::string set = row.String("set");
        const auto glyphs = row.StringList("glyphs");
        if (!model.tileSets.count(set))
            row.Fail("set", "no tile set '" + set + "'");
        // Must come before the inserts below, which read glyphs[0] and glyphs[1].
        if (glyphs.size() != 2)
            row.Fail("glyphs", "a pair of glyphs is two glyphs");
        for (const auto& glyph : glyphs) {
            const auto& tiles = model.tileSets.at(set).tiles;
            if (std::none_of(tiles.begin(), tiles.end(), [&](const TileSpec& t) { return t.glyph == glyph; }))
                row.Fail("glyphs",
                         std::string("the set ").append(set).append(" has no tile '").append(glyph) + "'");
        }
        // Storing b,d as both (b,d) and (d,b) lets a caller test a pair in whichever order it
        // meets the glyphs. A set without rows gets no entry in the map.
        pairs[set].insert({glyphs[0], glyphs[1]});
        pairs[set].insert({glyphs[1], glyphs[0]});
    }
    return pairs;
}

std::set<std::pair<std::string, std::string>> LoadPictureLookAlikes(const ContentModel& model) {
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& row : LoadTable(model.source / "books.json", "pictureLookAlike")) {
        const auto icons = row.StringList("pictures");
        if (icons.size() != 2)
            row.Fail("pictures", "a pair of pictures is two pictures");
        for (const auto& icon : icons) {
            if (!model.lexicon.count(icon))
                row.Fail("pictures", "icon '" + icon + "' is not in pictures.json");
        }
        // Both orders again, but in one flat set, as icons belong to no tile set.
        pairs.insert({icons[0], icons[1]});
        pairs.insert({icons[1], icons[0]});
    }
    return pairs;
}

std::set<std::string> LoadNotOnPicturePages(const ContentModel& model) {
    std::set<std::string> icons;
    for (const auto& row : LoadTable(model.source / "books.json", "notOnPicturePages")) {
        const std::string icon = row.String("picture");
        if (!model.lexicon.count(icon))
            row.Fail("picture", "icon '" + icon + "' is not in pictures.json");
        // A picture listed twice is stored once.
        icons.insert(icon);
    }
    return icons;
}

std::map<std::string, std::set<char>> LoadReversedKinds(const ContentModel& model) {
    std::map<std::string, std::set<char>> kinds;
    for (const auto& row : LoadTable(model.source / "books.json", "reversedSquares")) {
        const std::string key = row.String("book");
        if (std::none_of(model.themes.begin(), model.themes.end(),
                         [&](const ThemeSpec& theme) { return theme.key == key; }))
            row.Fail("book", "no theme '" + key + "'");
        const std::string pages = row.String("pages");
        // The empty test is needed because find_first_not_of returns npos for an empty string too.
        // "NA" passes, while "NX" fails at X.
        if (pages.empty() || pages.find_first_not_of("NAS") != std::string::npos)
            row.Fail("pages", "the kinds of pages are letters N, A and S");
        // Tested before the assignment below, which would otherwise replace the first row's
        // letters.
        if (kinds.count(key))
            row.Fail("book", "the book " + key + " has two rows");
        // Order and repeats vanish in the set: "SNS" gives N and S.
        kinds[key] = std::set<char>(pages.begin(), pages.end());
    }
    return kinds;
}

}  // namespace tools
