#include "tools/book_art.h"
#include "tools/canvas.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/table.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sstream>
#include <thread>

namespace tools {
namespace {

constexpr int kScreenPageSide = 512;
// The page check's default threshold; a page only gets a higher one when a covered picture
// still correlates almost that well.
constexpr double kDefaultThreshold = 0.42;
constexpr double kCoveredHeadroom = 0.08;
// A visible picture must score at least this much above the threshold on the clean page, since
// a camera page loses some of it to blur and light.
constexpr double kVisibleHeadroom = 0.2;

struct PageCheck {
    double threshold = kDefaultThreshold;
    double minVisible = 1;
    double maxCovered = -1;
};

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
    id << "v4|" << tileDigest << "|" << theme.name << "|" << theme.key << "|" << page.index << "|"
       << page.type;
    for (const auto& picture : page.pictures)
        id << "|" << picture.icon << "," << picture.tileSet << "," << picture.tile.Id();
    for (const auto& question : page.questions) id << "|" << question.pictureIcon << "," << question.count;
    return HexHash(id.str());
}

PageCheck CheckPicturePage(const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                           const PictureLoader& pictures, const std::vector<cv::Mat>& stored) {
    PageCheck check;
    const int side = PageGeometry::kStraightenedSide;
    const cv::Mat visible = FilterLikePageCheck(RenderBookPage(model, theme, page, pictures, side));
    for (std::size_t k = 0; k < stored.size(); ++k) {
        check.minVisible = std::min(check.minVisible, BestCorrelation(visible, stored[k]));
        const cv::Mat covered =
            FilterLikePageCheck(RenderBookPage(model, theme, page, pictures, side, static_cast<int>(k)));
        check.maxCovered = std::max(check.maxCovered, BestCorrelation(covered, stored[k]));
    }
    check.threshold = std::max(kDefaultThreshold, check.maxCovered + kCoveredHeadroom);
    check.threshold = std::round(check.threshold * 100) / 100;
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

    // The page measurements are the slow part; they are cached by the page's own description.
    const auto cacheFile = build.Path(".cache/page-checks.json");
    nlohmann::json cache = nlohmann::json::object();
    if (std::filesystem::exists(cacheFile)) {
        cache = nlohmann::json::parse(ReadFileBytes(cacheFile), nullptr, false);
        if (!cache.is_object())
            cache = nlohmann::json::object();
    }
    std::mutex cacheLock;

    std::vector<std::vector<BookPage>> books;
    for (const auto& theme : model.themes) books.push_back(PlanBook(model, theme));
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
                                check.threshold = cache[key]["threshold"];
                                check.minVisible = cache[key]["minVisible"];
                                check.maxCovered = cache[key]["maxCovered"];
                                cached = true;
                            }
                        }
                        if (!cached) {
                            std::vector<cv::Mat> pagePictures;
                            for (const auto& picture : page.pictures)
                                pagePictures.push_back(stored.at(picture.icon));
                            check = CheckPicturePage(model, theme, page, loader, pagePictures);
                            std::lock_guard<std::mutex> lock(cacheLock);
                            cache[key] = {{"threshold", check.threshold},
                                          {"minVisible", check.minVisible},
                                          {"maxCovered", check.maxCovered}};
                        }
                        if (check.minVisible < check.threshold + kVisibleHeadroom) {
                            std::ostringstream message;
                            message << (model.source / "books.json").string() << ": row " << theme.planRow
                                    << ": field 'pictures': " << theme.key << " page " << page.index + 1
                                    << " (";
                            for (const auto& picture : page.pictures) message << " " << picture.icon;
                            message << " ): a covered picture still matches at " << check.maxCovered
                                    << " while a visible one only reaches " << check.minVisible
                                    << "; choose pictures that differ more";
                            std::lock_guard<std::mutex> lock(failureLock);
                            failures.push_back(message.str());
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
    WriteFileIfChanged(cacheFile, cache.dump(1));
    if (!failure.empty())
        throw ContentError("books", 0, "", failure);
    if (!failures.empty()) {
        std::sort(failures.begin(), failures.end());
        std::string all;
        for (const auto& line : failures) all += "\n  " + line;
        throw ContentError((model.source / "books.json").string(), 0, "",
                           std::to_string(failures.size()) + " picture pages cannot be told apart:" + all);
    }

    nlohmann::json themes = nlohmann::json::array();
    double lowestVisible = 1, highestCovered = -1;
    for (std::size_t t = 0; t < books.size(); ++t) {
        const ThemeSpec& theme = model.themes[t];
        nlohmann::json sheets = nlohmann::json::array();
        for (const auto& page : books[t]) {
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
                textures.push_back(picture.icon.empty() ? TilePicturePath(picture.tileSet, picture.tile)
                                                        : PagePicturePath(picture.icon));
            }
            if (page.type == 'I') {
                lowestVisible = std::min(lowestVisible, check.minVisible);
                highestCovered = std::max(highestCovered, check.maxCovered);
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
        nlohmann::json book = {{"theme", theme.key}, {"name", theme.name}, {"sheetTemplate", sheets}};
        WriteFileIfChanged(build.Path("books/" + theme.key + ".json"), book.dump(1) + "\n");
        themes.push_back({{"key", theme.key}, {"pages", static_cast<int>(sheets.size())}});
    }
    build.index["books"] = themes;
    build.index["picturePages"] = {{"lowestVisibleScore", lowestVisible},
                                   {"highestCoveredScore", highestCovered}};
    if (build.log) {
        *build.log << "books: " << books.size() << " themes; picture pages: visible >= " << lowestVisible
                   << ", covered <= " << highestCovered << "\n";
    }
}

}  // namespace tools
