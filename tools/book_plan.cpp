#include "tools/book_plan.h"

#include "tools/jobs.h"
#include "tools/table.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tools {
namespace {

// SplitMix64: a tiny generator whose sequence is the same on every platform and library.
class StableRandom {
  public:
    explicit StableRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
    template <typename T>
    void Shuffle(std::vector<T>& items) {
        for (int i = static_cast<int>(items.size()) - 1; i > 0; --i) std::swap(items[i], items[Below(i + 1)]);
    }

  private:
    std::uint64_t m_state;
};

struct PromptTexts {
    std::map<std::string, std::pair<std::string, std::string>> byKind;  // kind -> (text, spoken)
};

PromptTexts LoadPromptTexts(const ContentModel& model) {
    PromptTexts texts;
    for (const auto& row : LoadTable(model.source / "prompts.json")) {
        texts.byKind[row.String("kind")] = {row.String("text"), row.String("spoken")};
    }
    for (const char* kind : {"Image", "Numbers", "Alphabets", "SmallAlphabets"}) {
        if (!texts.byKind.count(kind)) {
            throw ContentError((model.source / "prompts.json").string(), 0, "kind",
                               std::string("no prompt for pages of kind ") + kind);
        }
    }
    return texts;
}

const TileSpec& FindTile(const TileSet& set, const std::string& glyph) {
    for (const auto& tile : set.tiles) {
        if (tile.glyph == glyph)
            return tile;
    }
    throw ContentError("tile_sets.json", 0, set.name, "the set has no tile '" + glyph + "'");
}

// Glyph pairs of a square set that the square comparison tells apart too narrowly for them to be
// printed on one page (books.json, "lookAlike"): the recognizer compares a page's squares only
// with that page's own pictures, so keeping such pairs on different pages removes the confusion.
using LookAlikes = std::map<std::string, std::set<std::pair<std::string, std::string>>>;

LookAlikes LoadLookAlikes(const ContentModel& model) {
    LookAlikes pairs;
    for (const auto& row : LoadTable(model.source / "books.json", "lookAlike")) {
        const std::string set = row.String("set");
        const auto glyphs = row.StringList("glyphs");
        if (!model.tileSets.count(set))
            row.Fail("set", "no tile set '" + set + "'");
        if (glyphs.size() != 2)
            row.Fail("glyphs", "a pair of glyphs is two glyphs");
        for (const auto& glyph : glyphs) {
            const auto& tiles = model.tileSets.at(set).tiles;
            if (std::none_of(tiles.begin(), tiles.end(), [&](const TileSpec& t) { return t.glyph == glyph; }))
                row.Fail("glyphs", "the set " + set + " has no tile '" + glyph + "'");
        }
        pairs[set].insert({glyphs[0], glyphs[1]});
        pairs[set].insert({glyphs[1], glyphs[0]});
    }
    return pairs;
}

// Icon pairs that the page check finds too alike for them to be printed on one page
// (books.json, "pictureLookAlike"): a covered picture would still be found where the other is.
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
        pairs.insert({icons[0], icons[1]});
        pairs.insert({icons[1], icons[0]});
    }
    return pairs;
}

// Pictures that picture pages never print (books.json, "notOnPicturePages"): pale pictures that
// bright light washes out of the straightened page, so that a visible one is no longer found. They
// still serve the letter and number pages.
std::set<std::string> LoadNotOnPicturePages(const ContentModel& model) {
    std::set<std::string> icons;
    for (const auto& row : LoadTable(model.source / "books.json", "notOnPicturePages")) {
        const std::string icon = row.String("picture");
        if (!model.lexicon.count(icon))
            row.Fail("picture", "icon '" + icon + "' is not in pictures.json");
        icons.insert(icon);
    }
    return icons;
}

// The page kinds whose squares each book prints reversed (books.json, "reversedSquares": a book
// and the letters of its kinds, N numbers, A capitals, S small letters): a square printed reversed
// binarises the other way round from a plain one, so it matches no template of a page printed the
// other way whatever its glyph. Each book prints a kind the other way round from the next book
// that has pages of that kind (the content build checks it), so that the books nearest to each
// other differ.
std::map<std::string, std::set<char>> LoadReversedKinds(const ContentModel& model) {
    std::map<std::string, std::set<char>> kinds;
    for (const auto& row : LoadTable(model.source / "books.json", "reversedSquares")) {
        const std::string key = row.String("book");
        if (std::none_of(model.themes.begin(), model.themes.end(),
                         [&](const ThemeSpec& theme) { return theme.key == key; }))
            row.Fail("book", "no theme '" + key + "'");
        const std::string pages = row.String("pages");
        if (pages.empty() || pages.find_first_not_of("NAS") != std::string::npos)
            row.Fail("pages", "the kinds of pages are letters N, A and S");
        if (kinds.count(key))
            row.Fail("book", "the book " + key + " has two rows");
        kinds[key] = std::set<char>(pages.begin(), pages.end());
    }
    return kinds;
}

