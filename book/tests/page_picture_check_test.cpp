/*
 * Runs the page check end to end on rendered frames, then its image steps alone. The fixture's
 * Check renders a page, lets the recognizer analyse it and passes the stored snapshot to
 * MyProcessCameraMat, which leaves its results in matchIndex, the text and the two views. Those
 * fields persist between calls, so the tests read them right after a check or plant a known value
 * first. The picture search and the page blur are measured against OpenCV's own matchTemplate and
 * GaussianBlur on generated images, with seeds or OpenCV's default generator supplying the pixels.
 */
#include "book/page_blur.h"
#include "book/picture_search.h"
#include "book/template_recognizer_p.h"
#include "recognition/opencv_copies.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include "platform/runtime.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/text.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using namespace book_pages;
using Orvo::OpenCV::ContourData;
using Orvo::OpenCV::PagePictureSearch;
using Orvo::OpenCV::PageSnapshot;
using Orvo::OpenCV::TemplateRecognizerP;

// A scene with one recognizer wired by hand to its text and two image views. GoogleTest builds a
// new fixture for each test, so a test may change templates or flags without restoring them.
class PageCheck : public ::testing::Test {
  protected:
    PageCheck() {
        auto& object = runtime.CreateObject("Book");
        matchText = &object.AddChild("Count").AddComponent<platform::widgets::Text>();
        squareImg = &object.AddChild("Square").AddComponent<platform::RawImage>();
        matchImg = &object.AddChild("Match").AddComponent<platform::RawImage>();
        recognizer = &object.AddComponent<TemplateRecognizerP>();
        recognizer->m_matchResult = matchText;
        recognizer->m_squareImg = squareImg;
        recognizer->m_matchImg = matchImg;
    }

    // Analyses a frame of `spec` with `covered` under cards and runs one check on its snapshot.
    int Check(const PageSpec& spec, const std::vector<int>& covered, std::uint64_t seed = 21) {
        View view;
        // Tilt and noise mean the printed pictures are neither square-on nor pixel-exact in the
        // frame, so the page has to be straightened and the matching has to tolerate differences.
        view.tilt = 12.0f;
        view.noise = 2.0f;
        cv::Mat frame = table.Render(Scene(spec, view, covered, seed)).rgba;
        recognizer->AnalyseFrame(frame);
        const auto snapshot = recognizer->LatestSnapshot();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function returning int. Without a snapshot the function therefore carries on and
        // returns the matchIndex left by an earlier check.
        EXPECT_TRUE(snapshot && snapshot->boundingContour && snapshot->m_secondcontour) << "seed " << seed;
        if (snapshot)
            recognizer->MyProcessCameraMat(*snapshot);
        return recognizer->matchIndex;
    }

    platform::Runtime runtime;
    sim::VirtualTable table;
    // These pointers are not owned: they refer to components added to objects of the runtime above
    // and are valid only as long as those exist.
    TemplateRecognizerP* recognizer = nullptr;
    platform::widgets::Text* matchText = nullptr;
    platform::RawImage* squareImg = nullptr;
    platform::RawImage* matchImg = nullptr;
};

// The four pictures are worth 1, 3, 5 and 7. All visible gives 16 and the answer 5, which stands
// for nothing covered. Covering picture 0 leaves 16 - 1 = 15, and covering picture 3 leaves 16 - 7
// = 9; the answer is then the index of the covered picture.
TEST_F(PageCheck, FourPicturesVisibleSumSixteenAndACoveredOneIsTheAnswer) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    EXPECT_EQ(Check(spec, {}), 5);
    EXPECT_EQ(matchText->text, "16");
    EXPECT_EQ(Check(spec, {0}), 0);
    EXPECT_EQ(matchText->text, "15");
    EXPECT_EQ(Check(spec, {3}), 3);
    EXPECT_EQ(matchText->text, "9");
    // The straightened, sharpened page is what the square view shows.
    ASSERT_TRUE(recognizer->FinalTexture());
    // Compares the texture objects, not their pixels: the view must hold the very texture that
    // FinalTexture returns.
    EXPECT_EQ(squareImg->GetTexture(), recognizer->FinalTexture());
    EXPECT_EQ(recognizer->FinalTexture()->Width(), 256);
}

