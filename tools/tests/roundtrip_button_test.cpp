// The colouring sheets as printed (the sheet is the board: the framed page on the left, the round
// button on the right), drawn at printer resolution by the print code and shown to the colouring
// screen's button recognizer, configured from that screen's scene file. A presentation is a run of
// frames with the sheet in view after a frame without it; it must trigger exactly one capture, on
// the printed button.

#include "recognition/button_recogniser.h"
#include "tools/book_plan.h"
#include "tools/colouring_art.h"
#include "tools/tests/roundtrip_support.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tools::roundtrip {
namespace {

using Orvo::OpenCV::ButtonRecogniser;

// Checks that the recognizer fires once, and in the right place, each time a sheet comes into
// view. ColouringSheets draws every sheet into a picture, and Measure lays each picture on a
// virtual table under one nominal pose and several random ones. One recognizer per sheet sees all
// its presentations in order, so its state carries over and the frame without the sheet has to
// come first in each. Results are counted per presentation, and the tests hold the nominal ones to
// perfection and the random ones to 98 percent.
constexpr int kFramesPerPresentation = 6;

struct Sheet {
    std::string theme, label;
    cv::Mat picture;
};

// The A4 colouring sheets: the page at its place on the sheet and the button centred in the room
// to its right, as colouring-<key>.pdf prints them on A4.
std::vector<Sheet> ColouringSheets() {
    std::vector<Sheet> sheets;
    for (const ThemeSpec& theme : Model().themes) {
        if (!theme.hasColouring)
            continue;
        for (std::size_t i = 0; i < theme.colouring.size(); ++i) {
            const cv::Mat line =
                ReadPngRgba(kBuilt / ".work" / "colouring" / (theme.colouring[i] + "-line.png"));
            const std::string caption = theme.name + "  -  " + std::to_string(i + 1);
            Sheet sheet{
                theme.key, theme.key + " drawing " + std::to_string(i + 1) + " (" + theme.colouring[i] + ")",
                RenderPrinted(
                    ColouringGeometry::kSheetWidth, ColouringGeometry::kSheetHeight, [&](cairo_t* cr) {
                        // The shift applies to the page alone; without the restore the button
                        // below, placed in sheet coordinates, would be moved by the page's offset
                        // too.
                        cairo_save(cr);
                        cairo_translate(cr, ColouringGeometry::kPageLeft,
                                        (ColouringGeometry::kSheetHeight - PageGeometry::kSide) / 2);
                        DrawColouringPage(cr, line, caption);
                        cairo_restore(cr);
                        DrawRoundButton(cr, ColouringGeometry::kButtonCentreX,
                                        ColouringGeometry::kSheetHeight / 2);
                    })};
            sheets.push_back(sheet);
        }
    }
    return sheets;
}

// A presentation counts once as right or wrong, however many frames it has; the frame totals are
// only reported. Skipped poses enter neither rate.
struct ButtonRates {
    Rate nominal, sweep;  // presentations
    int nominalFrames = 0, sweepFrames = 0;
    int posesOutOfView = 0;
    std::map<std::string, Rate> sweepBySurface;
};

// Runs sweepPresentations + 1 presentations per sheet, number 0 being the nominal one, so an
// argument of 3 gives four. Returns early, with the counts so far, if a recognizer cannot be
// configured.
ButtonRates Measure(int sweepPresentations, std::uint32_t seed) {
    ButtonRates rates;
    sim::VirtualTable table;
    // One generator serves all sheets in turn, so adding a sheet or a presentation shifts the
    // random poses of everything after it.
    std::mt19937 random(seed);
    std::uint64_t frameIndex = 0;
    int sweepIndex = 0;  // alternates the surface over the sweep's presentations
    const std::vector<Sheet> sheets = ColouringSheets();
    EXPECT_FALSE(sheets.empty());
    for (const Sheet& sheet : sheets) {
        ButtonRecogniser recognizer;
        const std::string error = ApplyScreenFields(sheet.theme + "C", "ButtonRecogniser", recognizer);
        EXPECT_EQ(error, "") << sheet.label;
        // The expectation above has already failed the test; gtest's ASSERT macros cannot be used
        // here because the function returns a value.
        if (!error.empty())
            return rates;
        for (int presentation = 0; presentation <= sweepPresentations; ++presentation) {
            const bool sweep = presentation > 0;
            sim::TableScene scene;
            scene.board.picture = sheet.picture;
            scene.board.size = {static_cast<float>(ColouringGeometry::kSheetWidth),
                                static_cast<float>(ColouringGeometry::kSheetHeight)};
            scene.board.outlineWidth = 0.0f;
            Pose pose = sweep ? RandomPose(random, scene, sweepIndex++) : NominalPose(Surface::Plain);
            Apply(pose, scene);
            // This check comes before any frame is analysed, so a skipped pose leaves the
            // recognizer and frameIndex untouched.
            if (!BoardInView(scene, 4.0f)) {
                ++rates.posesOutOfView;
                continue;
            }
            // The sheet taken away between presentations: the table alone.
            sim::TableScene empty = scene;
            empty.showBoard = false;
            cv::Mat emptyFrame = table.Render(empty).rgba;
            recognizer.AnalyseFrame(emptyFrame);

            const cv::Matx33d toImage = sim::VirtualTable::BoardToImage(scene.camera);
            // Board coordinates start at the sheet's centre, hence the subtraction of half the
            // width and the 0 for a button at half height. The result is homogeneous and becomes a
            // pixel only after division by its third component.
            const cv::Vec3d button =
                toImage *
                cv::Vec3d(ColouringGeometry::kButtonCentreX - ColouringGeometry::kSheetWidth / 2, 0.0, 1.0);
            const cv::Point2d buttonPixel(button[0] / button[2], button[1] / button[2]);
            int captures = 0, onButton = 0, firstCapture = -1, withoutBoard = 0, withoutPage = 0;
            for (int f = 0; f < kFramesPerPresentation; ++f, ++frameIndex) {
                // Widened before multiplying, since 20261223 * 100000 does not fit in 32 bits.
                // frameIndex runs on across presentations, so each frame gets its own seed.
                scene.seed = static_cast<std::uint64_t>(seed) * 100000 + frameIndex;
                cv::Mat frame = table.Render(scene).rgba;
                const bool detected = recognizer.AnalyseFrame(frame);
                withoutBoard += recognizer.BoardContour() ? 0 : 1;
                // Counted only when the board was found, so a frame adds to at most one of the two
                // tallies.
                withoutPage += recognizer.BoardContour() && !recognizer.PageContour() ? 1 : 0;
                if (detected) {
                    ++captures;
                    if (firstCapture < 0)
                        firstCapture = f;
                    // Read only after a detection, as the dereference needs a circle to be
                    // present.
                    const cv::Vec3f circle = *recognizer.DetectedCircle();
                    if (cv::norm(cv::Point2d(circle[0], circle[1]) - buttonPixel) < 8.0)
                        ++onButton;
                }
            }
            (sweep ? rates.sweepFrames : rates.nominalFrames) += kFramesPerPresentation;
            std::ostringstream what;
            // frameIndex has already moved past this presentation, so the first one is reported as
            // frames 0-5.
            what << sheet.label << ", presentation " << presentation << " (frames "
                 << frameIndex - kFramesPerPresentation << "-" << frameIndex - 1 << ", seed " << seed << "), "
                 << Describe(pose) << ": " << captures << " captures, " << onButton
                 << " on the button, first in frame " << firstCapture << "; " << withoutBoard
                 << " frames without the board, " << withoutPage << " without the page";
            // Both conditions are needed: two captures with one on the button fail, and so does a
            // single capture 8 pixels or more away from it.
            const bool right = captures == 1 && onButton == 1;
            (sweep ? rates.sweep : rates.nominal).Count(right, what.str());
            if (sweep)
                rates.sweepBySurface[SurfaceName(pose.surface)].Count(right, what.str());
        }
    }
    return rates;
}

void Print(const ButtonRates& rates) {
    std::printf("nominal (%d frames): presentations %s\n", rates.nominalFrames,
                rates.nominal.Summary().c_str());
    std::printf("sweep (%d frames): presentations %s\n", rates.sweepFrames, rates.sweep.Summary().c_str());
    // rate.frames holds presentations here, because Count is called once for each.
    for (const auto& [surface, rate] : rates.sweepBySurface)
        std::printf("  sweep on the %s: %d/%d (%.1f %%)\n", surface.c_str(), rate.right, rate.frames,
                    rate.Percent());
    std::printf("poses that did not show the whole sheet, skipped: %d\n", rates.posesOutOfView);
}

TEST(RoundTripButton, EachPresentationOfAColouringSheetCapturesOnce) {
    const ButtonRates rates = Measure(3, 20261223);
    Print(rates);
    EXPECT_EQ(rates.nominal.right, rates.nominal.frames) << rates.nominal.Summary();
    EXPECT_GE(rates.sweep.Percent(), 98.0) << rates.sweep.Summary();
    RecordProperty("nominal", std::to_string(rates.nominal.Percent()));
    RecordProperty("sweep", std::to_string(rates.sweep.Percent()));
}

// The longer sweep, opt-in: run with --gtest_also_run_disabled_tests.
TEST(RoundTripButton, DISABLED_FullSweep) {
    const ButtonRates rates = Measure(20, 11);
    Print(rates);
    EXPECT_EQ(rates.nominal.right, rates.nominal.frames) << rates.nominal.Summary();
    EXPECT_GE(rates.sweep.Percent(), 98.0) << rates.sweep.Summary();
}

}  // namespace
}  // namespace tools::roundtrip
