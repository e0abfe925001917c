#include "tools/page_pairs.h"

#include "book/template_recognizer_p.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>

namespace tools {
namespace {

std::string PrintedAs(const PagePicture& picture) {
    return picture.icon.empty() ? picture.tile.Id() : picture.icon;
}

std::string Describe(const BookPage& page) {
    std::ostringstream text;
    text << "page " << page.index + 1 << " (";
    for (std::size_t k = 0; k < page.pictures.size(); ++k)
        text << (k ? " " : "") << PrintedAs(page.pictures[k]);
    text << ")";
    return text.str();
}

// A square read as picture k of the open page adds 2k + 1; one not read adds nothing.
int Worth(int read) {
    return read < 0 ? 0 : 2 * read + 1;
}

// Beyond every sum the squares of a page can make (four read as the fourth picture: 28).
constexpr int kMostSum = 64;

}  // namespace

bool IsAnswerSum(int sum, int pictures) {
    return Orvo::OpenCV::AnswerForCount(sum, pictures).value_or(-1) != -1;
}

bool AnyAnswer(const std::set<int>& sums, int pictures) {
    return std::any_of(sums.begin(), sums.end(), [&](int sum) { return IsAnswerSum(sum, pictures); });
}

std::set<int> SquareSums(const SquareReadings& readings, const BookPage& open, const BookPage& shown,
                         bool nominal) {
    if (open.type == 'I' || shown.type == 'I')
        return {0};  // the tile path finds no squares on a picture page; checked by measurement
    std::vector<std::string> templates;
    for (const auto& picture : open.pictures) templates.push_back(picture.tile.Id());
    const std::string set = open.pictures.front().tileSet;
    // Bit s is set when the squares can add up to s: the plan asks this for thousands of ways of
    // printing a page, so the set is built only at the end.
    std::uint64_t sums = 1;
    for (const auto& printed : shown.pictures) {
        std::vector<int> reads = readings.Reads(printed.tileSet, shown.reversedSquares, printed.tile.Id(),
                                                set, open.reversedSquares, templates, nominal);
        // Beyond the nominal reading any square may go unfound (steep tilt, glare): a page whose
        // four squares all pass for the open page's and add up to "all seen" then answers a
        // question as soon as one of them is missed.
        if (!nominal)
            reads.push_back(-1);
        std::uint64_t next = 0;
        for (const int read : reads) next |= sums << Worth(read);
        sums = next;
    }
    std::set<int> all;
    for (int sum = 0; sum < kMostSum; ++sum) {
        if (sums >> sum & 1)
            all.insert(sum);
    }
    return all;
}

SquareMisreads SquareMisreadsToAnswer(const SquareReadings& readings, const BookPage& open,
                                      const BookPage& shown) {
    if (open.type == 'I' || shown.type == 'I')
        return {};
    std::vector<std::string> templates;
    for (const auto& picture : open.pictures) templates.push_back(picture.tile.Id());
    const std::string set = open.pictures.front().tileSet;
    // The fewest misread squares that give each sum.
    std::array<int, kMostSum> misreads;
    misreads.fill(kNeverAnswers);
    misreads[0] = 0;
    for (const auto& printed : shown.pictures) {
        SquareReadings::Reading reading = readings.Read(
            printed.tileSet, shown.reversedSquares, printed.tile.Id(), set, open.reversedSquares, templates);
        reading.all.push_back(-1);
        std::array<int, kMostSum> next;
        next.fill(kNeverAnswers);
        for (int sum = 0; sum < kMostSum; ++sum) {
            if (misreads[sum] == kNeverAnswers)
                continue;
            const auto reach = [&](int read, int count) {
                const int to = sum + Worth(read);
                if (to < kMostSum)
                    next[to] = std::min(next[to], count);
            };
            reach(reading.nominal, misreads[sum]);
            for (const int read : reading.all) {
                if (read != reading.nominal)
                    reach(read, misreads[sum] + 1);
            }
        }
        misreads = next;
    }
    const int pictures = static_cast<int>(open.pictures.size());
    SquareMisreads fewest;
    for (int sum = 0; sum < kMostSum; ++sum) {
        const int count = misreads[sum];
        if (count == kNeverAnswers)
            continue;
        const int answer = Orvo::OpenCV::AnswerForCount(sum, pictures).value_or(-1);
        if (answer == -1)
            continue;
        fewest.any = std::min(fewest.any, count);
        if (std::any_of(open.questions.begin(), open.questions.end(),
                        [&](const PageQuestion& question) { return question.answer == answer; }))
            fewest.expected = std::min(fewest.expected, count);
    }
    return fewest;
}

std::string DescribeSquareReading(const SquareReadings& readings, const BookPage& open,
                                  const BookPage& shown) {
    std::vector<std::string> templates;
    for (const auto& picture : open.pictures) templates.push_back(picture.tile.Id());
    std::ostringstream text;
    for (std::size_t k = 0; k < shown.pictures.size(); ++k) {
        const PagePicture& printed = shown.pictures[k];
        const int read = readings
                             .Reads(printed.tileSet, shown.reversedSquares, printed.tile.Id(),
                                    open.pictures.front().tileSet, open.reversedSquares, templates, true)
                             .front();
        text << (k ? ", " : "") << printed.tile.Id() << " as "
             << (read < 0 ? std::string("none") : open.pictures[static_cast<std::size_t>(read)].tile.Id());
    }
    return text.str();
}

std::set<int> PictureSums(const std::vector<double>& scores, double threshold, double margin) {
    std::set<int> sums{0};
    for (std::size_t k = 0; k < scores.size(); ++k) {
        const int worth = 2 * static_cast<int>(k) + 1;
        const bool surely = scores[k] > threshold + margin, maybe = scores[k] > threshold - margin;
        std::set<int> next;
        for (const int sum : sums) {
            if (!surely)
                next.insert(sum);
            if (maybe)
                next.insert(sum + worth);
        }
        sums = std::move(next);
    }
    return sums;
}

int SharedPicturesAllowed(int picturesA, int picturesB) {
    return std::min(picturesA, picturesB) - 2;
}

int SharedPictures(const std::vector<std::string>& a, const std::vector<std::string>& b,
                   const std::set<std::pair<std::string, std::string>>& lookAlikes) {
    int shared = 0;
    for (const auto& icon : a) {
        if (std::any_of(b.begin(), b.end(), [&](const std::string& other) {
                return other == icon || lookAlikes.count({icon, other});
            }))
            ++shared;
    }
    return shared;
}

std::string DescribePair(const ThemeSpec& theme, const BookPage& open, const BookPage& shown) {
    return theme.key + " " + Describe(open) + " on the screen, " + Describe(shown) + " under the camera";
}

}  // namespace tools
