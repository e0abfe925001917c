// The activity books as printed: each page drawn at printer resolution by the print code, laid on
// the board of the virtual table with each picture covered in turn by a printed cover card and with
// none covered, answered by the book screen's recognizer configured from that screen's scene file
// and opened on the page as the book screen opens it (OpenBookPage). Each page is also shown with
// the screen on a page of another book: a page that prints none of the screen page's pictures
// must give -1, and with the screen on the page before and the page after in the same book
// (a child who has turned one page too few or too many), which must give -1 too: the book is
// planned so that no page's print adds up to an answer on another page of it.

#include "book/page_templates.h"
#include "book/template_recognizer_p.h"
#include "platform/runtime.h"
#include "recognition/picture_matrix.h"
#include "tools/book_art.h"
#include "tools/book_plan.h"
#include "tools/tests/roundtrip_support.h"
#include "tools/tile_art.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace tools::roundtrip {
namespace {

using Orvo::OpenCV::GameType;
using Orvo::OpenCV::TemplateRecognizerP;

cv::Mat LoadPicture(const std::string& icon) {
    static std::map<std::string, cv::Mat> cache;
    auto it = cache.find(icon);
    if (it == cache.end())
        it = cache.emplace(icon, ReadPngRgba(kBuilt / "pictures" / (icon + ".png"))).first;
    return it->second;
}

const cv::Mat& CoverCard() {
    static const cv::Mat card =
        RenderPrinted(PageGeometry::kCoverCardSide, PageGeometry::kCoverCardSide, [](cairo_t* cr) {
            DrawCoverCard(cr, Model().colours.at("cover"), 0, 0, PageGeometry::kCoverCardSide);
        });
    return card;
}

const cv::Mat& PrintedPage(const ThemeSpec& theme, const BookPage& page) {
    static std::map<std::pair<std::string, int>, cv::Mat> cache;
    const auto key = std::make_pair(theme.key, page.index);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const int side = static_cast<int>(std::lround(PageGeometry::kSide * kPrinterPixelsPerMm));
        it = cache.emplace(key, RenderBookPage(Model(), theme, page, LoadPicture, side)).first;
    }
    return it->second;
}

// What a page prints at a position: the icon of a picture page, the set and glyph of a square.
std::string PrintedAs(const PagePicture& picture) {
    return picture.icon.empty() ? picture.tileSet + "/" + picture.tile.Id() : picture.icon;
}

// The answer a correct recognizer gives with the screen on page `open` while the board shows
// page `shown`: the answer code of the worths of open's pictures that shown prints.
int AnswerForShown(const BookPage& open, const BookPage& shown) {
    int sum = 0;
    for (std::size_t k = 0; k < open.pictures.size(); ++k) {
        for (const PagePicture& printed : shown.pictures) {
            if (PrintedAs(printed) == PrintedAs(open.pictures[k]))
                sum += 2 * static_cast<int>(k) + 1;
        }
    }
    return Orvo::OpenCV::AnswerForCount(sum, static_cast<int>(open.pictures.size())).value_or(-1);
}

// The answer of one frame as the screen gets it: the worker's analysis and delivery, then on
// picture pages one page check on the snapshot it published.
int Answer(TemplateRecognizerP& recognizer, cv::Mat& frame) {
    recognizer.matchIndex = -1;  // each frame stands alone
    recognizer.AnalyseFrame(frame);
    if (recognizer.CurrentPage()->m_gameType == GameType::Image) {
        if (auto snapshot = recognizer.LatestSnapshot())
            recognizer.MyProcessCameraMat(*snapshot);
    }
    return recognizer.matchIndex;
}

// How the pictures of the open page fared in the last frame: on picture pages each picture's best
// correlation with the straightened page against the page's threshold; on square pages the
// worths the tile path identified.
std::string HowRead(TemplateRecognizerP& recognizer, const BookPage& open) {
    std::ostringstream what;
    what.precision(3);
    const Orvo::OpenCV::SheetTemplate& sheet = *recognizer.CurrentPage();
    if (sheet.m_gameType == GameType::Image) {
        const auto& page = recognizer.FinalTexture();
        if (!page || recognizer.LastPageCheckSum() == std::nullopt)
            return ", page not straightened";
        what << ", picture scores {";
        for (const auto& picture : sheet.texture)
            what << ' ' << BestCorrelation(page->Pixels(), picture->Pixels());
        what << " }, threshold " << sheet.m_threshold;
        return what.str();
    }
    what << ", printed {";
    for (const PagePicture& picture : open.pictures) what << ' ' << picture.tile.Description();
    what << " }, squares read as {";
    for (const Orvo::OpenCV::Template* tile : recognizer.RecognizedData()) what << ' ' << tile->value;
    what << " }";
    return what.str();
}

