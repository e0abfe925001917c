// Pages of one book against each other: which sums a page's print can give on another page's
// check, and that the planned books keep every such sum off the answer table.

#include "tools/page_pairs.h"
#include "tools/book_plan.h"
#include "tools/page_pair_check.h"
#include "tools/square_reading.h"
#include "tools/tests/roundtrip_support.h"

#include <gtest/gtest.h>

#include <set>

namespace tools {
namespace {

using roundtrip::Model;

TEST(PagePairs, AnswerSumsAreTheAnswerTable) {
    const std::map<int, std::set<int>> answers = {
        {2, {1, 3, 4}}, {3, {4, 6, 8, 9}}, {4, {9, 11, 13, 15, 16}}};
    for (const auto& [pictures, sums] : answers) {
        for (int sum = -1; sum <= 20; ++sum)
            EXPECT_EQ(IsAnswerSum(sum, pictures), sums.count(sum) > 0) << sum << " on " << pictures;
    }
    EXPECT_FALSE(IsAnswerSum(4, 5));
}

TEST(PagePairs, PictureSumsCountUnsurePicturesBothWays) {
    struct Case {
        std::vector<double> scores;
        double margin;
        std::set<int> sums;
    };
    const Case cases[] = {
        {{0.9, 0.2, 0.3}, 0.0, {1}},       // only picture 0 found
        {{0.9, 0.2, 0.3}, 0.06, {1}},      // nothing near the threshold
        {{0.9, 0.58, 0.3}, 0.06, {1, 4}},  // picture 1 may go either way
        {{0.62, 0.58, 0.3}, 0.06, {0, 1, 3, 4}},
        {{0.61, 0.2}, 0.0, {1}},  // just above the threshold
        {{0.6, 0.2}, 0.0, {0}},   // at the threshold: not found
    };
    for (const Case& c : cases) EXPECT_EQ(PictureSums(c.scores, 0.6, c.margin), c.sums);
}

TEST(PagePairs, SharedPicturesStayShortOfAnAnswer) {
    // A page of n pictures answers with n - 1 found (a picture covered): the smaller page allows
    // n - 2 in common, whose worths never add up to an answer on either page.
    EXPECT_EQ(SharedPicturesAllowed(2, 4), 0);
    EXPECT_EQ(SharedPicturesAllowed(3, 3), 1);
    EXPECT_EQ(SharedPicturesAllowed(4, 3), 1);
    EXPECT_EQ(SharedPicturesAllowed(4, 4), 2);
    const std::set<std::pair<std::string, std::string>> alike = {{"lion", "monkey-face"},
                                                                 {"monkey-face", "lion"}};
    EXPECT_EQ(SharedPictures({"lion", "cow-face", "ewe"}, {"monkey-face", "ewe"}, alike), 2);
    EXPECT_EQ(SharedPictures({"lion", "cow-face"}, {"pig-face"}, alike), 0);
}

TEST(PagePairs, ASquareIsReadAsItsOwnGlyphAndAnotherPrintingAsNone) {
    const SquareReadings readings(Model());
    const std::vector<std::string> page = {"3", "7", "5"};
    EXPECT_EQ(readings.Reads("book-numbers", false, "7", "book-numbers", false, page, true),
              std::vector<int>{1});
    EXPECT_EQ(readings.Reads("book-numbers", true, "7", "book-numbers", true, page, true),
              std::vector<int>{1});
    EXPECT_EQ(readings.Reads("book-numbers", true, "7", "book-numbers", false, page, false),
              std::vector<int>{-1});
    // Another kind of page prints its squares in a colour outside the page's band.
    EXPECT_EQ(readings.Reads("book-capitals", false, "A", "book-numbers", false, page, false),
              std::vector<int>{-1});
}

// How many squares must be misread before another page's print answers: the same squares answer
// "all seen" at once and an asked picture as soon as one is missed; squares printed the other way
// round, of another kind of page, or a picture page never answer.
TEST(PagePairs, MisreadsToAnswerCountTheSquaresThatMustBeReadOtherwise) {
    const SquareReadings readings(Model());
    const std::vector<BookPage> planned = PlanBook(Model(), Model().themes.front(), readings);
    const auto find = [&](char type) {
        const auto page =
            std::find_if(planned.begin(), planned.end(), [&](const BookPage& p) { return p.type == type; });
        return page == planned.end() ? BookPage{} : *page;
    };
    const BookPage number = find('N'), letters = find('A'), picture = find('I');
    BookPage reversed = number;
    reversed.reversedSquares = !number.reversedSquares;
    struct Case {
        const BookPage& shown;
        int any, expected;
    };
    const Case cases[] = {{number, 0, 1},
                          {reversed, kNeverAnswers, kNeverAnswers},
                          {letters, kNeverAnswers, kNeverAnswers},
                          {picture, kNeverAnswers, kNeverAnswers}};
    for (const Case& c : cases) {
        const SquareMisreads misreads = SquareMisreadsToAnswer(readings, number, c.shown);
        EXPECT_EQ(misreads.any, c.any) << c.shown.index;
        EXPECT_EQ(misreads.expected, c.expected) << c.shown.index;
    }
}

// Every pair of pages of every planned book: picture pages share no more pictures than allowed,
// and the squares of no square page add up to an answer on another square page's check at the
// nominal reading (the content build refuses a plan with such a pair).
TEST(PagePairs, NoPageOfAPlannedBookAnswersOnAnotherPage) {
    const SquareReadings readings(Model());
    int squarePairs = 0;
    for (const ThemeSpec& theme : Model().themes) {
        const std::vector<BookPage> pages = PlanBook(Model(), theme, readings);
        for (const BookPage& open : pages) {
            for (const BookPage& shown : pages) {
                if (&open == &shown || (open.type == 'I') != (shown.type == 'I'))
                    continue;
                const int count = static_cast<int>(open.pictures.size());
                if (open.type == 'I') {
                    std::vector<std::string> a, b;
                    for (const auto& picture : open.pictures) a.push_back(picture.icon);
                    for (const auto& picture : shown.pictures) b.push_back(picture.icon);
                    EXPECT_LE(SharedPictures(a, b, {}),
                              SharedPicturesAllowed(count, static_cast<int>(shown.pictures.size())))
                        << DescribePair(theme, open, shown);
                    continue;
                }
                ++squarePairs;
                EXPECT_FALSE(AnyAnswer(SquareSums(readings, open, shown, true), count))
                    << DescribePair(theme, open, shown) << ": "
                    << DescribeSquareReading(readings, open, shown);
            }
        }
    }
    EXPECT_GT(squarePairs, 1000);
}

// A book whose two number pages print the same squares: each page's print answers on the other's
// check, and the check names the book, both pages and how the squares were read.
TEST(PagePairs, TheCheckNamesASquarePagePairThatAnswers) {
    const SquareReadings readings(Model());
    const ThemeSpec& theme = Model().themes.front();
    const std::vector<BookPage> planned = PlanBook(Model(), theme, readings);
    const auto number =
        std::find_if(planned.begin(), planned.end(), [](const BookPage& p) { return p.type == 'N'; });
    ASSERT_NE(number, planned.end());
    BookPage twin = *number;
    twin.index = number->index + 1;
    const std::vector<std::vector<BookPage>> books = {{*number, twin}};
    const std::vector<std::vector<double>> thresholds = {{0, 0}};
    const std::map<std::string, cv::Mat> stored;
    nlohmann::json cache = nlohmann::json::object();
    std::mutex lock;
    const PagePairInputs inputs{Model(), books,    thresholds, [](const std::string&) { return cv::Mat(); },
                                stored,  readings, "test",     cache,
                                lock,    1};
    const PagePairFigures figures = CheckPagePairs(inputs);
    EXPECT_EQ(figures.squarePages.pairs, 2);
    EXPECT_EQ(figures.squarePages.answers, 2);
    EXPECT_EQ(figures.squarePages.expected, 0);  // every square found: answer 5, "all seen"
    ASSERT_EQ(figures.faults.size(), 2u);
    const std::string page = "page " + std::to_string(number->index + 1) + " (",
                      next = "page " + std::to_string(number->index + 2) + " (";
    const std::string glyph = number->pictures.front().tile.Id();
    const std::string readAsItself = glyph + " as " + glyph;
    for (const std::string& fault : figures.faults) {
        EXPECT_NE(fault.find(theme.key + " "), std::string::npos) << fault;
        EXPECT_NE(fault.find(page), std::string::npos) << fault;
        EXPECT_NE(fault.find(next), std::string::npos) << fault;
        EXPECT_NE(fault.find(readAsItself), std::string::npos) << fault;
    }
}

}  // namespace
}  // namespace tools
