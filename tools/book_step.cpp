#include "tools/book_art.h"
#include "tools/canvas.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/page_pair_check.h"
#include "tools/square_reading.h"
#include "tools/table.h"
#include "tools/tile_art.h"
#include "tools/tile_score.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace tools {
namespace {

constexpr int kScreenPageSide = 512;
// The lowest threshold a picture page gets (the page check's own default is 0.42): on the
// virtual table a covered picture scored up to 0.18 more in a camera frame than on the drawn page
// (0.47 on a page whose drawn covered score was 0.29), so every page keeps that much above its
// covered pictures, and more where a covered picture still correlates well somewhere on the page.
constexpr double kDefaultThreshold = 0.55;
constexpr double kCoveredHeadroom = 0.14;
// A visible picture must score at least this much above the threshold on the clean page, since
// a camera page loses some of it to blur and light.
constexpr double kVisibleHeadroom = 0.15;
// On a two-picture page one picture found alone is a valid answer, so a picture of another page
// (of another book, or of the same book opened at the wrong page) that passes for one of the
// page's answers for it. Such a page's threshold rises to kForeignHeadroom above the best score of
// any picture printed on another picture page against its own pictures (see ForeignScores; in the camera
// frames of the round trip looked at, such pictures scored within 0.02 of their score on paper), as far as
// kTwoPictureCeiling and as far as kTwoPictureVisibleHeadroom below its weakest visible picture allow: a
// visible picture missed on a two-picture page with none covered is a wrong answer too, and camera frames
// scored visible pictures up to 0.18 below the drawn page.
constexpr double kForeignHeadroom = 0.06;
constexpr double kTwoPictureCeiling = 0.70;
constexpr double kTwoPictureVisibleHeadroom = 0.20;
// Paper round a picture printed alone (pixels of the straightened page): placements of another
// picture that overlap it by less than two thirds of a side score far below those over it.
constexpr int kPaperAround = 20;
// The acceptance limit of the square comparison on the book screens (thresholdT).
constexpr double kSquareThreshold = kSquareLimit;

struct PageCheck {
    double threshold = kDefaultThreshold;
    double minVisible = 1;
    double maxCovered = -1;
    // Where the covered picture that scored maxCovered matched best: "icon (like other-icon)".
    std::string closest;
    // Two-picture pages: the best score of a picture of another book's picture pages against one
    // of the page's pictures, and the pair: "icon (like other-icon of book)".
    double maxForeign = -1;
    std::string closestForeign;
};

// What lies at `at` (pixels of a page straightened to `side`): the icon of the picture there, or
// "the page".
std::string WhatIsAt(const BookPage& page, cv::Point2d at, int side) {
    const double perMm = side / PageGeometry::kSide;
    for (const auto& picture : page.pictures) {
        if (std::abs(at.x / perMm - picture.centreX) < picture.side / 2 &&
            std::abs(at.y / perMm - picture.centreY) < picture.side / 2)
            return picture.icon;
    }
    return "the page";
}

std::string Two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string PagePicturePath(const std::string& icon) {
    return "pictures/page/" + icon + ".png";
}

std::string QuestionPicturePath(const std::string& key, int page, int question) {
    return "books/" + key + "/q" + Two(page + 1) + "-" + std::to_string(question + 1) + ".png";
}

// A picture with `count` copies of an icon in a grid, for "how many" questions.
cv::Mat CountPicture(const cv::Mat& icon, int count) {
    const int columns = count <= 4 ? count : (count <= 6 ? 3 : (count <= 9 ? 3 : 4));
    const int rows = (count + columns - 1) / columns;
    return RenderToMat(256, 256,
                       [&](cairo_t* cr) {
                           const double cell = 256.0 / std::max(columns, rows);
                           const double top = (256 - rows * cell) / 2;
                           for (int i = 0; i < count; ++i) {
                               const int row = i / columns, column = i % columns;
                               const int inRow = std::min(columns, count - row * columns);
                               const double left = (256 - inRow * cell) / 2;
                               PaintMat(cr, icon, left + column * cell + cell * 0.06,
                                        top + row * cell + cell * 0.06, cell * 0.88, cell * 0.88);
                           }
                       },
                       {255, 255, 255, 0});
}

// Everything a page's pictures are drawn from, as one string; `tileDigest` stands for the tile
// pictures and the pictures of the picture set.
std::string PageDescription(const ThemeSpec& theme, const BookPage& page, const std::string& tileDigest) {
    std::ostringstream id;
    id << "v6|" << tileDigest << "|" << theme.name << "|" << theme.key << "|" << page.index << "|"
       << page.type << (page.reversedSquares ? "|reversed" : "");
    for (const auto& picture : page.pictures)
        id << "|" << picture.icon << "," << picture.tileSet << "," << picture.tile.Id();
    for (const auto& question : page.questions) id << "|" << question.pictureIcon << "," << question.count;
    return HexHash(id.str());
}

// Where a child's card may lie over a picture: straight and centred, or laid by hand, turned up
// to 15 degrees and shifted up to 3 mm, so that a corner of the picture may show beside it.
const CoverPlacement kCardPlacements[] = {
    {0, 0, 0, 0},     {0, 6, 0, 0},  {0, -15, 3, 3},  {0, 15, -3, 3},  {0, 15, 3, -3},
    {0, -15, -3, -3}, {0, 15, 3, 3}, {0, -15, -3, 3}, {0, -15, 3, -3}, {0, 15, -3, -3},
};

// The straightened page as the page check sees it: `rendered` (the page drawn at the straightened
// size), softened by `blur` (a camera's optics and the straightening), then sharpened and lifted.
cv::Mat SeenByPageCheck(const cv::Mat& rendered, double blur) {
    if (blur <= 0)
        return FilterLikePageCheck(rendered);
    cv::Mat soft;
    cv::GaussianBlur(rendered, soft, cv::Size(0, 0), blur);
    return FilterLikePageCheck(soft);
}

// The three square sets of the number and letter pages.
const char* const kSquareSets[] = {"book-numbers", "book-capitals", "book-small"};

std::string SquarePicturePath(const std::string& set, const TileSpec& tile, bool reversed) {
    return std::string(reversed ? "books/squares-reversed/" : "books/squares/") + set + "/" + tile.Id() +
           ".png";
}

struct SquareScores {
    double worstOwn = 0;     // a square's score against its own template, worst of all forms
    double bestOther = 1e9;  // against another square's template, best of all forms
    std::string closest;     // the pair that gives bestOther
};

// How the printed squares of a set compare with the set's comparison pictures under the tile
// path's comparison, each face binarised as a camera at 36-52 pixels (and shifted by a pixel)
// would give it.
SquareScores ScoreSquares(const TileSet& set, const std::vector<cv::Mat>& faces,
                          const std::vector<cv::Mat>& pictures) {
    SquareScores scores;
    std::vector<cv::Mat> templates;
    for (const auto& picture : pictures) templates.push_back(GreyTemplate(picture, 32));
    const int forms[][2] = {{36, 0}, {44, 0}, {52, 0}, {44, 1}, {44, -1}};
    for (std::size_t i = 0; i < faces.size(); ++i) {
        for (const auto& form : forms) {
            const cv::Mat crop = BinarisedCrop(faces[i], 32, form[0], form[1]);
            for (std::size_t j = 0; j < templates.size(); ++j) {
                const double score = CompareToTemplate(crop, templates[j]);
                if (i == j) {
                    scores.worstOwn = std::max(scores.worstOwn, score);
                } else if (score < scores.bestOther) {
                    scores.bestOther = score;
                    scores.closest = set.tiles[i].Id() + " as " + set.tiles[j].Id();
                }
            }
        }
    }
    return scores;
}

// The smallest score of any face (in the forms of ScoreSquares) against any of `pictures`.
double NearestScore(const std::vector<cv::Mat>& faces, const std::vector<cv::Mat>& pictures) {
    std::vector<cv::Mat> templates;
    for (const auto& picture : pictures) templates.push_back(GreyTemplate(picture, 32));
    double nearest = 1e9;
    for (const auto& face : faces) {
        for (const int side : {36, 44, 52}) {
            const cv::Mat crop = BinarisedCrop(face, 32, side, 0);
            for (const auto& tmpl : templates) nearest = std::min(nearest, CompareToTemplate(crop, tmpl));
        }
    }
    return nearest;
}

// A page's threshold: the default, or higher when a covered picture still correlates almost that
// well somewhere on the page, or (two-picture pages) a picture of another book with one of the
// page's pictures, as far as the page's visible pictures allow.
double ThresholdFor(const PageCheck& check) {
    const double againstForeign = std::min({check.maxForeign + kForeignHeadroom, kTwoPictureCeiling,
                                            check.minVisible - kTwoPictureVisibleHeadroom});
    const double least =
        std::ceil(std::max({kDefaultThreshold, check.maxCovered + kCoveredHeadroom, againstForeign}) * 100) /
        100;
    // A camera frame may add more to a covered picture than kCoveredHeadroom (up to 0.18, see
    // above) and take as much from a visible one: where the page leaves room, the threshold goes
    // halfway between its highest covered and lowest visible score, kVisibleHeadroom below the
    // latter at most.
    const double halfway =
        std::floor(std::min((check.maxCovered + check.minVisible) / 2, check.minVisible - kVisibleHeadroom) *
                   100) /
        100;
    return std::max(least, halfway);
}

// A picture printed alone on white paper, straightened and sharpened as the page check sees it
// (softened by `blur` first, as SeenByPageCheck), with kPaperAround pixels of paper round it. The
// sharpening sees the paper of a page round the picture, not the edge of the patch.
cv::Mat PictureOnPaper(const cv::Mat& iconRgba, double blur) {
    const double side = PageGeometry::kPictureSide * PageGeometry::PixelsPerMillimetre();
    const int paper = static_cast<int>(std::lround(side * 3));
    const cv::Mat rendered =
        RenderToMat(paper, paper, [&](cairo_t* cr) { PaintMat(cr, iconRgba, side, side, side, side); });
    const int keep = static_cast<int>(std::lround(side)) + 2 * kPaperAround;
    const int from = (paper - keep) / 2;
    return SeenByPageCheck(rendered, blur)(cv::Rect(from, from, keep, keep)).clone();
}

// The pictures that a picture of each two-picture page could be taken for on another book's
// picture page: for every picture X of such a page and every picture Y printed on a picture page
// of another book (not on the page itself), X's best correlation with Y on paper, sharp and
// softened. Cached like the page checks; `pairs` lists the (X, Y) wanted.
std::map<std::pair<std::string, std::string>, double> ForeignScores(
    const std::set<std::pair<std::string, std::string>>& pairs, const std::map<std::string, cv::Mat>& full,
    const std::map<std::string, cv::Mat>& stored, const std::string& tileDigest, nlohmann::json& cache,
    std::mutex& cacheLock, int jobs) {
    std::map<std::pair<std::string, std::string>, double> scores;
    auto keyOf = [&](const std::pair<std::string, std::string>& pair) {
        return "foreign|" + HexHash("v1|" + tileDigest + "|" + pair.first + "|" + pair.second);
    };
    std::vector<std::pair<std::string, std::string>> missing;
    for (const auto& pair : pairs) {
        const std::string key = keyOf(pair);
        if (cache.contains(key)) {
            scores[pair] = cache[key].get<double>();
        } else {
            missing.push_back(pair);
        }
    }
    if (missing.empty())
        return scores;
    // Each printed picture on paper, once per softening.
    std::set<std::string> printed;
    for (const auto& pair : missing) printed.insert(pair.second);
    std::vector<std::string> icons(printed.begin(), printed.end());
    std::map<std::string, std::array<cv::Mat, 2>> onPaper;
    for (const auto& icon : icons) onPaper[icon] = {};
    std::atomic<std::size_t> next{0};
    auto runAll = [&](const std::function<void(std::size_t)>& work, std::size_t count) {
        next = 0;
        std::vector<std::thread> workers;
        for (int i = 0; i < std::max(1, jobs); ++i) {
            workers.emplace_back([&] {
                for (std::size_t n; (n = next++) < count;) work(n);
            });
        }
        for (auto& worker : workers) worker.join();
    };
    runAll(
        [&](std::size_t n) {
            auto& seen = onPaper.at(icons[n]);
            seen[0] = PictureOnPaper(full.at(icons[n]), 0.0);
            seen[1] = PictureOnPaper(full.at(icons[n]), 0.8);
        },
        icons.size());
    std::vector<double> found(missing.size());
    runAll(
        [&](std::size_t n) {
            const auto& [picture, other] = missing[n];
            const auto& seen = onPaper.at(other);
            found[n] = std::max(BestCorrelation(seen[0], stored.at(picture)),
                                BestCorrelation(seen[1], stored.at(picture)));
        },
        missing.size());
    std::lock_guard<std::mutex> lock(cacheLock);
    for (std::size_t n = 0; n < missing.size(); ++n) {
        scores[missing[n]] = found[n];
        cache[keyOf(missing[n])] = found[n];
    }
    return scores;
}

// Each book prints the squares of each kind of page the other way round from the next book (in
// theme order, the last followed by the first) that has pages of that kind, the book most likely to
// lie open beside it: a square of that book's page binarises the other way round and is read as
// none of the open page's pictures.
void CheckSquarePrintings(const ContentModel& model, const std::vector<std::vector<BookPage>>& books) {
    for (const char kind : {'N', 'A', 'S'}) {
        auto reversedIn = [&](std::size_t t) -> std::optional<bool> {
            for (const auto& page : books[t]) {
                if (page.type == kind)
                    return page.reversedSquares;
            }
            return std::nullopt;
        };
        for (std::size_t t = 0; t < books.size(); ++t) {
            const auto mine = reversedIn(t);
            if (!mine)
                continue;
            for (std::size_t step = 1; step < books.size(); ++step) {
                const std::size_t next = (t + step) % books.size();
                const auto theirs = reversedIn(next);
                if (!theirs)
                    continue;
                if (*theirs == *mine) {
                    throw ContentError((model.source / "books.json").string(), 0, "reversedSquares",
                                       model.themes[t].key + " and " + model.themes[next].key +
                                           " follow one another in their " + GameTypeName(kind) +
                                           " pages and print their squares alike");
                }
                break;
            }
        }
    }
}

PageCheck CheckPicturePage(const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                           const PictureLoader& pictures, const std::vector<cv::Mat>& stored) {
    PageCheck check;
    const int side = PageGeometry::kStraightenedSide;
    // Sharp as drawn and softened as a camera frame is: a covered picture's best placement
    // elsewhere on the page can score higher in either.
    for (double blur : {0.0, 0.8}) {
        const cv::Mat visible = SeenByPageCheck(RenderBookPage(model, theme, page, pictures, side), blur);
        for (std::size_t k = 0; k < stored.size(); ++k) {
            check.minVisible = std::min(check.minVisible, BestCorrelation(visible, stored[k]));
            for (CoverPlacement card : kCardPlacements) {
                card.picture = static_cast<int>(k);
                const cv::Mat covered =
                    SeenByPageCheck(RenderBookPage(model, theme, page, pictures, side, card), blur);
                const auto [score, at] = BestMatch(covered, stored[k]);
                if (score > check.maxCovered) {
                    check.maxCovered = score;
                    check.closest = page.pictures[k].icon + " (like " + WhatIsAt(page, at, side) + ")";
                }
            }
        }
    }
    return check;
}

}  // namespace