// The board the page lies on: the printed A4 board, or one that the page fills to `fill` of its
// area (the recognizer's sweep: 50-85 %).
cv::Size2f BoardFor(float fill) {
    const float page = static_cast<float>(PageGeometry::kSide);
    const float height = std::max(page + 12.0f, 205.0f + (0.85f - fill) / 0.35f * 40.0f);
    return {std::max(page * page / fill / height, page + 12.0f), height};
}

struct BookRates {
    std::map<char, Rate> nominal, sweep, otherBook, sameBook;  // by page type
    std::map<std::string, Rate> sweepBySurface, sweepByTilt, sweepByBoard;
    // Sweep frames answered -1 (cannot tell); frames of the open page, and frames of another
    // book's page, answered with a picture or 5 that was not the right answer.
    int unsure = 0, wrong = 0, otherWrong = 0;
    // Frames of a neighbouring page of the same book answered with one of the open page's expected
    // answers (the child is told "right" on the wrong page), and with any other answer.
    int sameBookExpected = 0, sameBookOther = 0;
    // Pages of another book that print enough of the open page's pictures to give a valid answer.
    int otherBookSharing = 0;
    int posesOutOfView = 0;
    int pages = 0;
    // Picture pages over the sweep: how far above its page's threshold the weakest visible picture
    // came, and how far below it the strongest covered picture and the strongest picture of the
    // open page on another book's page stayed (best correlation with the straightened page).
    double visibleLead = 1, coveredGap = 1, otherGap = 1;
};

// Each picture's best correlation with the straightened page of the last page check, or none.
std::optional<std::vector<double>> PictureScores(TemplateRecognizerP& recognizer) {
    const Orvo::OpenCV::SheetTemplate& sheet = *recognizer.CurrentPage();
    const auto& page = recognizer.FinalTexture();
    if (sheet.m_gameType != GameType::Image || !page || recognizer.LastPageCheckSum() == std::nullopt)
        return std::nullopt;
    std::vector<double> scores;
    for (const auto& picture : sheet.texture)
        scores.push_back(BestCorrelation(page->Pixels(), picture->Pixels()));
    return scores;
}

const char* TypeName(char type) {
    return GameTypeName(type);
}

struct OtherPage {
    std::size_t theme = 0;
    const BookPage* page = nullptr;
};

// A page of another book of the same type for `page` of theme `t`: the first one, starting from
// the next theme and the same page index, that prints none of its pictures (or the first of the
// same type when every one shares some).
OtherPage OtherBookPage(const std::vector<std::vector<BookPage>>& books, std::size_t t,
                        const BookPage& page) {
    OtherPage fallback;
    for (std::size_t step = 1; step < books.size(); ++step) {
        const std::size_t theme = (t + step) % books.size();
        const auto& other = books[theme];
        for (std::size_t i = 0; i < other.size(); ++i) {
            const BookPage& candidate = other[(static_cast<std::size_t>(page.index) + i) % other.size()];
            if (candidate.type != page.type)
                continue;
            if (!fallback.page)
                fallback = {theme, &candidate};
            if (AnswerForShown(page, candidate) == -1)
                return {theme, &candidate};
        }
    }
    return fallback;
}

