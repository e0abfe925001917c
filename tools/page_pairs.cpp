#include "tools/page_pairs.h"

#include "book/template_recognizer_p.h"

#include <algorithm>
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
    std::set<int> sums{0};
    for (const auto& printed : shown.pictures) {
        std::vector<int> reads = readings.Reads(printed.tileSet, shown.reversedSquares, printed.tile.Id(),
                                                set, open.reversedSquares, templates, nominal);
        // Beyond the nominal reading any square may go unfound (steep tilt, glare): a page whose
        // four squares all pass for the open page's and add up to "all seen" then answers a
        // question as soon as one of them is missed.
        if (!nominal && std::find(reads.begin(), reads.end(), -1) == reads.end())
            reads.push_back(-1);
        std::set<int> next;
        for (const int sum : sums) {
            for (const int read : reads) next.insert(sum + (read < 0 ? 0 : 2 * read + 1));
        }
        sums = std::move(next);
    }
    return sums;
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