// The recognizer is configured with upright pictures while the rendered page has them turned by 1,
// 0 and 3 quarter turns, so a match has to come from trying turned pictures. Three visible
// pictures give 1 + 3 + 5 = 9, and here too 5 means that none is covered.
TEST_F(PageCheck, APicturePrintedAQuarterTurnRotatedIsStillFound) {
    const PageSpec printed{GameType::Image, 3, 0, {}, {1, 0, 3}};
    ConfigureFor(*recognizer, PageSpec{GameType::Image, 3, 0, {}, {}});
    EXPECT_EQ(Check(printed, {}), 5);
    EXPECT_EQ(matchText->text, "9");
    EXPECT_EQ(Check(printed, {2}), 2);
}

TEST_F(PageCheck, TheMatchViewShowsTheWorthsOfThePicturesFound) {
    const PageSpec spec{GameType::Image, 2, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    ASSERT_EQ(Check(spec, {}), 5);
    ASSERT_TRUE(matchImg->GetTexture());
    // The worths are written in green over the page: the match view differs from the page there.
    cv::Mat difference;
    cv::absdiff(matchImg->GetTexture()->Pixels(), recognizer->FinalTexture()->Pixels(), difference);
    std::vector<cv::Mat> channels;
    cv::split(difference, channels);
    // Channel 1 is green. Asking for more than 20 changed pixels requires real strokes of writing
    // rather than a few stray differences.
    EXPECT_GT(cv::countNonZero(channels[1]), 20);
    // ... and nowhere outside the two pictures' halves of the page.
    EXPECT_EQ(cv::countNonZero(channels[1](cv::Rect(0, 0, 256, 40))), 0);
}

TEST_F(PageCheck, NothingChangesWithoutBothOutlinesOrFourCorners) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    ASSERT_EQ(Check(spec, {}), 5);
    const auto good = recognizer->LatestSnapshot();
    // A marker that differs from the 5 just found and from the -1 of a check without an answer. If
    // it is still 1 afterwards, the check returned before writing any result.
    recognizer->matchIndex = 1;

    // Works on a copy, because the intact snapshot is needed again for the last case below.
    PageSnapshot noPage = *good;
    noPage.m_secondcontour.reset();
    recognizer->MyProcessCameraMat(noPage);
    EXPECT_EQ(recognizer->matchIndex, 1) << "no page outline";

    // With isTestingEditor the play area is straightened, but a page outline must still exist.
    recognizer->isTestingEditor = true;
    recognizer->MyProcessCameraMat(noPage);
    EXPECT_EQ(recognizer->matchIndex, 1) << "testing editor without a page outline";
    recognizer->isTestingEditor = false;

    PageSnapshot pentagon = *good;
    pentagon.m_secondcontour = ContourData({{100, 100}, {300, 80}, {420, 200}, {320, 380}, {120, 360}});
    recognizer->MyProcessCameraMat(pentagon);
    EXPECT_EQ(recognizer->matchIndex, 1) << "a page outline of 5 corners";

    // Comes last because it changes the page itself: the snapshot is the good one again, so only
    // the game type can stop this check.
    recognizer->sheetTemplate[0].m_gameType = GameType::Numbers;
    recognizer->MyProcessCameraMat(*good);
    EXPECT_EQ(recognizer->matchIndex, 1) << "a number page is not checked";
}

TEST_F(PageCheck, TestingEditorStraightensThePlayArea) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    ASSERT_EQ(Check(spec, {}), 5);
    // Cloned so that the comparison below holds its own pixels even if the next check writes into
    // the same buffer.
    const cv::Mat page = recognizer->FinalTexture()->Pixels().clone();
    recognizer->isTestingEditor = true;
    // The same snapshot is checked again, so the flag is the only thing that can account for a
    // different result.
    recognizer->MyProcessCameraMat(*recognizer->LatestSnapshot());
    // The board is larger than the page: its pictures shrink and are no longer found at their size.
    EXPECT_GT(cv::norm(recognizer->FinalTexture()->Pixels(), page, cv::NORM_L1), 0.0);
    EXPECT_EQ(recognizer->matchIndex, -1);
}