// Measures the pages `pick` chooses of every theme's book: per page, each picture covered in
// turn and none covered, once at the nominal pose and `sweepFrames` times over the sweep, and one
// frame of a page of another book at the nominal pose and one over the sweep.
BookRates Measure(const std::function<bool(const ThemeSpec&, const BookPage&)>& pick, int sweepFrames,
                  std::uint32_t seed) {
    BookRates rates;
    platform::Runtime runtime;
    sim::VirtualTable table;
    std::mt19937 random(seed);
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const std::vector<std::vector<BookPage>> books = PlanBooks(Model());
    std::uint64_t frameIndex = 0;
    int sweepIndex = 0;  // alternates the surface and the board over the sweep's frames
    for (std::size_t t = 0; t < Model().themes.size(); ++t) {
        const ThemeSpec& theme = Model().themes[t];
        auto& object = runtime.CreateObject("Recognizer");
        auto& recognizer = object.AddComponent<TemplateRecognizerP>();
        const std::string error = ApplyScreenFields(theme.key, "TemplateRecognizerP", recognizer);
        EXPECT_EQ(error, "") << theme.key;
        if (!error.empty())
            return rates;
        const std::vector<BookPage>& pages = books[t];
        EXPECT_EQ(pages.size(), recognizer.sheetTemplate.size()) << theme.key;
        for (const BookPage& page : pages) {
            if (page.index >= static_cast<int>(recognizer.sheetTemplate.size()) || !pick(theme, page))
                continue;
            ++rates.pages;
            const platform::Status opened = Orvo::OpenCV::OpenBookPage(recognizer, page.index);
            EXPECT_TRUE(opened.ok()) << theme.key << " page " << page.index + 1 << ": " << opened.message();
            if (!opened.ok())
                continue;
            const int count = static_cast<int>(page.pictures.size());
            const OtherPage other = OtherBookPage(books, t, page);
            // covered -1: none; 0 ... count - 1: that picture; count: a page of another book;
            // count + 1 and count + 2: the page before and the page after in the same book.
            for (int covered = -1; covered <= count + 2; ++covered) {
                const bool otherBook = covered == count;
                const bool sameBook = covered > count;
                const int neighbour = page.index + (covered == count + 1 ? -1 : 1);
                if (otherBook && !other.page)
                    continue;
                if (sameBook && (neighbour < 0 || neighbour >= static_cast<int>(pages.size())))
                    continue;
                const BookPage& shown = otherBook  ? *other.page
                                        : sameBook ? pages[static_cast<std::size_t>(neighbour)]
                                                   : page;
                const ThemeSpec& shownTheme = otherBook ? Model().themes[other.theme] : theme;
                const int frames = otherBook ? 2 : 1 + sweepFrames;
                for (int f = 0; f < frames; ++f, ++frameIndex) {
                    const bool sweep = f > 0;
                    sim::TableScene scene;
                    scene.board.outlineWidth = 0.0f;  // the printed board has no frame line
                    scene.seed = static_cast<std::uint64_t>(seed) * 100000 + frameIndex;
                    sim::Piece sheet;
                    sheet.kind = sim::PieceKind::Page;
                    sheet.size = {static_cast<float>(PageGeometry::kSide),
                                  static_cast<float>(PageGeometry::kSide)};
                    sheet.picture = PrintedPage(shownTheme, shown);
                    sheet.thickness = 0.2f;
                    for (const PagePicture& picture : shown.pictures) {
                        sheet.slots.emplace_back(picture.centreX - picture.side / 2,
                                                 picture.centreY - picture.side / 2, picture.side,
                                                 picture.side);
                    }
                    Pose pose =
                        NominalPose((covered + page.index) % 2 == 0 ? Surface::Plain : Surface::DarkMat);
                    float cardTurn = 6.0f, cardShiftX = 0.0f, cardShiftY = 0.0f;
                    std::string board = "printed board";
                    if (sweep) {
                        // Every other pair of frames the page lies on a board it fills to 50-85 %.
                        if ((sweepIndex / 2) % 2 == 1) {
                            const float fill = uniform(0.5f, 0.85f);
                            scene.board.size = BoardFor(fill);
                            board = "page " + std::to_string(std::lround(fill * 100)) + " % of the board";
                        }
                        // The page lies on the board a little askew, never over its edge; the card
                        // is laid roughly.
                        sheet.rotation = uniform(-3.0f, 3.0f);
                        const float turn = std::abs(sheet.rotation) * static_cast<float>(CV_PI) / 180.0f;
                        const float reach =
                            static_cast<float>(PageGeometry::kSide) / 2 * (std::cos(turn) + std::sin(turn));
                        const float roomX = std::clamp(scene.board.size.width / 2 - reach - 1.0f, 0.0f, 4.0f);
                        const float roomY =
                            std::clamp(scene.board.size.height / 2 - reach - 1.0f, 0.0f, 3.0f);
                        sheet.centre = {uniform(-roomX, roomX), uniform(-roomY, roomY)};
                        cardTurn = uniform(-15.0f, 15.0f);
                        cardShiftX = uniform(-3.0f, 3.0f);
                        cardShiftY = uniform(-3.0f, 3.0f);
                    }
                    scene.pieces.push_back(sheet);
                    if (covered >= 0 && covered < count) {
                        const PagePicture& target = page.pictures[static_cast<std::size_t>(covered)];
                        const float turn = sheet.rotation * static_cast<float>(CV_PI) / 180.0f;
                        const cv::Point2f local(
                            static_cast<float>(target.centreX - PageGeometry::kSide / 2) + cardShiftX,
                            static_cast<float>(target.centreY - PageGeometry::kSide / 2) + cardShiftY);
                        sim::Piece card;
                        card.kind = sim::PieceKind::Tile;
                        card.value = -1;
                        card.size = {static_cast<float>(PageGeometry::kCoverCardSide),
                                     static_cast<float>(PageGeometry::kCoverCardSide)};
                        card.picture = CoverCard();
                        card.centre =
                            sheet.centre + cv::Point2f(local.x * std::cos(turn) - local.y * std::sin(turn),
                                                       local.x * std::sin(turn) + local.y * std::cos(turn));
                        card.rotation = sheet.rotation + cardTurn;
                        scene.pieces.push_back(card);
                    }
                    if (sweep)
                        pose = RandomPose(random, scene, sweepIndex++);
                    Apply(pose, scene);
                    if (!BoardInView(scene, 4.0f)) {
                        ++rates.posesOutOfView;
                        continue;
                    }
                    sim::TableFrame frame = table.Render(scene);
                    const int expected = otherBook  ? AnswerForShown(page, shown)
                                         : sameBook ? -1
                                                    : (covered < 0 ? 5 : covered);
                    if (!otherBook && !sameBook) {
                        const sim::PieceTruth* truth = frame.truth.First(sim::PieceKind::Page);
                        EXPECT_TRUE(truth && truth->coveredPicture == expected)
                            << theme.key << " page " << page.index + 1;
                    }
                    const int answer = Answer(recognizer, frame.rgba);
                    std::ostringstream what;
                    what << theme.key << " page " << page.index + 1 << " (" << TypeName(page.type) << ", "
                         << count << " pictures), "
                         << (otherBook || sameBook
                                 ? shownTheme.key + " page " + std::to_string(shown.index + 1) +
                                       " shown (expected " + std::to_string(expected) + ")"
                             : covered < 0 ? std::string("none covered")
                                           : "picture " + std::to_string(covered) + " covered")
                         << ", frame " << frameIndex << " (seed " << scene.seed << "), " << Describe(pose)
                         << ", " << board << ": answer " << answer << HowRead(recognizer, page);
                    if (otherBook || sameBook) {
                        what << ", shown page prints {";
                        for (const PagePicture& picture : shown.pictures) what << ' ' << PrintedAs(picture);
                        what << " }";
                    }
                    if (const auto scores = PictureScores(recognizer)) {
                        const double threshold = recognizer.CurrentPage()->m_threshold;
                        for (int k = 0; k < count; ++k) {
                            const double margin = threshold - (*scores)[static_cast<std::size_t>(k)];
                            if (otherBook || sameBook)
                                rates.otherGap = std::min(rates.otherGap, margin);
                            else if (k == covered)
                                rates.coveredGap = std::min(rates.coveredGap, margin);
                            else
                                rates.visibleLead = std::min(rates.visibleLead, -margin);
                        }
                    }
                    const bool right = answer == expected;
                    if (sameBook) {
                        rates.sameBook[page.type].Count(right, what.str());
                        const bool asked = std::any_of(
                            page.questions.begin(), page.questions.end(),
                            [&](const PageQuestion& question) { return question.answer == answer; });
                        if (asked)
                            ++rates.sameBookExpected;
                        else if (!right)
                            ++rates.sameBookOther;
                        continue;
                    }
                    if (!right && answer != -1)
                        ++(otherBook ? rates.otherWrong : rates.wrong);
                    if (otherBook) {
                        rates.otherBook[page.type].Count(right, what.str());
                        if (f == 0 && expected != -1)
                            ++rates.otherBookSharing;
                        continue;
                    }
                    (sweep ? rates.sweep : rates.nominal)[page.type].Count(right, what.str());
                    if (sweep) {
                        rates.sweepBySurface[SurfaceName(pose.surface)].Count(right, what.str());
                        rates.sweepByTilt[pose.tilt <= 15.0f ? "tilt 0-15" : "tilt 15-25"].Count(right,
                                                                                                 what.str());
                        rates.sweepByBoard[board == "printed board" ? board : "page 50-85 % of the board"]
                            .Count(right, what.str());
                        if (!right && answer == -1)
                            ++rates.unsure;
                    }
                }
            }
        }
        runtime.Destroy(object);
        runtime.Step();
    }
    return rates;
}

