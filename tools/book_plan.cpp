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
            std::vector<std::string> icons = theme.pictures;
            random.Shuffle(icons);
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
            std::vector<int> numbers{1, 2, 3, 4, 5, 6, 7, 8, 9};
            random.Shuffle(numbers);
            numbers.resize(count);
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
            for (const auto& icon : words) {
                const char letter = static_cast<char>(
                    std::toupper(static_cast<unsigned char>(model.lexicon.at(icon).word[0])));
                if (letters.insert(letter).second)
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
            for (char c = 'A'; static_cast<int>(pageLetters.size()) < count;
                 c = static_cast<char>(c + 7 > 'Z' ? c - 18 : c + 7)) {
                if (!letters.count(c)) {
                    letters.insert(c);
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