// Whether `glyph` may join `chosen` on a page of the set.
bool FitsWith(const LookAlikes& pairs, const std::string& set, const std::string& glyph,
              const std::vector<std::string>& chosen) {
    auto it = pairs.find(set);
    if (it == pairs.end())
        return true;
    return std::none_of(chosen.begin(), chosen.end(), [&](const std::string& other) {
        return it->second.count({glyph, other}) > 0;
    });
}

int QuestionCount(int pictures) {
    return pictures == 4 ? 3 : 2;
}

}  // namespace

const char* GameTypeName(char type) {
    switch (type) {
        case 'N':
            return "Numbers";
        case 'A':
            return "Alphabets";
        case 'S':
            return "SmallAlphabets";
        default:
            return "Image";
    }
}

std::string FillPrompt(std::string text, const std::string& word, const std::string& plural, int number,
                       const std::string& letter) {
    auto replace = [&](const std::string& key, const std::string& value) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    };
    replace("{word}", word);
    replace("{plural}", plural);
    replace("{number}", std::to_string(number));
    replace("{letter}", letter);
    return text;
}

std::vector<std::array<double, 2>> PictureCentres(int count) {
    switch (count) {
        case 2:
            return {{{55, 100}}, {{135, 100}}};
        case 3:
            return {{{40, 100}}, {{95, 100}}, {{150, 100}}};
        default:
            return {{{58, 68}}, {{132, 68}}, {{58, 136}}, {{132, 136}}};
    }
}