Rate Total(const std::map<char, Rate>& rates) {
    Rate total;
    for (const auto& [type, rate] : rates) {
        total.frames += rate.frames;
        total.right += rate.right;
        for (const auto& failure : rate.failures) {
            if (total.failures.size() < 400)
                total.failures.push_back(failure);
        }
    }
    return total;
}

void Print(const BookRates& rates) {
    std::printf("pages measured: %d; poses that did not show the whole board, skipped: %d\n", rates.pages,
                rates.posesOutOfView);
    for (const auto& [type, rate] : rates.nominal)
        std::printf("  %-15s nominal %d/%d (%.2f %%)\n", TypeName(type), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [type, rate] : rates.sweep)
        std::printf("  %-15s sweep   %d/%d (%.2f %%)\n", TypeName(type), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [type, rate] : rates.otherBook)
        std::printf("  %-15s another book's page %d/%d (%.2f %%)\n", TypeName(type), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [type, rate] : rates.sameBook)
        std::printf("  %-15s the page before or after open %d/%d (%.2f %%)\n", TypeName(type), rate.right,
                    rate.frames, rate.Percent());
    for (const auto& [surface, rate] : rates.sweepBySurface)
        std::printf("  sweep on the %s: %d/%d (%.2f %%)\n", surface.c_str(), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [tilt, rate] : rates.sweepByTilt)
        std::printf("  sweep at %s: %d/%d (%.2f %%)\n", tilt.c_str(), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [board, rate] : rates.sweepByBoard)
        std::printf("  sweep on the %s: %d/%d (%.2f %%)\n", board.c_str(), rate.right, rate.frames,
                    rate.Percent());
    std::printf(
        "  sweep frames answered -1: %d; frames answered with a wrong picture or 5: %d of the open page, "
        "%d of another book's page\n",
        rates.unsure, rates.wrong, rates.otherWrong);
    std::printf(
        "  picture pages: weakest visible picture %.3f above its threshold, strongest covered one %.3f "
        "below, strongest on another page %.3f below\n",
        rates.visibleLead, rates.coveredGap, rates.otherGap);
    std::printf("  pages of another book that print enough of the open page's pictures for an answer: %d\n",
                rates.otherBookSharing);
    std::printf(
        "  frames of the page before or after answered with an expected answer of the open page: %d, with "
        "another answer: %d\n",
        rates.sameBookExpected, rates.sameBookOther);
    std::printf(
        "all nominal: %s\nall sweep: %s\nall pages of another book: %s\nall pages before or after: %s\n",
        Total(rates.nominal).Summary().c_str(), Total(rates.sweep).Summary().c_str(),
        Total(rates.otherBook).Summary().c_str(), Total(rates.sameBook).Summary().c_str());
}

