/*
 * Drives TemplateRecognizerTest through a small tuner screen and checks what it shows for pages
 * rendered on a virtual table. The fixture builds the widgets, assigns them to the recognizer and
 * takes one runtime step, so each test begins with the start-up values in place. A check hands a
 * rendered frame to AnalyseFrame and then calls StopButton, which evaluates that frame at the
 * threshold slider's current value; the slider therefore has to be set first. Results are read
 * back from the match text, the textures of the two images and the captured log.
 */
#include "book/recognition_test_screen.h"
#include "book/template_recognizer_p.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"

#include <gtest/gtest.h>

namespace {

using namespace book_pages;
using Orvo::OpenCV::TemplateRecognizerTest;

class TestScreen : public ::testing::Test {
  protected:
    TestScreen() {
        auto& screen = runtime.CreateObject("Tuner");
        matchText = &screen.AddChild("Match").AddComponent<platform::widgets::Text>();
        squareImg = &screen.AddChild("Square").AddComponent<platform::RawImage>();
        matchImg = &screen.AddChild("MatchImage").AddComponent<platform::RawImage>();
        thresholdSlider = &screen.AddChild("Threshold").AddComponent<platform::widgets::Slider>();
        thresholdText = &screen.AddChild("ThresholdText").AddComponent<platform::widgets::Text>();
        imageSlider = &screen.AddChild("Image").AddComponent<platform::widgets::Slider>();
        imageText = &screen.AddChild("ImageText").AddComponent<platform::widgets::Text>();
        imageSlider->maxValue = 10.0f;
        recognizer = &screen.AddComponent<TemplateRecognizerTest>();
        recognizer->m_matchResult = matchText;
        recognizer->m_squareImg = squareImg;
        recognizer->m_matchImg = matchImg;
        recognizer->m_thresholdSlider = thresholdSlider;
        recognizer->m_thresholdSliderText = thresholdText;
        recognizer->m_imageSlider = imageSlider;
        recognizer->m_imageSliderText = imageText;
        recognizer->minAreaPerc = 0.003f;
        // The page with four pictures that the counting tests also render, so what lies on the
        // table matches this sheet.
        recognizer->sheetTemplate = {Sheet(PageSpec{GameType::Image, 4, 0, {}, {}})};
        thresholdSlider->onValueChanged.AddListener(
            [this](float) { recognizer->OnThresholdSliderValueChange(); });
        imageSlider->onValueChanged.AddListener([this](float) { recognizer->OnImageSliderValueChange(); });
        // The widgets and listeners must be attached before this first tick, because the first
        // test reads the start values and captions without stepping again.
        runtime.Step();
    }

    // Analyses a frame of a page and runs the scheduled step on it.
    void Check(const PageSpec& spec, const std::vector<int>& covered) {
        // Tilt and scene seed are fixed, so two checks of the same page differ just in the covered
        // pictures and the slider, and their results can be compared.
        View view;
        view.tilt = 9.0f;
        cv::Mat frame = table.Render(Scene(spec, view, covered, 5)).rgba;
        recognizer->AnalyseFrame(frame);
        recognizer->StopButton();
    }

