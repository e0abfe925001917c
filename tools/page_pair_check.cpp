/*
 * Tests each ordered pair of different pages in a book: would the open page's check give an answer
 * if the shown page lay there instead? For an open picture page (type 'I') the pictures are
 * correlated with a rendering of the shown page, on worker threads and with a cache; for other
 * pages the sums come from the square readings. CheckPagePairs turns both into counts and fault
 * lines, and CheckPagesOfEachBook reports the counts and fails the build if there is any fault.
 */
#include "tools/page_pair_check.h"

#include "book/template_recognizer_p.h"
#include "tools/book_art.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/page_pairs.h"
#include "tools/table.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <sstream>
#include <thread>

namespace tools {
namespace {

// The key of one page's pictures scored on another page of its book.
std::string ScoreKey(const PagePairInputs& inputs, const ThemeSpec& theme, const BookPage& open,
                     const BookPage& shown) {
    // The hash covers the inputs of a score, not the way it is computed. A change to the scoring
    // itself therefore needs another prefix than "v1", or old scores would still be found. The
    // open page adds only its icons, because its pictures are matched in their stored form and not
    // as laid out on the page.
    std::ostringstream id;
    id << "v1|" << inputs.tileDigest << "|" << theme.name << "|" << theme.key << "|" << shown.index << "|"
       << shown.type << (shown.reversedSquares ? "|reversed" : "");
    for (const auto& picture : shown.pictures)
        id << "|" << picture.icon << "," << picture.tileSet << "," << picture.tile.Id();
    id << "|on";
    for (const auto& picture : open.pictures) id << "|" << picture.icon;
    return "pair|" + HexHash(id.str());
}

// The best correlation of `picture` on `page` over four quarter-turns, and what `shown` prints
// where it matched best (an icon, or "the page").
std::pair<double, std::string> BestMatchOn(const cv::Mat& page, const cv::Mat& picture,
                                           const BookPage& shown) {
    const auto [best, centre] = BestMatch(page, picture);
    // The match centre is in pixels and the page layout in units of kSide, so the centre is
    // divided by this before the two are compared.
    const double perMm = page.cols / PageGeometry::kSide;
    for (const auto& printed : shown.pictures) {
        // The centre must lie strictly inside the printed square. For a picture of side 40 centred
        // at 100, a match at 85 is 15 away and counts, while one at 125 is 25 away and does not.
        if (std::abs(centre.x / perMm - printed.centreX) < printed.side / 2 &&
            std::abs(centre.y / perMm - printed.centreY) < printed.side / 2)
            return {best, printed.icon.empty() ? printed.tile.Id() : printed.icon};
    }
    return {best, "the page"};
}

// Each of open's pictures' best correlation with `shown` as the page check sees it, sharp and
// softened as a camera frame is (the higher of the two), and what it matched there.
nlohmann::json PictureScores(const PagePairInputs& inputs, const ThemeSpec& theme, const BookPage& open,
                             const BookPage& shown) {
    // Rendered once per pair of pages and used for all the pictures of the open page.
    const cv::Mat rendered =
        RenderBookPage(inputs.model, theme, shown, inputs.pictures, PageGeometry::kStraightenedSide);
    cv::Mat soft;
    // The zero size lets OpenCV work out the kernel from the sigma of 0.8.
    cv::GaussianBlur(rendered, soft, cv::Size(0, 0), 0.8);
    const cv::Mat seen[] = {FilterLikePageCheck(rendered), FilterLikePageCheck(soft)};
    nlohmann::json scores = nlohmann::json::array(), like = nlohmann::json::array();
    for (const auto& picture : open.pictures) {
        const cv::Mat& stored = inputs.stored.at(picture.icon);
        const auto sharp = BestMatchOn(seen[0], stored, shown),
                   softened = BestMatchOn(seen[1], stored, shown);
        // Taking the higher score is the strict choice, as a picture must then stay below its
        // threshold in both views. The name of what it matched comes from the same view as the
        // score, and entry k of both lists belongs to picture k of the open page.
        const auto& best = sharp.first >= softened.first ? sharp : softened;
        scores.push_back(best.first);
        like.push_back(best.second);
    }
    return {{"scores", scores}, {"like", like}};
}

bool Expected(const BookPage& open, int answer) {
    return std::any_of(open.questions.begin(), open.questions.end(),
                       [&](const PageQuestion& question) { return question.answer == answer; });
}

}  // namespace

PagePairFigures CheckPagePairs(const PagePairInputs& inputs) {
    struct Pair {
        std::size_t book;
        const BookPage* open;
        const BookPage* shown;
        std::vector<double> scores;     // picture pages open
        std::vector<std::string> like;  // what each picture matched best on the shown page
    };
    std::vector<Pair> pairs;
    // The position of a book also selects its theme and its thresholds, so the three lists must be
    // in the same order. Both orders of two pages are kept, since open and shown play different
    // parts: a book of 3 pages gives 3 * 2 = 6 pairs.
    for (std::size_t t = 0; t < inputs.books.size(); ++t) {
        for (const BookPage& open : inputs.books[t]) {
            for (const BookPage& shown : inputs.books[t]) {
                // Compares addresses, not contents, so two pages that print the same are still
                // paired.
                if (&open != &shown)
                    pairs.push_back({t, &open, &shown, {}});
            }
        }
    }
    // The picture scores: from the cache, or measured on the build's jobs.
    std::vector<std::size_t> missing;
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        Pair& pair = pairs[n];
        if (pair.open->type != 'I')
            continue;
        const std::string key = ScoreKey(inputs, inputs.model.themes[pair.book], *pair.open, *pair.shown);
        std::lock_guard<std::mutex> lock(inputs.cacheLock);
        // An entry that is not an object counts as missing and is measured again.
        if (inputs.cache.contains(key) && inputs.cache[key].is_object()) {
            pair.scores = inputs.cache[key]["scores"].get<std::vector<double>>();
            pair.like = inputs.cache[key]["like"].get<std::vector<std::string>>();
        } else {
            missing.push_back(n);
        }
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, inputs.jobs); ++i) {
        workers.emplace_back([&] {
            // The shared counter hands out each position once, so a Pair is written by one thread
            // only and needs no lock. With 5 missing pairs and 3 workers, positions 0 to 4 are
            // measured and each worker stops at the first number of 5 or more it draws.
            for (std::size_t m; (m = next++) < missing.size();) {
                Pair& pair = pairs[missing[m]];
                const ThemeSpec& theme = inputs.model.themes[pair.book];
                const nlohmann::json scores = PictureScores(inputs, theme, *pair.open, *pair.shown);
                pair.scores = scores["scores"].get<std::vector<double>>();
                pair.like = scores["like"].get<std::vector<std::string>>();
                // The lock is taken after the measuring, so the workers hold each other up only
                // while storing a result.
                std::lock_guard<std::mutex> lock(inputs.cacheLock);
                inputs.cache[ScoreKey(inputs, theme, *pair.open, *pair.shown)] = scores;
            }
        });
    }
    // The loop below reads the scores the workers fill in, and the workers use local variables of
    // this function, so they must all have ended here.
    for (auto& worker : workers) worker.join();

    PagePairFigures figures;
    for (const Pair& pair : pairs) {
        const BookPage& open = *pair.open;
        const BookPage& shown = *pair.shown;
        const int count = static_cast<int>(open.pictures.size());
        std::set<int> sums, unsure;
        if (open.type == 'I') {
            const double threshold = inputs.thresholds[pair.book][static_cast<std::size_t>(open.index)];
            // The same scores are summed twice: with headroom 0 for the sums that can make a
            // fault, and with kPairHeadroom for the pairs that are merely counted as within reach
            // of an answer.
            sums = PictureSums(pair.scores, threshold, 0);
            unsure = PictureSums(pair.scores, threshold, kPairHeadroom);
        } else {
            sums = SquareSums(inputs.readings, open, shown, true);
            unsure = SquareSums(inputs.readings, open, shown, false);
        }
        // Zero misreads count as well, so a pair that already reads as an expected answer is
        // included.
        const bool oneMisread = SquareMisreadsToAnswer(inputs.readings, open, shown).expected <= 1;
        // A pair is mixed when exactly one of its two pages is a picture page. The reference makes
        // the increments below land in the chosen group.
        PagePairFigures::Count& counted = open.type == 'I' && shown.type == 'I'   ? figures.picturePages
                                          : open.type != 'I' && shown.type != 'I' ? figures.squarePages
                                                                                  : figures.mixed;
        ++counted.pairs;
        // Counted before the early exit below, so a pair that gives no answer itself can still
        // show up as within reach of one.
        if (AnyAnswer(unsure, count))
            ++counted.unsure;
        if (oneMisread)
            ++counted.oneMisread;
        if (!AnyAnswer(sums, count))
            continue;
        ++counted.answers;
        // Dereferencing the result relies on AnyAnswer having found an answer above. The set is
        // sorted, so with several answering sums the smallest is reported.
        const int sum = *std::find_if(sums.begin(), sums.end(), [&](int s) { return IsAnswerSum(s, count); });
        // A sum without an answer becomes -1, which Expected then looks for among the page's
        // questions like any other number.
        const int answer = Orvo::OpenCV::AnswerForCount(sum, count).value_or(-1);
        if (Expected(open, answer))
            ++counted.expected;
        std::ostringstream fault;
        fault << DescribePair(inputs.model.themes[pair.book], open, shown)
              << ": the open page's check adds up " << sum << " (answer " << answer
              << (Expected(open, answer) ? ", an expected one" : "") << ")";
        if (open.type == 'I') {
            const double threshold = inputs.thresholds[pair.book][static_cast<std::size_t>(open.index)];
            fault.precision(3);
            fault << "; found against its threshold " << threshold << ":";
            for (std::size_t k = 0; k < pair.scores.size(); ++k) {
                if (pair.scores[k] > threshold)
                    fault << " " << open.pictures[k].icon << " (" << pair.scores[k] << ", like "
                          << pair.like[k] << ")";
            }
            fault << "; mark the pairs alike (pictureLookAlike)";
        } else {
            fault << "; the squares read as: " << DescribeSquareReading(inputs.readings, open, shown);
        }
        // Each pair that gives an answer is a fault, expected or not; an expected answer only adds
        // a note to the text and one to its count.
        figures.faults.push_back(fault.str());
    }
    return figures;
}