// The open page: right in every nominal frame, in 98 % over the sweep, never a wrong picture (-1
// when unsure is allowed). A page of another book falls short of always giving -1: squares of a
// book printed the same way round as the open one (each book prints a kind of page the other way
// round from the next book with pages of that kind, but the page chosen may come from a book
// further on) are read as the open page's nearest pictures, and a picture of another theme can
// still pass for one of a page's (two round fruit); the sum can then be a valid answer.
// `otherBookFloor` holds the measured rate, with some margin, against decline. The page before or
// after in the same book gives -1 in 99 % of frames, and never one of the open page's answers.
void ExpectGoals(const BookRates& rates, double otherBookFloor) {
    const Rate nominal = Total(rates.nominal), sweep = Total(rates.sweep), other = Total(rates.otherBook),
               same = Total(rates.sameBook);
    EXPECT_EQ(nominal.right, nominal.frames) << nominal.Summary();
    EXPECT_GE(sweep.Percent(), 98.0) << sweep.Summary();
    EXPECT_EQ(rates.wrong, 0) << "frames of the open page answered with a wrong picture or 5";
    EXPECT_GE(other.Percent(), otherBookFloor) << other.Summary();
    EXPECT_GE(same.Percent(), 99.0) << same.Summary();
    EXPECT_EQ(rates.sameBookExpected, 0)
        << "frames of the page before or after answered with an expected answer";
}

TEST(RoundTripBook, SampledPagesGiveTheRightAnswer) {
    // One page of each theme, a different activity from theme to theme, so that every page type and
    // picture count turns up.
    const BookRates rates = Measure(
        [](const ThemeSpec& theme, const BookPage& page) {
            return page.index == (theme.level * 10 + theme.theme) * 7 % theme.activityCount;
        },
        2, 20261223);
    Print(rates);
    ExpectGoals(rates, 95.0);
    RecordProperty("nominal", std::to_string(Total(rates.nominal).Percent()));
    RecordProperty("sweep", std::to_string(Total(rates.sweep).Percent()));
}

// Every page of every book in activity order, opt-in (about 16 minutes): run with
// --gtest_also_run_disabled_tests.
TEST(RoundTripBook, DISABLED_FullSweep) {
    const BookRates rates = Measure([](const ThemeSpec&, const BookPage&) { return true; }, 3, 11);
    Print(rates);
    ExpectGoals(rates, 98.0);
}

}  // namespace
}  // namespace tools::roundtrip