// On a flat image sharpening changes nothing, which leaves only the lift: 100 becomes 150, 20
// becomes 70, and 210 would become 260 but saturates at 255, as does the alpha.
TEST(FilterImage, SharpensAndLiftsByFifty) {
    cv::Mat flat(64, 64, CV_8UC4, cv::Scalar(100, 210, 20, 255));
    cv::Mat filtered = TemplateRecognizerP::FilterImage(flat);
    EXPECT_EQ(filtered.type(), CV_8UC4);
    EXPECT_EQ(filtered.at<cv::Vec4b>(10, 10), cv::Vec4b(150, 255, 70, 255));
    // An edge gets steeper: the dark side darker than its lift, the light side saturated.
    cv::Mat edge(64, 64, CV_8UC4, cv::Scalar(60, 60, 60, 255));
    edge(cv::Rect(32, 0, 32, 64)).setTo(cv::Scalar(160, 160, 160, 255));
    filtered = TemplateRecognizerP::FilterImage(edge);
    // Column 30 lies just on the dark side of the edge at column 32 and column 33 just on the
    // light side. The lift alone would give 110 and 210, so going past both values proves the
    // sharpening.
    EXPECT_LT(filtered.at<cv::Vec4b>(32, 30)[0], 60 + 50);
    EXPECT_GT(filtered.at<cv::Vec4b>(32, 33)[0], 160 + 50);
}

// Pairmatch takes the number of pictures and returns the sum of the worths found, here on the page
// left by the Check before it. Counts outside 2 to 4 give 0.
TEST_F(PageCheck, PairmatchOnlyForTwoToFourPicturesAndOversizedPicturesAreNotFound) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    ASSERT_EQ(Check(spec, {}), 5);
    EXPECT_EQ(recognizer->Pairmatch(5), 0);
    EXPECT_EQ(recognizer->Pairmatch(1), 0);
    EXPECT_EQ(recognizer->Pairmatch(4), 16);
    // At 300 pixels wide this picture cannot fit into the 256 pixel page, so its worth of 5 drops
    // out and 16 - 5 = 11 remains, while the other pictures still count.
    recognizer->sheetTemplate[0].texture[2] = std::make_shared<platform::Texture>(300, 40);
    EXPECT_EQ(recognizer->Pairmatch(4), 16 - 5);
}

// The cells above the threshold, as matchTemplate followed by threshold decides them.
cv::Mat AboveThreshold(const cv::Mat& scores, float threshold) {
    // A score equal to the threshold is not above it: at 0.5 a score of 0.5 becomes 0 and 0.6
    // stays, giving 0 and 255 in the mask. The final comparison with 0 works only for thresholds
    // that are not negative.
    cv::Mat kept;
    cv::threshold(scores, kept, threshold, 1, cv::THRESH_TOZERO);
    return kept > 0;
}

// Only the decision per cell is compared, since the scores in fast need not equal those of
// matchTemplate. Step 0 searches the clean page, step 1 the page after drawing on it, and step 2
// looks for the picture with a transparent hole on that marked page.
TEST(PagePictureSearch, DecidesTheCellsAboveTheThresholdAsMatchTemplateAlsoAfterDrawingAndWithAlpha) {
    cv::Mat clean(256, 256, CV_8UC4);
    cv::randu(clean, 0, 256);
    cv::GaussianBlur(clean, clean, cv::Size(9, 9), 3);
    std::vector<cv::Mat> channels;
    cv::split(clean, channels);
    channels[3].setTo(255);
    cv::merge(channels, clean);
    const cv::Mat picture = clean(cv::Rect(60, 90, 57, 57)).clone();
    cv::Mat translucent = picture.clone();
    cv::circle(translucent, cv::Point(28, 28), 10, cv::Scalar(0, 0, 0, 0), cv::FILLED);
    PagePictureSearch search;
    cv::Mat fast, direct;
    for (const float threshold : {0.3f, 0.42f, 0.6f, 0.9f}) {
        // Each threshold starts from an unmarked copy, because step 1 draws into the page.
        cv::Mat page = clean.clone();
        search.SetPage(page);
        for (int step = 0; step < 3; ++step) {
            if (step == 1) {
                // Marks beside the picture, inside windows that overlap it.
                for (int x = 130; x < 150; x += 3)
                    cv::putText(page, "5", cv::Point(x, 120), cv::FONT_HERSHEY_COMPLEX, 1,
                                cv::Scalar(0, 255, 0, 255), 1);
                // The held page was edited in place, so the search is told before it is used
                // again.
                search.PageChanged(page);
            }
            const cv::Mat& searched = step == 2 ? translucent : picture;
            search.Search(page, searched, threshold, fast);
            cv::matchTemplate(page, searched, direct, cv::TM_CCOEFF_NORMED);
            EXPECT_EQ(cv::countNonZero(AboveThreshold(fast, threshold) != AboveThreshold(direct, threshold)),
                      0)
                << "threshold " << threshold << ", step " << step;
            if (step < 2) {
                // The picture was cut at x 60, y 90, and at() takes the row first. The marks start
                // to the right of its last column, 116, so this window still matches in step 1. In
                // step 2 the hole may push the score below the threshold, so nothing is asked
                // there.
                EXPECT_GT(fast.at<float>(90, 60), threshold)
                    << "threshold " << threshold << ", step " << step;
            }
        }
    }
    // Shows that the search settled some cases itself; otherwise the agreement above could come
    // from matchTemplate being compared with itself.
    EXPECT_GT(search.DecidedSearches(), 0);
    // A threshold outside (0, 1) is left to matchTemplate.
    EXPECT_TRUE(search.Search(clean, picture, 1.0f, fast));
    cv::matchTemplate(clean, picture, direct, cv::TM_CCOEFF_NORMED);
    EXPECT_EQ(cv::norm(fast, direct, cv::NORM_INF), 0.0);
}

