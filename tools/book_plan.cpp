#include "tools/book_plan.h"

#include "tools/book_tables.h"
#include "tools/jobs.h"
#include "tools/page_pairs.h"
#include "tools/square_reading.h"
#include "tools/table.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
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

const TileSpec& FindTile(const TileSet& set, const std::string& glyph) {
    for (const auto& tile : set.tiles) {
        if (tile.glyph == glyph)
            return tile;
    }
    throw ContentError("tile_sets.json", 0, set.name, "the set has no tile '" + glyph + "'");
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

void PlaceSquare(const TileSet& set, const std::string& glyph, const std::array<double, 2>& centre,
                 BookPage& page) {
    PagePicture picture;
    picture.tileSet = set.name;
    picture.tile = FindTile(set, glyph);
    picture.centreX = centre[0];
    picture.centreY = centre[1];
    picture.side = PageGeometry::kSquareSide;
    page.pictures.push_back(picture);
}

// A number page: `count` numbers of 1-9 in a shuffled order, no two that look alike; the questions
// ask how many of one of the theme's pictures the question picture shows.
void PlanNumberSquares(const ContentModel& model, const ThemeSpec& theme, const PromptTexts& prompts,
                       const LookAlikes& lookAlikes, StableRandom& random, int count,
                       const std::vector<int>& order, BookPage& page) {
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
    const auto centres = PictureCentres(count);
    for (int i = 0; i < count; ++i) PlaceSquare(set, std::to_string(numbers[i]), centres[i], page);
    for (int k : order) {
        const int n = numbers[k];
        const std::string& noun = n == 1 ? entry.word : entry.plural;
        page.questions.push_back({FillPrompt(text, entry.word, noun, n, ""),
                                  FillPrompt(spoken, entry.word, noun, n, ""), icon, n, k});
    }
}

// A letter page: the first letters of `questions` of the theme's words (distinct letters), other
// letters to fill the page (stepping through the alphabet from `attempt`'s letter), in shuffled
// positions; no two that look alike.
void PlanLetterSquares(const ContentModel& model, const ThemeSpec& theme, const PromptTexts& prompts,
                       const LookAlikes& lookAlikes, const std::vector<std::string>& letterWords,
                       StableRandom& random, int count, int questions, int attempt, BookPage& page) {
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
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(model.lexicon.at(icon).word[0])));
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
    const char first = attempt == 0 ? 'A' : static_cast<char>('A' + random.Below(26));
    for (char c = first; static_cast<int>(pageLetters.size()) < count;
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
    const auto centres = PictureCentres(count);
    for (int i = 0; i < count; ++i) PlaceSquare(set, glyphOf(pageLetters[i]), centres[i], page);
    for (const auto& icon : asked) {
        const auto& entry = model.lexicon.at(icon);
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry.word[0])));
        const int at =
            static_cast<int>(std::find(pageLetters.begin(), pageLetters.end(), letter) - pageLetters.begin());
        const std::string shown = glyphOf(letter);
        page.questions.push_back({FillPrompt(text, entry.word, entry.plural, 0, shown),
                                  FillPrompt(spoken, entry.word, entry.plural, 0, shown), icon, 0, at});
    }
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

std::vector<std::string> PicturePool(const ContentModel& model, const ThemeSpec& theme, std::size_t size) {
    const auto notOnPicturePages = LoadNotOnPicturePages(model);
    std::vector<std::string> pool;
    for (const auto& icon : theme.pictures) {
        if (!notOnPicturePages.count(icon) && std::find(pool.begin(), pool.end(), icon) == pool.end())
            pool.push_back(icon);
    }
    if (pool.size() >= size)
        return pool;
    // The rest of the lexicon, nearest in row order to one of the theme's pictures first.
    std::vector<std::pair<int, int>> others;  // (distance, row)
    std::map<int, std::string> byRow;
    for (const auto& [icon, entry] : model.lexicon) {
        if (notOnPicturePages.count(icon) || std::find(pool.begin(), pool.end(), icon) != pool.end())
            continue;
        int distance = 1 << 30;
        for (const auto& own : pool)
            distance = std::min(distance, std::abs(model.lexicon.at(own).row - entry.row));
        others.emplace_back(distance, entry.row);
        byRow[entry.row] = icon;
    }
    std::sort(others.begin(), others.end());
    for (const auto& [distance, row] : others) {
        if (pool.size() >= size)
            break;
        pool.push_back(byRow.at(row));
    }
    return pool;
}

