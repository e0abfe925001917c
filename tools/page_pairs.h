#pragma once

#include "tools/book_plan.h"
#include "tools/square_reading.h"

#include <set>
#include <string>
#include <vector>

namespace tools {

// A child may lie the book open at another page than the one the screen asks for (the page before,
// the page after). The recognizer does not tell pages apart: it looks for the open page's pictures
// on whatever page lies there, and adds up the worths (2k + 1) of those it finds. These helpers say
// which sums the print of one page of a book can give on another page's check, so that the plan
// can keep every such sum off the answer table and the build can refuse a plan that does not.

// Whether `sum` is an answer (a covered picture or 5, every picture seen) on a page of `pictures`
// pictures; -1 is no answer.
bool IsAnswerSum(int sum, int pictures);

// The sums that the squares printed on `shown` can add up to on the tile path of the number or
// letter page `open`: each square read as one of open's pictures or as none (see
// SquareReadings::Reads). With `nominal`, only the reading at the nominal crop; otherwise every
// reading of some crop, and any square may also be missed.
std::set<int> SquareSums(const SquareReadings& readings, const BookPage& open, const BookPage& shown,
                         bool nominal);

// How far the print of `shown` is from answering on the check of the square page `open`: the
// fewest squares that must be read otherwise than at the nominal crop (as another of open's
// pictures that some crop gives, or not at all) for the sum to be any answer, and to be one of
// open's questions' answers; kNeverAnswers when no reading gets there. The plan keeps these high
// where it cannot keep every reading apart: each further square that has to be misread makes
// such a frame far rarer.
constexpr int kNeverAnswers = 1000;
struct SquareMisreads {
    int any = kNeverAnswers, expected = kNeverAnswers;
};
SquareMisreads SquareMisreadsToAnswer(const SquareReadings& readings, const BookPage& open,
                                      const BookPage& shown);

// How the squares printed on `shown` are read on the check of the square page `open` at the
// nominal reading, for the build's error messages: "7 as 1, 3 as 8, 5 as none".
std::string DescribeSquareReading(const SquareReadings& readings, const BookPage& open,
                                  const BookPage& shown);

// The sums the page check of a picture page can give on another page, from each of its pictures'
// best correlation on that page (`scores`, in answer-position order) and its threshold: a picture
// scoring above threshold + margin is found, one below threshold - margin is not, and one in
// between may go either way.
std::set<int> PictureSums(const std::vector<double>& scores, double threshold, double margin);

// Whether any of `sums` is an answer on a page of `pictures` pictures.
bool AnyAnswer(const std::set<int>& sums, int pictures);

// How many pictures two picture pages may print in common (a picture and its look-alike counted as
// one): as many as leave the sum of the shared pictures' worths short of an answer on both pages.
// A two-picture page answers with one picture found, a three-picture page with two, a four-picture
// page with three, so the smaller page allows 0, 1 or 2.
int SharedPicturesAllowed(int picturesA, int picturesB);

// Pictures of `a` that `b` prints, or prints a look-alike of (`lookAlikes` holds both orders).
int SharedPictures(const std::vector<std::string>& a, const std::vector<std::string>& b,
                   const std::set<std::pair<std::string, std::string>>& lookAlikes);

// "L1T1 page 3 (a b c) on the screen, page 5 (d e f) under the camera": the pages of one book, numbered from
// 1, with what they print, for the build's error messages.
std::string DescribePair(const ThemeSpec& theme, const BookPage& open, const BookPage& shown);

}  // namespace tools