    // Owns the objects behind the widget and recognizer pointers below, which are borrowed and
    // valid while those objects live.
    platform::Runtime runtime;
    sim::VirtualTable table;
    TemplateRecognizerTest* recognizer = nullptr;
    platform::widgets::Text* matchText = nullptr;
    platform::RawImage* squareImg = nullptr;
    platform::RawImage* matchImg = nullptr;
    platform::widgets::Slider* thresholdSlider = nullptr;
    platform::widgets::Text* thresholdText = nullptr;
    platform::widgets::Slider* imageSlider = nullptr;
    platform::widgets::Text* imageText = nullptr;
};

TEST_F(TestScreen, SlidersStartAtTheirValuesAndTheImagesAreHidden) {
    EXPECT_FLOAT_EQ(thresholdSlider->Value(), 0.38f);
    EXPECT_FLOAT_EQ(imageSlider->Value(), 4.0f);
    EXPECT_EQ(thresholdText->text, "0.38");
    EXPECT_EQ(imageText->text, "4");
    EXPECT_FALSE(squareImg->object().IsActiveSelf());
    EXPECT_FALSE(matchImg->object().IsActiveSelf());
    // A plain TemplateRecognizerP lowers this cap to 30 when it is created.
    EXPECT_EQ(runtime.clock().FrameRateCap(), 60) << "the test screen does not cap the frame rate";
}

TEST_F(TestScreen, SumOfTheFourPicturesAtTheSliderThreshold) {
    // The pictures of these pages correlate with the page elsewhere up to about 0.65; the tuner
    // finds a threshold above that.
    thresholdSlider->SetValue(kPageThreshold);
    Check(PageSpec{GameType::Image, 4, 0, {}, {}}, {});
    // The pictures are worth 1, 3, 5 and 7, so a full page adds up to 16; with picture 3 covered
    // its 7 is missing and 9 remains.
    EXPECT_EQ(matchText->text, "match: 16");
    Check(PageSpec{GameType::Image, 4, 0, {}, {}}, {3});
    EXPECT_EQ(matchText->text, "match: 9");
    EXPECT_TRUE(squareImg->object().IsActiveSelf());
    EXPECT_TRUE(matchImg->object().IsActiveSelf());
    // Every placement above the threshold is framed in red on the match view; at the slider's
    // start value of 0.38 far more placements pass than at the page's own threshold.
    auto framed = [this] {
        // Counts pure red pixels (255, 0, 0), not placements: where frames overlap, a pixel counts
        // once.
        std::vector<cv::Mat> channels;
        cv::split(matchImg->GetTexture()->Pixels(), channels);
        return cv::countNonZero((channels[0] == 255) & (channels[1] == 0) & (channels[2] == 0));
    };
    const int framedAtPageThreshold = framed();
    // Keeps the ratio below meaningful: with zero here, a single red pixel would be enough to pass
    // it.
    EXPECT_GT(framedAtPageThreshold, 0);
    thresholdSlider->SetValue(0.38f);
    // Same page, same covered picture and same seed as the check before, so the extra red comes
    // from the lower threshold alone.
    Check(PageSpec{GameType::Image, 4, 0, {}, {}}, {3});
    EXPECT_GT(framed(), 2 * framedAtPageThreshold);
}

TEST_F(TestScreen, APictureTurnedAQuarterIsNotFoundAndTheCheckIsUnsharpened) {
    thresholdSlider->SetValue(kPageThreshold);
    Check(PageSpec{GameType::Image, 4, 0, {}, {0, 1, 0, 0}}, {});
    // The turned picture is number 1, worth 3, so 16 - 3 = 13 is left.
    EXPECT_EQ(matchText->text, "match: 13");
    // The straightened page is shown as it is, not sharpened and lifted.
    ASSERT_TRUE(squareImg->GetTexture());
    cv::Scalar mean = cv::mean(squareImg->GetTexture()->Pixels());
    EXPECT_LT(mean[0], 250.0);
}

TEST_F(TestScreen, TheImageSliderOnlyChangesItsCaption) {
    thresholdSlider->SetValue(kPageThreshold);
    Check(PageSpec{GameType::Image, 4, 0, {}, {}}, {});
    const std::string before = matchText->text;
    imageSlider->SetValue(7.0f);
    EXPECT_EQ(imageText->text, "7");
    EXPECT_FLOAT_EQ(recognizer->Threshold(), kPageThreshold);
    // Evaluates the frame from the earlier check once more, so an effect of the image slider on
    // the result would show in the text.
    recognizer->StopButton();
    EXPECT_EQ(matchText->text, before);
}

TEST_F(TestScreen, WithoutAPlayAreaEveryScheduledStepLogsIt) {
    platform::LogCapture log;
    cv::Mat table(480, 640, CV_8UC4, cv::Scalar(92, 84, 78, 255));
    recognizer->AnalyseFrame(table);
    // Scheduled 3 s after the start, then every 0.5 s: two steps by 3.5 s.
    runtime.Steps(3 * 60 + 30 + 2);
    // The 212 ticks are about 3.53 s at 60 a second: past the runs at 3 s and 3.5 s, and short of
    // a third one at 4 s.
    EXPECT_EQ(log.Count("First contour null"), 2);
    EXPECT_EQ(matchText->text, "");
}

TEST_F(TestScreen, WithoutAPageOutlineItSaysSo) {
    platform::LogCapture log;
    sim::TableScene scene = Scene(PageSpec{GameType::Image, 4, 0, {}, {}}, View{}, {}, 3);
    // Takes the page off the table but leaves the board, so the search for the play area succeeds
    // and the one for the page outline inside it fails.
    scene.pieces.clear();
    cv::Mat frame = table.Render(scene).rgba;
    recognizer->AnalyseFrame(frame);
    recognizer->StopButton();
    EXPECT_TRUE(log.Contains("Second contour null"));
}

}  // namespace