// Odd and non-square page sizes (another templateSize), a picture that is not square in its four
// turns, and marks drawn one after another at the top, in the middle and on the last rows.
TEST(PagePictureSearch, OtherSizesTurnsAndMarksAnywhere) {
    for (const cv::Size size : {cv::Size(243, 250), cv::Size(200, 200), cv::Size(256, 231)}) {
        cv::Mat page(size, CV_8UC4);
        cv::randu(page, 0, 256);
        cv::GaussianBlur(page, page, cv::Size(11, 11), 4);
        // The 47 pixel wide picture fits entirely into this 60 pixel strip at columns 0 to 13.
        // Such a window has no variance, so the normalised score has a zero denominator there.
        page(cv::Rect(0, 0, 60, size.height)).setTo(cv::Scalar(255, 255, 255, 255));  // flat windows too
        cv::Mat picture = page(cv::Rect(70, 80, 47, 39)).clone();
        PagePictureSearch search;
        search.SetPage(page);
        cv::Mat fast, direct;
        // -1 draws nothing new. Marks are never erased, so later turns also search a page carrying
        // all earlier ones.
        const int rowsForMarks[] = {-1, 12, size.height / 2, size.height - 2};
        for (int turn = 0; turn < 4; ++turn) {
            for (const int markRow : rowsForMarks) {
                if (markRow >= 0) {
                    cv::putText(page, "7", cv::Point(20 + 30 * turn, markRow), cv::FONT_HERSHEY_COMPLEX, 1,
                                cv::Scalar(0, 255, 0, 255), 1);
                    search.PageChanged(page);
                }
                for (const float threshold : {0.42f, 0.8f}) {
                    search.Search(page, picture, threshold, fast);
                    cv::matchTemplate(page, picture, direct, cv::TM_CCOEFF_NORMED);
                    EXPECT_EQ(cv::countNonZero(AboveThreshold(fast, threshold) !=
                                               AboveThreshold(direct, threshold)),
                              0)
                        << "page " << size << ", turn " << turn << ", mark on row " << markRow
                        << ", threshold " << threshold;
                }
            }
            // The picture alternates between 47 by 39 and 39 by 47, so the size of the score
            // matrix changes from turn to turn while the page stays loaded.
            cv::rotate(picture, picture, cv::ROTATE_90_CLOCKWISE);
        }
        EXPECT_GT(search.DecidedSearches(), 0) << "page " << size;
    }
}

// What a search falls back on near the threshold: matchTemplate's scores float for float, also
// after drawing, on other page sizes and for turned pictures.
TEST(PagePictureSearch, MatchTemplateScoresAreMatchTemplatesFloats) {
    // Equality to the last bit is only demanded when kOpenCvCopies is set; otherwise the test
    // reports itself as skipped with the reason instead of passing.
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    for (const cv::Size size : {cv::Size(256, 256), cv::Size(243, 250)}) {
        cv::Mat page(size, CV_8UC4);
        cv::randu(page, 0, 256);
        cv::GaussianBlur(page, page, cv::Size(7, 7), 3);
        page(cv::Rect(0, 0, 70, size.height)).setTo(cv::Scalar(255, 255, 255, 255));
        cv::Mat picture = page(cv::Rect(90, 60, 57, 50)).clone();
        PagePictureSearch search;
        search.SetPage(page);
        cv::Mat ours, expected;
        for (int turn = 0; turn < 4; ++turn) {
            // Turns 0 and 1 score the unmarked page, turns 2 and 3 the marked one, so both picture
            // shapes are covered before and after the change.
            if (turn == 2) {
                cv::putText(page, "3", cv::Point(120, 100), cv::FONT_HERSHEY_COMPLEX, 1,
                            cv::Scalar(0, 255, 0, 255), 1);
                search.PageChanged(page);
            }
            ASSERT_TRUE(search.MatchTemplateScores(picture, ours)) << "page " << size << ", turn " << turn;
            cv::matchTemplate(page, picture, expected, cv::TM_CCOEFF_NORMED);
            ASSERT_EQ(ours.size(), expected.size());
            EXPECT_EQ(cv::countNonZero(ours != expected), 0) << "page " << size << ", turn " << turn;
            cv::rotate(picture, picture, cv::ROTATE_90_CLOCKWISE);
        }
    }
}