std::vector<BookPage> PlanBook(const ContentModel& model, const ThemeSpec& theme) {
    const PromptTexts prompts = LoadPromptTexts(model);
    const LookAlikes lookAlikes = LoadLookAlikes(model);
    const auto pictureLookAlikes = LoadPictureLookAlikes(model);
    const auto notOnPicturePages = LoadNotOnPicturePages(model);
    const auto reversedKinds = LoadReversedKinds(model);
    const auto reversed = reversedKinds.find(theme.key);
    std::vector<BookPage> pages;
    // Words of the theme that start with a letter, for the letter pages.
    std::vector<std::string> letterWords;
    for (const auto& icon : theme.pictures) {
        const auto& word = model.lexicon.at(icon).word;
        if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])))
            letterWords.push_back(icon);
    }
    for (int index = 0; index < theme.activityCount; ++index) {
        StableRandom random(StableHash(theme.key + "/" + std::to_string(index)));
        BookPage page;
        page.index = index;
        page.type = theme.pattern[index % theme.pattern.size()];
        page.reversedSquares = reversed != reversedKinds.end() && reversed->second.count(page.type) > 0;
        const int count = 2 + (index + theme.theme) % 3;
        const auto centres = PictureCentres(count);
        const int questions = QuestionCount(count);
        // The questions ask for distinct pictures, in a shuffled order.
        std::vector<int> order(count);
        for (int i = 0; i < count; ++i) order[i] = i;
        random.Shuffle(order);
        order.resize(questions);

        if (page.type == 'I') {
            page.tileLayout = 0;
            std::vector<std::string> shuffled = theme.pictures, icons;
            random.Shuffle(shuffled);
            for (const auto& icon : shuffled) {
                if (notOnPicturePages.count(icon))
                    continue;
                if (std::none_of(icons.begin(), icons.end(), [&](const std::string& other) {
                        return pictureLookAlikes.count({icon, other});
                    }))
                    icons.push_back(icon);
            }
            if (static_cast<int>(icons.size()) < count) {
                throw ContentError((model.source / "books.json").string(), theme.planRow, "pictureLookAlike",
                                   theme.key + ": too many look-alike pictures to fill a page");
            }
            const auto& [text, spoken] = prompts.byKind.at("Image");
            for (int i = 0; i < count; ++i) {
                PagePicture picture;
                picture.icon = icons[i];
                picture.centreX = centres[i][0];
                picture.centreY = centres[i][1];
                picture.side = PageGeometry::kPictureSide;
                page.pictures.push_back(picture);
            }
            for (int k : order) {
                const auto& entry = model.lexicon.at(page.pictures[k].icon);
                page.questions.push_back({FillPrompt(text, entry.word, entry.plural, 0, ""),
                                          FillPrompt(spoken, entry.word, entry.plural, 0, ""), entry.icon, 0,
                                          k});
            }
        } else if (page.type == 'N') {
            page.tileLayout = 1;
            const TileSet& set = RequireTileSet(model, "book-numbers");
            std::vector<int> shuffled{1, 2, 3, 4, 5, 6, 7, 8, 9};
            random.Shuffle(shuffled);
            std::vector<int> numbers;
            std::vector<std::string> glyphs;
            for (int n : shuffled) {
                if (static_cast<int>(numbers.size()) < count &&
                    FitsWith(lookAlikes, set.name, std::to_string(n), glyphs)) {
                    numbers.push_back(n);
                    glyphs.push_back(std::to_string(n));
                }
            }
            if (static_cast<int>(numbers.size()) < count) {
                throw ContentError((model.source / "books.json").string(), theme.planRow, "lookAlike",
                                   theme.key + ": too many look-alike numbers to fill a page");
            }
            const auto& [text, spoken] = prompts.byKind.at("Numbers");
            const std::string icon = theme.pictures[random.Below(static_cast<int>(theme.pictures.size()))];
            const auto& entry = model.lexicon.at(icon);
            for (int i = 0; i < count; ++i) {
                PagePicture picture;
                picture.tileSet = set.name;
                picture.tile = FindTile(set, std::to_string(numbers[i]));
                picture.centreX = centres[i][0];
                picture.centreY = centres[i][1];
                picture.side = PageGeometry::kSquareSide;
                page.pictures.push_back(picture);
            }
            for (int k : order) {
                const int n = numbers[k];
                const std::string& noun = n == 1 ? entry.word : entry.plural;
                page.questions.push_back({FillPrompt(text, entry.word, noun, n, ""),
                                          FillPrompt(spoken, entry.word, noun, n, ""), icon, n, k});
            }
        } else {
            const bool small = page.type == 'S';
            page.tileLayout = small ? 3 : 2;
            const TileSet& set = RequireTileSet(model, small ? "book-small" : "book-capitals");
            const auto& [text, spoken] = prompts.byKind.at(small ? "SmallAlphabets" : "Alphabets");
            // Asked words with distinct first letters, then other letters to fill the page.
            std::vector<std::string> words = letterWords;
            random.Shuffle(words);
            std::vector<std::string> asked;
            std::set<char> letters;
            // The glyphs chosen so far, as the set prints them.
            std::vector<std::string> glyphs;
            auto glyphOf = [small](char letter) {
                return std::string(
                    1, small ? static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) : letter);
            };
            for (const auto& icon : words) {
                const char letter = static_cast<char>(
                    std::toupper(static_cast<unsigned char>(model.lexicon.at(icon).word[0])));
                if (letters.count(letter) || !FitsWith(lookAlikes, set.name, glyphOf(letter), glyphs))
                    continue;
                letters.insert(letter);
                glyphs.push_back(glyphOf(letter));
                asked.push_back(icon);
                if (static_cast<int>(asked.size()) == questions)
                    break;
            }
            if (static_cast<int>(asked.size()) < questions) {
                throw ContentError((model.source / "books.json").string(), theme.planRow, "pictures",
                                   theme.key + ": letter pages need words with " + std::to_string(questions) +
                                       " different first letters");
            }
            std::vector<char> pageLetters(letters.begin(), letters.end());
            int tries = 0;
            for (char c = 'A'; static_cast<int>(pageLetters.size()) < count;
                 c = static_cast<char>(c + 7 > 'Z' ? c - 18 : c + 7)) {
                if (++tries > 100) {
                    throw ContentError((model.source / "books.json").string(), theme.planRow, "lookAlike",
                                       theme.key + ": too many look-alike letters to fill a page");
                }
                if (!letters.count(c) && FitsWith(lookAlikes, set.name, glyphOf(c), glyphs)) {
                    letters.insert(c);
                    glyphs.push_back(glyphOf(c));
                    pageLetters.push_back(c);
                }
            }
            // Positions are shuffled so the asked letters are not always first.
            random.Shuffle(pageLetters);
            for (int i = 0; i < count; ++i) {
                PagePicture picture;
                picture.tileSet = set.name;
                const char c =
                    small ? static_cast<char>(std::tolower(static_cast<unsigned char>(pageLetters[i])))
                          : pageLetters[i];
                picture.tile = FindTile(set, std::string(1, c));
                picture.centreX = centres[i][0];
                picture.centreY = centres[i][1];
                picture.side = PageGeometry::kSquareSide;
                page.pictures.push_back(picture);
            }
            for (const auto& icon : asked) {
                const auto& entry = model.lexicon.at(icon);
                const char letter =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(entry.word[0])));
                const int at = static_cast<int>(std::find(pageLetters.begin(), pageLetters.end(), letter) -
                                                pageLetters.begin());
                const std::string shown =
                    small ? std::string(1, static_cast<char>(std::tolower(letter))) : std::string(1, letter);
                page.questions.push_back({FillPrompt(text, entry.word, entry.plural, 0, shown),
                                          FillPrompt(spoken, entry.word, entry.plural, 0, shown), icon, 0,
                                          at});
            }
        }
        pages.push_back(page);
    }
    return pages;
}

}  // namespace tools