namespace {

// The pictures of each picture page (by page index; empty for the other pages), from `pool`: each
// page takes the pictures the book has used least so far, in an order shuffled per page, and no
// two pages print more pictures in common than SharedPicturesAllowed. None when the pool is too
// small for that.
std::optional<std::vector<std::vector<std::string>>> AssignPictures(
    const ThemeSpec& theme, const std::vector<int>& counts, const std::vector<std::string>& pool,
    const std::set<std::pair<std::string, std::string>>& lookAlikes) {
    std::vector<std::vector<std::string>> pages(counts.size());
    std::map<std::string, int> used;
    for (std::size_t index = 0; index < counts.size(); ++index) {
        const int count = counts[index];
        if (count == 0)
            continue;
        StableRandom random(StableHash(theme.key + "/" + std::to_string(index) + "/pictures"));
        std::vector<std::string> candidates = pool;
        random.Shuffle(candidates);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](const std::string& a, const std::string& b) { return used[a] < used[b]; });
        std::vector<std::string>& chosen = pages[index];
        for (const auto& icon : candidates) {
            if (static_cast<int>(chosen.size()) == count)
                break;
            if (std::any_of(chosen.begin(), chosen.end(), [&](const std::string& other) {
                    return lookAlikes.count({icon, other}) > 0;
                }))
                continue;
            chosen.push_back(icon);
            bool fits = true;
            for (std::size_t earlier = 0; earlier < index && fits; ++earlier) {
                // Counted from either page: each of its pictures that the other prints, or prints a
                // look-alike of, is found with that page open.
                if (!pages[earlier].empty() &&
                    std::max(SharedPictures(chosen, pages[earlier], lookAlikes),
                             SharedPictures(pages[earlier], chosen, lookAlikes)) >
                        SharedPicturesAllowed(count, static_cast<int>(pages[earlier].size())))
                    fits = false;
            }
            if (!fits)
                chosen.pop_back();
        }
        if (static_cast<int>(chosen.size()) < count)
            return std::nullopt;
        for (const auto& icon : chosen) ++used[icon];
    }
    return pages;
}

// How many earlier square pages a square page's print and theirs add up to an answer with on
// each other's check (every reading, or with `nominal` the nominal one).
int SquareConflicts(const SquareReadings& readings, const BookPage& page,
                    const std::vector<BookPage>& earlier, bool nominal) {
    int conflicts = 0;
    for (const BookPage& other : earlier) {
        if (other.type == 'I')
            continue;
        if (AnyAnswer(SquareSums(readings, page, other, nominal), static_cast<int>(page.pictures.size())) ||
            AnyAnswer(SquareSums(readings, other, page, nominal), static_cast<int>(other.pictures.size())))
            ++conflicts;
    }
    return conflicts;
}

// How likely a square page's print and the book's earlier square pages' are to answer on each
// other's check on a camera, from how many squares must be misread for it (SquareMisreadsToAnswer):
// an expected answer one misread away weighs most, any answer one misread away less, an expected
// answer two misreads away least. 0 when none is that near.
int MisreadPenalty(const SquareReadings& readings, const BookPage& page,
                   const std::vector<BookPage>& earlier) {
    int penalty = 0;
    const auto weigh = [&](const BookPage& open, const BookPage& shown) {
        const SquareMisreads misreads = SquareMisreadsToAnswer(readings, open, shown);
        if (misreads.expected <= 1)
            penalty += 100;
        else if (misreads.any <= 1)
            penalty += 10;
        else if (misreads.expected <= 2)
            penalty += 1;
    };
    for (const BookPage& other : earlier) {
        if (other.type == 'I')
            continue;
        weigh(page, other);
        weigh(other, page);
    }
    return penalty;
}

