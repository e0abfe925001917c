// The activity books as printed: each page drawn at printer resolution by the print code, laid on
// the board of the virtual table with each picture covered in turn by a printed cover card and with
// none covered, answered by the book screen's recognizer configured from that screen's scene file.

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

// The colour band the book screen sets for a page of each type.
void SetBandFor(GameType type, TemplateRecognizerP& recognizer) {
    const float low = type == GameType::Numbers ? 150.0f : type == GameType::Alphabets ? 80.0f : 40.0f;
    const float high = type == GameType::Numbers ? 200.0f : type == GameType::Alphabets ? 150.0f : 100.0f;
    recognizer.minColorRange = {low, 0.0f, 0.0f};
    recognizer.maxColorRange = {high, 255.0f, 255.0f};
}

// What the answer templates beyond a page's own pictures hold on a page of 2 or 3 pictures.
enum class UnusedTemplates {
    // The book screen gives template k picture k of the page and leaves the others as they were:
    // the previous page's pictures (or the generated answer squares on the first page opened).
    Kept,
    // The same with the unused templates made blank white squares, which no printed square matches.
    Blank,
};

// Opens page `index` as the book screen does: the page index, and on number and letter pages the
// page's pictures as templates 0... with the page type's colour band.
void OpenPage(TemplateRecognizerP& recognizer, int index, UnusedTemplates unused) {
    recognizer.sheetTemplateIndex = index;
    const Orvo::OpenCV::SheetTemplate* page = recognizer.CurrentPage();
    if (!page || page->m_gameType == GameType::Image)
        return;
    for (std::size_t k = 0; k < recognizer.templates.size(); ++k) {
        if (k < page->texture.size()) {
            recognizer.templates[k].texture = page->texture[k];
        } else if (unused == UnusedTemplates::Blank) {
            recognizer.templates[k].texture =
                Orvo::OpenCV::MakePicture(cv::Mat(128, 128, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
        }
    }
    recognizer.TemplateInitializer();
    SetBandFor(page->m_gameType, recognizer);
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

struct BookRates {
    std::map<char, Rate> nominal, sweep;  // by page type
    std::map<std::string, Rate> sweepBySurface, sweepByTilt;
    // Sweep frames answered -1 (cannot tell) and answered with another picture or 5.
    int unsure = 0, wrong = 0;
    int posesOutOfView = 0;
    int pages = 0;
};

const char* TypeName(char type) {
    return GameTypeName(type);
}

// Measures the pages `pick` chooses of every theme's book: per page, each picture covered in
// turn and none covered, once at the nominal pose and `sweepFrames` times over the sweep.
BookRates Measure(const std::function<bool(const ThemeSpec&, const BookPage&)>& pick, int sweepFrames,
                  std::uint32_t seed, UnusedTemplates unused = UnusedTemplates::Kept) {
    BookRates rates;
    platform::Runtime runtime;
    sim::VirtualTable table;
    std::mt19937 random(seed);
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    std::uint64_t frameIndex = 0;
    int sweepIndex = 0;  // alternates the surface over the sweep's frames
    const int side = static_cast<int>(std::lround(PageGeometry::kSide * kPrinterPixelsPerMm));
    for (const ThemeSpec& theme : Model().themes) {
        auto& object = runtime.CreateObject("Recognizer");
        auto& recognizer = object.AddComponent<TemplateRecognizerP>();
        const std::string error = ApplyScreenFields(theme.key, "TemplateRecognizerP", recognizer);
        EXPECT_EQ(error, "") << theme.key;
        if (!error.empty())
            return rates;
        const std::vector<BookPage> pages = PlanBook(Model(), theme);
        EXPECT_EQ(pages.size(), recognizer.sheetTemplate.size()) << theme.key;
        for (const BookPage& page : pages) {
            if (page.index >= static_cast<int>(recognizer.sheetTemplate.size()) || !pick(theme, page))
                continue;
            ++rates.pages;
            OpenPage(recognizer, page.index, unused);
            const cv::Mat printed = RenderBookPage(Model(), theme, page, LoadPicture, side);
            const int count = static_cast<int>(page.pictures.size());
            for (int covered = -1; covered < count; ++covered) {
                for (int f = 0; f <= sweepFrames; ++f, ++frameIndex) {
                    const bool sweep = f > 0;
                    sim::TableScene scene;
                    scene.board.outlineWidth = 0.0f;  // the printed board has no frame line
                    scene.seed = static_cast<std::uint64_t>(seed) * 100000 + frameIndex;
                    sim::Piece sheet;
                    sheet.kind = sim::PieceKind::Page;
                    sheet.size = {static_cast<float>(PageGeometry::kSide),
                                  static_cast<float>(PageGeometry::kSide)};
                    sheet.picture = printed;
                    sheet.thickness = 0.2f;
                    for (const PagePicture& picture : page.pictures) {
                        sheet.slots.emplace_back(picture.centreX - picture.side / 2,
                                                 picture.centreY - picture.side / 2, picture.side,
                                                 picture.side);
                    }
                    Pose pose =
                        NominalPose((covered + page.index) % 2 == 0 ? Surface::Plain : Surface::DarkMat);
                    float cardTurn = 6.0f, cardShiftX = 0.0f, cardShiftY = 0.0f;
                    if (sweep) {
                        // The page lies on the board a little askew; the card is laid roughly.
                        sheet.centre = {uniform(-4.0f, 4.0f), uniform(-3.0f, 3.0f)};
                        sheet.rotation = uniform(-3.0f, 3.0f);
                        cardTurn = uniform(-15.0f, 15.0f);
                        cardShiftX = uniform(-3.0f, 3.0f);
                        cardShiftY = uniform(-3.0f, 3.0f);
                    }
                    scene.pieces.push_back(sheet);
                    if (covered >= 0) {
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
                    const sim::PieceTruth* truth = frame.truth.First(sim::PieceKind::Page);
                    const int expected = covered < 0 ? 5 : covered;
                    EXPECT_TRUE(truth && truth->coveredPicture == expected)
                        << theme.key << " page " << page.index + 1;
                    const int answer = Answer(recognizer, frame.rgba);
                    std::ostringstream what;
                    what << theme.key << " page " << page.index + 1 << " (" << TypeName(page.type) << ", "
                         << count << " pictures), "
                         << (covered < 0 ? std::string("none covered")
                                         : "picture " + std::to_string(covered) + " covered")
                         << ", frame " << frameIndex << " (seed " << scene.seed << "), " << Describe(pose)
                         << ": answer " << answer;
                    if (page.type != 'I') {
                        what << ", printed {";
                        for (const PagePicture& picture : page.pictures)
                            what << ' ' << picture.tile.Description();
                        what << " }";
                        // The squares the tile path identified, by worth (1, 3, 5, 7 for pictures 0-3).
                        what << ", squares read as {";
                        for (const Orvo::OpenCV::Template* tile : recognizer.RecognizedData())
                            what << ' ' << tile->value;
                        what << " }";
                        if (truth && truth->corners.size() == 4) {
                            // The squares' areas in the frame, against the configured band.
                            const float side = static_cast<float>(PageGeometry::kSide);
                            const std::vector<cv::Point2f> pageCorners{
                                {0, 0}, {side, 0}, {side, side}, {0, side}};
                            const cv::Mat toFrame = cv::getPerspectiveTransform(pageCorners, truth->corners);
                            what << ", square areas {";
                            for (const cv::Rect2f& slot : sheet.slots) {
                                std::vector<cv::Point2f> square{slot.tl(),
                                                                {slot.x + slot.width, slot.y},
                                                                slot.br(),
                                                                {slot.x, slot.y + slot.height}};
                                cv::perspectiveTransform(square, square, toFrame);
                                what << ' ' << std::lround(cv::contourArea(square));
                            }
                            what << " } px, band " << std::lround(recognizer.minAreaPerc * 640 * 480) << "-"
                                 << std::lround(recognizer.maxAreaPerc * 640 * 480);
                        }
                    }
                    (sweep ? rates.sweep : rates.nominal)[page.type].Count(answer == expected, what.str());
                    if (sweep) {
                        rates.sweepBySurface[SurfaceName(pose.surface)].Count(answer == expected, what.str());
                        rates.sweepByTilt[pose.tilt <= 15.0f ? "tilt 0-15" : "tilt 15-25"].Count(
                            answer == expected, what.str());
                        if (answer != expected)
                            ++(answer == -1 ? rates.unsure : rates.wrong);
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
        std::printf("  %-15s nominal %d/%d (%.1f %%)\n", TypeName(type), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [type, rate] : rates.nominal) {
        for (const auto& failure : rate.failures) std::printf("    nominal failure: %s\n", failure.c_str());
    }
    for (const auto& [type, rate] : rates.sweep)
        std::printf("  %-15s sweep   %d/%d (%.1f %%)\n", TypeName(type), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [surface, rate] : rates.sweepBySurface)
        std::printf("  sweep on the %s: %d/%d (%.1f %%)\n", surface.c_str(), rate.right, rate.frames,
                    rate.Percent());
    for (const auto& [tilt, rate] : rates.sweepByTilt)
        std::printf("  sweep at %s: %d/%d (%.1f %%)\n", tilt.c_str(), rate.right, rate.frames,
                    rate.Percent());
    std::printf("  sweep errors: %d answered -1, %d answered wrongly\n", rates.unsure, rates.wrong);
    std::printf("all nominal: %s\nall sweep: %s\n", Total(rates.nominal).Summary().c_str(),
                Total(rates.sweep).Summary().c_str());
}

TEST(RoundTripBook, SampledPagesGiveTheRightAnswer) {
    // One page of each theme, a different activity from theme to theme, so that every page type and
    // picture count turns up.
    const BookRates rates = Measure(
        [](const ThemeSpec& theme, const BookPage& page) {
            return page.index == (theme.level * 10 + theme.theme) * 7 % theme.activityCount;
        },
        3, 20261223);
    Print(rates);
    const Rate nominal = Total(rates.nominal), sweep = Total(rates.sweep);
    EXPECT_EQ(nominal.right, nominal.frames) << nominal.Summary();
    EXPECT_GE(sweep.Percent(), 98.0) << sweep.Summary();
    RecordProperty("nominal", std::to_string(nominal.Percent()));
    RecordProperty("sweep", std::to_string(sweep.Percent()));
}

// Every page of every book in activity order, opt-in (a few minutes): run with
// --gtest_also_run_disabled_tests.
TEST(RoundTripBook, DISABLED_FullSweep) {
    const BookRates rates = Measure([](const ThemeSpec&, const BookPage&) { return true; }, 3, 11);
    Print(rates);
    const Rate nominal = Total(rates.nominal), sweep = Total(rates.sweep);
    EXPECT_EQ(nominal.right, nominal.frames) << nominal.Summary();
    EXPECT_GE(sweep.Percent(), 98.0) << sweep.Summary();
}

// The same with the answer templates that a page does not use made blank.
TEST(RoundTripBook, DISABLED_FullSweepWithUnusedTemplatesBlank) {
    const BookRates rates =
        Measure([](const ThemeSpec&, const BookPage&) { return true; }, 3, 11, UnusedTemplates::Blank);
    Print(rates);
    const Rate nominal = Total(rates.nominal), sweep = Total(rates.sweep);
    EXPECT_EQ(nominal.right, nominal.frames) << nominal.Summary();
    EXPECT_GE(sweep.Percent(), 98.0) << sweep.Summary();
}

}  // namespace
}  // namespace tools::roundtrip