void BuildBooks(ContentBuild& build) {
    const ContentModel& model = build.model;
    // Pictures at page-check scale, shared by every page that prints them.
    std::map<std::string, cv::Mat> full, stored;
    for (const auto& [icon, entry] : model.lexicon) {
        full[icon] = ReadPngRgba(build.Path(PicturePath(icon)));
        stored[icon] = PagePictureAtCheckScale(full[icon]);
        if (stored[icon].cols >= PageGeometry::kStraightenedSide ||
            stored[icon].rows >= PageGeometry::kStraightenedSide) {
            throw ContentError((model.source / "pictures.json").string(), 0, icon,
                               "the picture is larger than the straightened page");
        }
        WritePng(build.Path(PagePicturePath(icon)), stored[icon]);
    }
    const PictureLoader loader = [&](const std::string& icon) -> cv::Mat { return full.at(icon); };

    nlohmann::json squareScores = nlohmann::json::object();
    for (const char* name : kSquareSets) {
        const TileSet& set = RequireTileSet(model, name);
        for (const bool reversed : {false, true}) {
            std::vector<cv::Mat> faces, pictures, otherWay;
            for (const auto& tile : set.tiles) {
                faces.push_back(RenderTileFace(set, tile, 128, reversed));
                pictures.push_back(SquareComparisonPicture(set, tile, reversed));
                otherWay.push_back(SquareComparisonPicture(set, tile, !reversed));
                WritePng(build.Path(SquarePicturePath(set.name, tile, reversed)), pictures.back());
            }
            const SquareScores scores = ScoreSquares(set, faces, pictures);
            const std::string kind = std::string(name) + (reversed ? " reversed" : "");
            if (scores.worstOwn * 2 >= kSquareThreshold) {
                throw ContentError((model.source / "tile_sets.json").string(), 0, name,
                                   "a " + kind + " square scores " + std::to_string(scores.worstOwn) +
                                       " against its own picture; the book screens accept below " +
                                       std::to_string(kSquareThreshold));
            }
            // Against the pictures printed the other way round, the same glyph included: every
            // square of a book of the other kind must stay far above the limit.
            const double otherWayScore = NearestScore(faces, otherWay);
            if (otherWayScore <= kSquareThreshold) {
                throw ContentError((model.source / "tile_sets.json").string(), 0, name,
                                   "a " + kind + " square scores only " + std::to_string(otherWayScore) +
                                       " against a square printed the other way round");
            }
            squareScores[kind] = {{"worstOwnScore", scores.worstOwn},
                                  {"nearestOtherScore", scores.bestOther},
                                  {"nearestOther", scores.closest},
                                  {"nearestOtherWayScore", otherWayScore}};
            if (build.log) {
                *build.log << "book squares " << kind << ": own score <= " << scores.worstOwn
                           << ", nearest other " << scores.bestOther << " (" << scores.closest
                           << "), printed the other way round >= " << otherWayScore << "\n";
            }
        }
    }
    build.index["bookSquares"] = squareScores;

    // The page measurements are the slow part; they are cached by the page's own description.
    const auto cacheFile = build.Path(".cache/page-checks.json");
    nlohmann::json cache = nlohmann::json::object();
    if (std::filesystem::exists(cacheFile)) {
        cache = nlohmann::json::parse(ReadFileBytes(cacheFile), nullptr, false);
        if (!cache.is_object())
            cache = nlohmann::json::object();
    }
    std::mutex cacheLock;

    const SquareReadings readings(model);
    std::vector<std::vector<BookPage>> books;
    for (const auto& theme : model.themes) books.push_back(PlanBook(model, theme, readings));
    CheckSquarePrintings(model, books);
    std::vector<std::vector<PageCheck>> checks(books.size());
    std::atomic<std::size_t> nextTheme{0};
    std::string failure;
    std::vector<std::string> failures;  // pages whose pictures are too alike, all of them
    std::mutex failureLock;
    auto work = [&] {
        for (std::size_t t; (t = nextTheme++) < books.size();) {
            const ThemeSpec& theme = model.themes[t];
            try {
                for (const auto& page : books[t]) {
                    // Rendering is skipped when the page's description and its files are unchanged.
                    const std::string renderKey = "render|" + PageDescription(theme, page, build.tileDigest);
                    const auto pagePath =
                        build.Path("books/" + theme.key + "/page" + Two(page.index + 1) + ".png");
                    bool rendered = std::filesystem::exists(pagePath);
                    {
                        std::lock_guard<std::mutex> lock(cacheLock);
                        rendered = rendered && cache.contains(pagePath.string()) &&
                                   cache[pagePath.string()] == renderKey;
                    }
                    for (std::size_t q = 0; rendered && q < page.questions.size(); ++q) {
                        const auto path =
                            build.Path(QuestionPicturePath(theme.key, page.index, static_cast<int>(q)));
                        if (page.questions[q].count > 0 && !std::filesystem::exists(path))
                            rendered = false;
                    }
                    if (!rendered) {
                        WritePng(pagePath, RenderBookPage(model, theme, page, loader, kScreenPageSide));
                        for (std::size_t q = 0; q < page.questions.size(); ++q) {
                            const auto& question = page.questions[q];
                            if (question.count > 0) {
                                WritePng(build.Path(
                                             QuestionPicturePath(theme.key, page.index, static_cast<int>(q))),
                                         CountPicture(full.at(question.pictureIcon), question.count));
                            }
                        }
                        std::lock_guard<std::mutex> lock(cacheLock);
                        cache[pagePath.string()] = renderKey;
                    }
                    PageCheck check;
                    if (page.type == 'I') {
                        const std::string key = PageDescription(theme, page, build.tileDigest);
                        bool cached = false;
                        {
                            std::lock_guard<std::mutex> lock(cacheLock);
                            if (cache.contains(key)) {
                                check.minVisible = cache[key]["minVisible"];
                                check.maxCovered = cache[key]["maxCovered"];
                                check.closest = cache[key].value("closest", "");
                                cached = true;
                            }
                        }
                        if (!cached) {
                            std::vector<cv::Mat> pagePictures;
                            for (const auto& picture : page.pictures)
                                pagePictures.push_back(stored.at(picture.icon));
                            check = CheckPicturePage(model, theme, page, loader, pagePictures);
                            std::lock_guard<std::mutex> lock(cacheLock);
                            cache[key] = {{"minVisible", check.minVisible},
                                          {"maxCovered", check.maxCovered},
                                          {"closest", check.closest}};
                        }
                    }
                    checks[t].push_back(check);
                }
            } catch (const std::exception& error) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.empty())
                    failure = error.what();
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(1, build.jobs); ++i) workers.emplace_back(work);
    for (auto& worker : workers) worker.join();
    if (!failure.empty()) {
        WriteFileIfChanged(cacheFile, cache.dump(1));
        throw ContentError("books", 0, "", failure);
    }

    // Two-picture pages against the pictures of the other picture pages, of this book and the others.
    std::vector<std::set<std::string>> printedBy(books.size());
    for (std::size_t t = 0; t < books.size(); ++t) {
        for (const auto& page : books[t]) {
            for (const auto& picture : page.pictures) {
                if (page.type == 'I')
                    printedBy[t].insert(picture.icon);
            }
        }
    }
    auto forEachForeign =
        [&](std::size_t /*book*/, const BookPage& page,
            const std::function<void(const std::string&, const std::string&, std::size_t)>& visit) {
            std::set<std::string> own;
            for (const auto& picture : page.pictures) own.insert(picture.icon);
            for (const auto& picture : page.pictures) {
                for (std::size_t u = 0; u < books.size(); ++u) {
                    for (const auto& icon : printedBy[u]) {
                        if (!own.count(icon))
                            visit(picture.icon, icon, u);
                    }
                }
            }
        };
    std::set<std::pair<std::string, std::string>> wanted;
    for (std::size_t t = 0; t < books.size(); ++t) {
        for (const auto& page : books[t]) {
            if (page.type == 'I' && page.pictures.size() == 2)
                forEachForeign(t, page,
                               [&](const std::string& picture, const std::string& icon, std::size_t) {
                                   wanted.insert({picture, icon});
                               });
        }
    }
    const auto foreign = ForeignScores(wanted, full, stored, build.tileDigest, cache, cacheLock, build.jobs);
    WriteFileIfChanged(cacheFile, cache.dump(1));
    for (std::size_t t = 0; t < books.size(); ++t) {
        const ThemeSpec& theme = model.themes[t];
        for (const auto& page : books[t]) {
            if (page.type != 'I')
                continue;
            PageCheck& check = checks[t][static_cast<std::size_t>(page.index)];
            if (page.pictures.size() == 2) {
                forEachForeign(t, page,
                               [&](const std::string& picture, const std::string& icon, std::size_t u) {
                                   const double score = foreign.at({picture, icon});
                                   if (score > check.maxForeign) {
                                       check.maxForeign = score;
                                       check.closestForeign =
                                           picture + " (like " + icon + " of " + model.themes[u].key + ")";
                                   }
                               });
            }
            check.threshold = ThresholdFor(check);
            if (check.minVisible < check.threshold + kVisibleHeadroom) {
                std::ostringstream message;
                message << (model.source / "books.json").string() << ": row " << theme.planRow
                        << ": field 'pictures': " << theme.key << " page " << page.index + 1 << " (";
                for (const auto& picture : page.pictures) message << " " << picture.icon;
                message << " ): a covered picture, " << check.closest << ", still matches at "
                        << check.maxCovered << " while a visible one only reaches " << check.minVisible
                        << "; choose pictures that differ more";
                failures.push_back(message.str());
            }
        }
    }
    if (!failures.empty()) {
        std::sort(failures.begin(), failures.end());
        std::string all;
        for (const auto& line : failures) all += "\n  " + line;
        throw ContentError((model.source / "books.json").string(), 0, "",
                           std::to_string(failures.size()) + " picture pages cannot be told apart:" + all);
    }

    // Every page's print against every other page's check of its book.
    std::vector<std::vector<double>> thresholds(books.size());
    for (std::size_t t = 0; t < books.size(); ++t) {
        for (const auto& check : checks[t]) thresholds[t].push_back(check.threshold);
    }
    try {
        CheckPagesOfEachBook(build, {model, books, thresholds, loader, stored, readings, build.tileDigest,
                                     cache, cacheLock, build.jobs});
    } catch (const ContentError&) {
        WriteFileIfChanged(cacheFile, cache.dump(1));
        throw;
    }
    WriteFileIfChanged(cacheFile, cache.dump(1));

    nlohmann::json themes = nlohmann::json::array();
    double lowestVisible = 1, highestCovered = -1, highestForeign = -1;
    for (std::size_t t = 0; t < books.size(); ++t) {
        const ThemeSpec& theme = model.themes[t];
        nlohmann::json sheets = nlohmann::json::array(), slots = nlohmann::json::array();
        for (const auto& page : books[t]) {
            // Where each picture lies on the page (millimetres from its top-left corner), for the
            // virtual table that lays the page.
            nlohmann::json pageSlots = nlohmann::json::array();
            for (const auto& picture : page.pictures) {
                pageSlots.push_back({picture.centreX - picture.side / 2, picture.centreY - picture.side / 2,
                                     picture.side, picture.side});
            }
            slots.push_back(pageSlots);
            const PageCheck& check = checks[t][page.index];
            nlohmann::json texts = nlohmann::json::array(), images = nlohmann::json::array(),
                           audios = nlohmann::json::array(), answers = nlohmann::json::array(),
                           textures = nlohmann::json::array();
            for (std::size_t q = 0; q < page.questions.size(); ++q) {
                const auto& question = page.questions[q];
                texts.push_back(question.text);
                if (question.count > 0) {
                    images.push_back(QuestionPicturePath(theme.key, page.index, static_cast<int>(q)));
                } else if (!question.pictureIcon.empty()) {
                    images.push_back(PicturePath(question.pictureIcon));
                } else {
                    images.push_back(nullptr);
                }
                audios.push_back(build.prompts.count(question.spoken)
                                     ? build.prompts[question.spoken]
                                     : (build.prompts[question.spoken] = PromptKey(question.spoken)));
                answers.push_back(question.answer);
            }
            for (const auto& picture : page.pictures) {
                textures.push_back(picture.icon.empty() ? SquarePicturePath(picture.tileSet, picture.tile,
                                                                            page.reversedSquares)
                                                        : PagePicturePath(picture.icon));
            }
            if (page.type == 'I') {
                lowestVisible = std::min(lowestVisible, check.minVisible);
                highestCovered = std::max(highestCovered, check.maxCovered);
                highestForeign = std::max(highestForeign, check.maxForeign);
            }
            sheets.push_back({{"m_gameType", GameTypeName(page.type)},
                              {"m_totalQuestion", static_cast<int>(page.questions.size())},
                              {"m_questionText", texts},
                              {"m_questionImages", images},
                              {"m_questionAudios", audios},
                              {"m_answers", answers},
                              {"m_bookImage", "books/" + theme.key + "/page" + Two(page.index + 1) + ".png"},
                              {"m_TileTypes", page.tileLayout},
                              {"texture", textures},
                              {"m_threshold", check.threshold}});
        }
        nlohmann::json book = {{"theme", theme.key},
                               {"name", theme.name},
                               {"thresholdT", kSquareThreshold},
                               {"sheetTemplate", sheets},
                               {"pageSide", PageGeometry::kSide},
                               {"pageSlots", slots}};
        WriteFileIfChanged(build.Path("books/" + theme.key + ".json"), book.dump(1) + "\n");
        themes.push_back({{"key", theme.key}, {"pages", static_cast<int>(sheets.size())}});
    }
    build.index["books"] = themes;
    build.index["picturePages"] = {{"lowestVisibleScore", lowestVisible},
                                   {"highestCoveredScore", highestCovered},
                                   {"highestOtherBookScore", highestForeign}};
    if (build.log) {
        *build.log << "books: " << books.size() << " themes; picture pages: visible >= " << lowestVisible
                   << ", covered <= " << highestCovered
                   << ", another book's picture on a two-picture page <= " << highestForeign << "\n";
    }
}

}  // namespace tools
