#pragma once

#include "tools/book_art.h"
#include "tools/book_plan.h"
#include "tools/square_reading.h"

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tools {

// How the pages of each book fare when another page of the same book lies open: every ordered
// pair (open page, page shown), the shown page's print against the open page's check.
struct PagePairFigures {
    struct Count {
        int pairs = 0;
        int answers = 0;     // the print adds up to an answer on the open page
        int expected = 0;    // ... to one of the open page's expected answers
        int unsure = 0;      // an answer is within reach of a camera that scores a little differently
        int oneMisread = 0;  // square pages: an expected answer once a single square is misread
    };
    Count picturePages;  // both pages picture pages
    Count squarePages;   // both pages number or letter pages
    Count mixed;         // one of each
    // One line per pair that adds up to an answer, naming the book, both pages and what the open
    // page's check found on the shown one (the build refuses a plan with any).
    std::vector<std::string> faults;
};

// What the check needs of the content build: the pictures at page-check scale, each picture page's
// threshold (by book and page index; unused for square pages), and the cache of the page checks,
// where the pictures' scores on the other pages are kept.
struct PagePairInputs {
    const ContentModel& model;
    const std::vector<std::vector<BookPage>>& books;
    const std::vector<std::vector<double>>& thresholds;
    const PictureLoader& pictures;
    const std::map<std::string, cv::Mat>& stored;
    const SquareReadings& readings;
    std::string tileDigest;
    nlohmann::json& cache;
    std::mutex& cacheLock;
    int jobs = 1;
};

// On picture pages a picture counts as found above its page's threshold (the page drawn at the
// straightened size, sharp and softened, as the page check sees it); a picture within this much
// of the threshold counts as unsure. On square pages the nominal reading decides and the readings
// of the other crops count as unsure.
constexpr double kPairHeadroom = 0.06;

PagePairFigures CheckPagePairs(const PagePairInputs& inputs);

struct ContentBuild;

// The content build's step: checks every pair, records the figures in the build's index
// ("pagePairs") and log, and throws a ContentError naming every pair of pages that gives an
// answer with the wrong page open.
void CheckPagesOfEachBook(ContentBuild& build, const PagePairInputs& inputs);

}  // namespace tools