void CheckPagesOfEachBook(ContentBuild& build, const PagePairInputs& inputs) {
    const PagePairFigures figures = CheckPagePairs(inputs);
    nlohmann::json index = nlohmann::json::object();
    for (const auto& [name, count] :
         {std::pair{"picturePages", figures.picturePages}, std::pair{"squarePages", figures.squarePages},
          std::pair{"mixed", figures.mixed}}) {
        index[name] = {{"pairs", count.pairs},
                       {"answers", count.answers},
                       {"expectedAnswers", count.expected},
                       {"withinReach", count.unsure},
                       {"expectedOneMisreadAway", count.oneMisread}};
        if (build.log) {
            *build.log << "book page pairs, " << name << ": " << count.answers << " of " << count.pairs
                       << " give an answer (" << count.expected << " an expected one), " << count.unsure
                       << " within reach of one, " << count.oneMisread
                       << " an expected one once one square is misread\n";
        }
    }
    // The counts have been logged by now, before the throw below, so a failing run still shows
    // them unless it is quiet.
    build.index["pagePairs"] = index;
    // The plan keeps every pair apart (PlanBook); a change of the tables or of the square
    // comparison that brings a pair back fails here rather than on a child's table.
    if (!figures.faults.empty()) {
        // The faults are joined into one error so that a single run names each bad pair, not just
        // the first.
        std::string all;
        for (const auto& line : figures.faults) all += "\n  " + line;
        throw ContentError((build.model.source / "books.json").string(), 0, "",
                           std::to_string(figures.faults.size()) +
                               " pairs of pages of one book give an answer with the wrong page open:" + all);
    }
}

}  // namespace tools