// How many ways of printing a square page are tried, at most, for one that stays apart from the
// book's other square pages.
constexpr int kSquareAttempts = 2000;
// How many ways apart at the nominal reading are looked at for one apart at every reading.
constexpr int kApartCandidates = 200;
// How many times a book whose square pages are not all apart is planned again.
constexpr int kBookRestarts = 12;
// How many times every square page of a planned book is planned again against all the others.
constexpr int kRepairRounds = 1;

}  // namespace

std::vector<BookPage> PlanBook(const ContentModel& model, const ThemeSpec& theme) {
    const SquareReadings readings(model);
    return PlanBook(model, theme, readings);
}

std::vector<std::vector<BookPage>> PlanBooks(const ContentModel& model) {
    const SquareReadings readings(model);
    std::vector<std::vector<BookPage>> books;
    for (const auto& theme : model.themes) books.push_back(PlanBook(model, theme, readings));
    return books;
}

std::vector<BookPage> PlanBook(const ContentModel& model, const ThemeSpec& theme,
                               const SquareReadings& readings) {
    const PromptTexts prompts = LoadPromptTexts(model);
    const LookAlikes lookAlikes = LoadLookAlikes(model);
    const auto pictureLookAlikes = LoadPictureLookAlikes(model);
    const auto reversedKinds = LoadReversedKinds(model);
    const auto reversed = reversedKinds.find(theme.key);
    // Words of the theme that start with a letter, for the letter pages.
    std::vector<std::string> letterWords;
    for (const auto& icon : theme.pictures) {
        const auto& word = model.lexicon.at(icon).word;
        if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0])))
            letterWords.push_back(icon);
    }
    // Picture pages print 2, 3 or 4 pictures in turn. Number and letter pages always print 4
    // squares: the tile path answers from the sum of the worths (1, 3, 5, 7) of the squares it reads,
    // and on a page of 4 only three or four squares read can add up to an answer (9, 11, 13, 15 or
    // 16), so the squares of another page are kept from answering unless nearly all of them pass
    // for the open page's. On a page of 2 a single stray square read is an answer (1 or 3), and on a
    // page of 3 any two (4, 6 or 8): with a dozen pages of a kind in a book, no choice of squares
    // kept every such pair apart.
    auto pictureCount = [&](int index) {
        return theme.pattern[index % theme.pattern.size()] == 'I' ? 2 + (index + theme.theme) % 3 : 4;
    };
    // The picture pages' pictures, from the shortest pool that keeps them apart.
    std::vector<int> counts(static_cast<std::size_t>(theme.activityCount), 0);
    for (int index = 0; index < theme.activityCount; ++index) {
        if (theme.pattern[index % theme.pattern.size()] == 'I')
            counts[static_cast<std::size_t>(index)] = pictureCount(index);
    }
    std::optional<std::vector<std::vector<std::string>>> pagePictures;
    for (std::size_t size = theme.pictures.size();; ++size) {
        const auto pool = PicturePool(model, theme, size);
        pagePictures = AssignPictures(theme, counts, pool, pictureLookAlikes);
        if (pagePictures)
            break;
        if (pool.size() < size) {
            throw ContentError(
                (model.source / "books.json").string(), theme.planRow, "pictures",
                theme.key + ": the lexicon has too few pictures to keep the picture pages apart");
        }
    }
    // A page's questions ask for distinct pictures, in a shuffled order.
    auto blankPage = [&](int index, StableRandom& random, std::vector<int>& order) {
        BookPage page;
        page.index = index;
        page.type = theme.pattern[index % theme.pattern.size()];
        page.reversedSquares = reversed != reversedKinds.end() && reversed->second.count(page.type) > 0;
        const int count = pictureCount(index);
        order.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) order[i] = i;
        random.Shuffle(order);
        order.resize(static_cast<std::size_t>(QuestionCount(count)));
        return page;
    };
    // Ways of printing a square page, tried in turn, for one whose squares and those of the square
    // pages among `others` add up to no answer on each other's check at the nominal reading, and
    // preferably at every reading (SquareReadings::Reads), or else far from answering
    // (MisreadPenalty). With none apart, the one with the fewest pages it answers with.
    struct Planned {
        BookPage page;
        int conflicts = 0, penalty = 0;
    };
    auto planSquarePage = [&](const BookPage& page, StableRandom& random, const std::vector<int>& order,
                              const std::vector<BookPage>& others) {
        const int count = pictureCount(page.index);
        std::optional<Planned> fewest, apart;
        int apartSeen = 0;
        for (int attempt = 0; attempt < kSquareAttempts && apartSeen < kApartCandidates; ++attempt) {
            BookPage tried = page;
            if (page.type == 'N')
                PlanNumberSquares(model, theme, prompts, lookAlikes, random, count, order, tried);
            else
                PlanLetterSquares(model, theme, prompts, lookAlikes, letterWords, random, count,
                                  QuestionCount(count), attempt, tried);
            const int conflicts = SquareConflicts(readings, tried, others, true);
            if (!fewest || conflicts < fewest->conflicts)
                fewest = Planned{tried, conflicts, 0};
            if (conflicts > 0)
                continue;
            ++apartSeen;
            if (SquareConflicts(readings, tried, others, false) == 0)
                return Planned{tried, 0, 0};
            const int penalty = MisreadPenalty(readings, tried, others);
            if (!apart || penalty < apart->penalty)
                apart = Planned{tried, 0, penalty};
        }
        return apart ? *apart : *fewest;
    };
    // The square pages are planned page by page, each against the ones before it; when a page
    // finds no way apart from them, the book is planned again with other draws, and the book with
    // the fewest such pairs kept.
    auto planPages = [&](int salt, int& conflicts) {
        std::vector<BookPage> pages;
        conflicts = 0;
        for (int index = 0; index < theme.activityCount; ++index) {
            const bool pictures = theme.pattern[index % theme.pattern.size()] == 'I';
            const std::string salted = salt == 0 || pictures ? "" : "/" + std::to_string(salt);
            StableRandom random(StableHash(theme.key + "/" + std::to_string(index) + salted));
            std::vector<int> order;
            BookPage page = blankPage(index, random, order);
            if (!pictures) {
                const Planned planned = planSquarePage(page, random, order, pages);
                conflicts += planned.conflicts;
                pages.push_back(planned.page);
                continue;
            }
            const int count = pictureCount(index);
            const auto centres = PictureCentres(count);
            page.tileLayout = 0;
            const auto& icons = (*pagePictures)[static_cast<std::size_t>(index)];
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
            pages.push_back(page);
        }
        return pages;
    };
    int fewestConflicts = 0;
    std::vector<BookPage> pages = planPages(0, fewestConflicts);
    for (int salt = 1; salt <= kBookRestarts && fewestConflicts > 0; ++salt) {
        int conflicts = 0;
        std::vector<BookPage> tried = planPages(salt, conflicts);
        if (conflicts < fewestConflicts) {
            pages = std::move(tried);
            fewestConflicts = conflicts;
        }
    }
    // The first square pages were planned against few others: each square page is planned again
    // against all the others, and kept where that brings it further from answering with them.
    for (int round = 0; round < kRepairRounds; ++round) {
        bool changed = false;
        for (BookPage& page : pages) {
            if (page.type == 'I')
                continue;
            std::vector<BookPage> others;
            for (const BookPage& other : pages) {
                if (&other != &page)
                    others.push_back(other);
            }
            const Planned now{page, SquareConflicts(readings, page, others, true),
                              MisreadPenalty(readings, page, others)};
            if (now.conflicts == 0 && now.penalty == 0)
                continue;
            StableRandom random(
                StableHash(theme.key + "/" + std::to_string(page.index) + "/again/" + std::to_string(round)));
            std::vector<int> order;
            const BookPage blank = blankPage(page.index, random, order);
            const Planned again = planSquarePage(blank, random, order, others);
            if (std::pair(again.conflicts, again.penalty) < std::pair(now.conflicts, now.penalty)) {
                page = again.page;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    return pages;
}

}  // namespace tools