// A page other than the one the search holds (same size) is taken as a new page.
TEST(PagePictureSearch, AnotherPageIsSearchedAsItIs) {
    cv::Mat first(200, 200, CV_8UC4), second(200, 200, CV_8UC4);
    cv::randu(first, 0, 256);
    cv::randu(second, 0, 256);
    cv::GaussianBlur(first, first, cv::Size(7, 7), 2);
    cv::GaussianBlur(second, second, cv::Size(7, 7), 2);
    const cv::Mat picture = second(cv::Rect(30, 40, 50, 50)).clone();
    PagePictureSearch search;
    search.SetPage(first);
    cv::Mat fast, direct;
    // The search was given first but is handed second. Scores taken from first would miss the
    // picture, which was cut from second at x 30, y 40 and must score close to 1 at row 40, column
    // 30.
    search.Search(second, picture, 0.5f, fast);
    cv::matchTemplate(second, picture, direct, cv::TM_CCOEFF_NORMED);
    EXPECT_EQ(cv::countNonZero(AboveThreshold(fast, 0.5f) != AboveThreshold(direct, 0.5f)), 0);
    EXPECT_EQ(fast.at<float>(40, 30) > 0.99f, true);
}

TEST(PageBlur, GivesGaussianBlursPixels) {
    if (!Orvo::OpenCV::kOpenCvCopies)
        GTEST_SKIP() << Orvo::OpenCV::kOpenCvCopiesSkipped;
    cv::RNG random(5);
    for (const double sigma : {10.0, 4.0, 1.2}) {
        // Its own filter, not the fallback, is what is compared.
        EXPECT_TRUE(Orvo::OpenCV::PageBlurFiltersItself(sigma)) << "sigma " << sigma;
        for (const int type : {CV_8UC4, CV_8UC3, CV_8UC1}) {
            // At sigma 10 the kernel for 8-bit images is 61 pixels wide, 30 to each side. On the
            // 40 by 33 image it overhangs an edge at every pixel, so the border handling takes
            // part in each result.
            for (const cv::Size size : {cv::Size(256, 256), cv::Size(97, 64), cv::Size(40, 33)}) {
                cv::Mat image(size, type);
                random.fill(image, cv::RNG::UNIFORM, 0, 256);
                // One size is smoothed first, so that gentle gradients are compared as well as raw
                // noise.
                if (size.width == 97)
                    cv::GaussianBlur(image, image, cv::Size(5, 5), 2);
                cv::Mat expected, ours;
                cv::GaussianBlur(image, expected, cv::Size(0, 0), sigma);
                Orvo::OpenCV::PageBlur(image, ours, sigma);
                EXPECT_EQ(cv::norm(expected, ours, cv::NORM_INF), 0.0)
                    << "sigma " << sigma << ", type " << type << ", size " << size;
            }
        }
    }
    // In place, and on a submatrix (whose border comes from round it).
    cv::Mat image(120, 130, CV_8UC4);
    random.fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::Mat expected;
    cv::GaussianBlur(image, expected, cv::Size(0, 0), 10);
    cv::Mat inPlace = image.clone();
    Orvo::OpenCV::PageBlur(inPlace, inPlace, 10);
    EXPECT_EQ(cv::norm(expected, inPlace, cv::NORM_INF), 0.0);
    // A submatrix still knows its parent, and GaussianBlur reads the real pixels around it. Here
    // 10 exist on the left, top and bottom and 20 on the right, fewer than the 30 the kernel
    // reaches, so real and extrapolated border pixels are both needed.
    const cv::Mat part = image(cv::Rect(10, 10, 100, 100));
    cv::Mat partExpected, partOurs;
    cv::GaussianBlur(part, partExpected, cv::Size(0, 0), 10);
    Orvo::OpenCV::PageBlur(part, partOurs, 10);
    EXPECT_EQ(cv::norm(partExpected, partOurs, cv::NORM_INF), 0.0);
}

}  // namespace
