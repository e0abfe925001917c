/*
 * Tests tile recognition at three levels: the similarity score of a single square, the analysis of
 * a whole rendered frame, and the recognizer on a screen with a camera and a worker. At frame
 * level a plain second implementation runs on the same pictures and must agree exactly with the
 * analysis under test, dropped candidates included. On a screen the order is push a frame, step
 * the runtime, wait for the worker; a result reaches the listener only in a later tick, so those
 * tests feed one more frame before they look at it. Results are pointers to templates, which
 * therefore have to outlive the lists.
 */
#include "recognizer_scenes.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"
#include "recognition/utilities.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <limits>
#include <random>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::MatchedTemplate;
using Orvo::OpenCV::RecognizerBaseClass;
using Orvo::OpenCV::Template;
using Orvo::OpenCV::TemplateList;
using Orvo::OpenCV::TemplateRecognizer;
using Orvo::OpenCV::TileFrameAnalysis;
using Orvo::OpenCV::TileSettings;
using Orvo::OpenCV::TileSquareFinder;
using Orvo::OpenCV::Utilities;

// Reduces a result to its numbers, so that lists pointing into different template vectors can be
// compared.
std::vector<int> Values(const TemplateList& list) {
    std::vector<int> values;
    for (const Template* tile : list) values.push_back(tile->value);
    return values;
}

// The tile analysis written out plainly, step by step as the recognizer is meant to work, with
// fresh matrices for every frame and two separate grey conversions: the reference against which
// the recognizer's reuse and shortcuts must give identical results. It is a deliberately plain,
// independent transcription: it calls OpenCV and the geometry helpers directly and shares no code
// with the square stage (TileSquareFinder) that both tile recognizers use.
class PlainTileAnalysis {
  public:
    // The templates are held by reference and turned in place during scoring, so they must outlive
    // this object and must not be shared with the analysis it is compared with. The settings are
    // copied.
    PlainTileAnalysis(std::vector<Template>& templates, const TileSettings& settings)
        : m_templates(templates), m_settings(settings) {}

    // Works on sourceMat in place: it comes back blurred, or as the edge picture when showPreview
    // is set. Returns false without a board, leaving the view-not-clear template as the only
    // result, and true otherwise, even when there is no tile. Candidates dropped as duplicates
    // stay in `candidates` with matchIndex -1.
    bool Analyse(cv::Mat& sourceMat, bool showPreview, TemplateList& result,
                 std::vector<MatchedTemplate>& candidates) {
        const double currTotalArea = static_cast<double>(sourceMat.cols * sourceMat.rows);
        const cv::Point2d centerPoint(sourceMat.cols / 2, sourceMat.rows / 2);
        const cv::Mat dilateKernel =
            cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
        const cv::Mat mask = Utilities::GenerateMask(m_settings.templateSize, 2);
        cv::Mat processedMat1, processedMat2, processedMat3;
        // The blur comes first, because both edge pictures and the colour picture are made from
        // the blurred frame.
        cv::GaussianBlur(sourceMat, sourceMat, cv::Size(3, 3), 0);
        cv::cvtColor(sourceMat, processedMat1, cv::COLOR_RGB2GRAY);
        // The lower first threshold, 30 against 70 below, keeps more weak edges that touch strong
        // ones, and the dilation bridges gaps, so that the board's outline holds together.
        cv::Canny(processedMat1, processedMat1, 30, 90);
        cv::dilate(processedMat1, processedMat1, dilateKernel);
        cv::cvtColor(sourceMat, processedMat2, cv::COLOR_RGB2GRAY);
        cv::Canny(processedMat2, processedMat2, 70, 90);
        // Closing bridges small gaps like the dilation above, but shrinks the lines again, so that
        // tile outlines are not widened.
        cv::morphologyEx(processedMat2, processedMat2, cv::MORPH_CLOSE, dilateKernel);
        cv::cvtColor(sourceMat, processedMat3, cv::COLOR_RGB2HSV);
        // This overwrites the frame, so it has to come after the three conversions that read it.
        if (showPreview)
            cv::cvtColor(processedMat2, sourceMat, cv::COLOR_GRAY2RGBA);
        const auto boardList = RecognizerBaseClass::CalculateContourData(processedMat1);
        const auto* board = RecognizerBaseClass::GetBoundingContour(boardList, centerPoint, currTotalArea);
        // Both lists are emptied before the early return, so a caller that reuses them keeps
        // nothing from the frame before.
        result.clear();
        candidates.clear();
        if (!board) {
            result.push_back(&Template::ViewNotClearTemplate());
            return false;
        }
        for (const auto& contour : RecognizerBaseClass::CalculateContourData(processedMat2)) {
            // Only contours of orientation 1 go on; the same value is handed to the warp further
            // down.
            if (contour.orientation != 1)
                continue;
            // The centre is a point of doubles and is not rounded: OpenCV's rule (left and top
            // edges in, right and bottom out) on its exact position.
            const cv::Rect& r = board->boundingRect;
            const cv::Point2d c = contour.center;
            // For a board with x = 100 and a width of 400, a centre at 499.9 is inside and one at
            // 500.0 is not.
            if (!(r.x <= c.x && c.x < r.x + r.width && r.y <= c.y && c.y < r.y + r.height))
                continue;
            // The limits are fractions of the frame's pixel count and both are exclusive, which
            // AreaBoundsAreExclusive checks for the recognizer.
            if (!(currTotalArea * m_settings.minAreaPerc < contour.area &&
                  contour.area < currTotalArea * m_settings.maxAreaPerc)) {
                continue;
            }
            std::vector<cv::Point2f> points(contour.points.begin(), contour.points.end());
            std::vector<cv::Point2f> q;
            // The tolerance grows with the outline: with a perimeter of 200 pixels the simplified
            // shape may stray up to 6 pixels from it.
            cv::approxPolyDP(points, q, 0.03 * cv::arcLength(points, true), true);
            if (q.size() != 4)
                continue;
            float widest = 0.0f;
            // Takes the widest angle at corners 1 to 3; corner 0 is not measured. For k = 3 the
            // next corner wraps round to 0.
            for (int k = 1; k <= 3; ++k) {
                const cv::Point2f u = Utilities::PointToVector2(q[k], q[(k + 1) % 4]);
                const cv::Point2f v = Utilities::PointToVector2(q[k], q[k - 1]);
                const float lengths = std::sqrt(u.x * u.x + u.y * u.y) * std::sqrt(v.x * v.x + v.y * v.y);
                // A side of almost no length gives an angle of 0 instead of a division by zero.
                // The clamp stops rounding from pushing the cosine just past 1, where acos would
                // return NaN.
                const float angle =
                    lengths < 1e-15f ? 0.0f
                                     : std::acos(std::clamp((u.x * v.x + u.y * v.y) / lengths, -1.0f, 1.0f)) *
                                           (180.0f / static_cast<float>(CV_PI));
                widest = std::max(widest, angle);
            }
            // An angle of exactly 110 degrees is already too wide.
            if (!(widest < 110.0f))
                continue;
            std::vector<cv::Point> corners;
            // The warp and the centre below both use these rounded corners. Keeping the fractions
            // would shift pixels and centres, and the exact comparison with the recognizer would
            // fail.
            for (const auto& p : q) corners.emplace_back(cvRound(p.x), cvRound(p.y));
            cv::Mat square;
            // The square is cut from the HSV picture, so the colour test can run on it before it
            // is turned to grey.
            Utilities::PerspectiveToSquareMat(processedMat3, square, corners, m_settings.templateSize,
                                              static_cast<float>(contour.orientation));
            cv::Mat inRange, scratch;
            Utilities::MatInRange(square, m_settings.minColorRange, m_settings.maxColorRange, inRange,
                                  scratch);
            // Pixels in range are 255, so the sum divided by 255 counts them. More than 160 must
            // match, which is about 16 % of the 1024 pixels in a 32 x 32 square.
            if (!(cv::sum(inRange)[0] / 255.0 > 160))
                continue;
            // OpenCV has no direct conversion from HSV to grey, hence the step through RGB.
            cv::cvtColor(square, square, cv::COLOR_HSV2RGB);
            cv::cvtColor(square, square, cv::COLOR_RGB2GRAY);
            // Otsu picks the threshold from the square's own pixels, so dim and bright frames both
            // split into dark and light.
            cv::threshold(square, square, 0, 255, cv::THRESH_BINARY + cv::THRESH_OTSU);
            // Clears the border of the square, where remains of the outline would otherwise count
            // as differences.
            cv::multiply(square, mask, square);
            // Dividing by 4.0 keeps quarter pixels: corner x values adding up to 1283 give 320.75.
            const cv::Point2d centre((corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4.0,
                                     (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4.0);
            float best = std::numeric_limits<float>::infinity();
            // The 0 is never used as a match by itself: without a finite score, `best` stays
            // infinite and fails the threshold test below.
            int key = 0;
            for (std::size_t k = 0; k < m_templates.size(); ++k) {
                float score = std::numeric_limits<float>::infinity();
                // A reference, so the turns below change the template itself. Three turns leave it
                // a quarter turn short of where it began, which does no harm: the next square
                // again tries all four positions.
                cv::Mat& t = m_templates[k].mat;
                for (int turn = 0; turn < 4; ++turn) {
                    cv::Mat diff;
                    cv::absdiff(square, t, diff);
                    // The erosion removes differences too thin to hold the 3 x 3 cross, so a
                    // square lying one pixel off is not punished along its edges.
                    cv::erode(diff, diff, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
                    score = std::min(score, static_cast<float>(cv::sum(diff)[0]));
                    if (turn < 3)
                        cv::rotate(t, t, cv::ROTATE_90_CLOCKWISE);
                }
                // The score is now in whole pixels: 1 stands for one pixel that differs by the
                // full 255 after the erosion.
                score /= 255.0f;
                // The strict comparison lets the earlier template win a tie.
                if (score < best) {
                    best = score;
                    key = static_cast<int>(k);
                }
            }
            // A square at least as close to the blank face (each pixel the lightest of the
            // templates' there) as to its best template is no tile.
            float blankScore = std::numeric_limits<float>::infinity();
            // The blank face needs at least two templates. Made from one, it would equal that
            // template, both scores would be the same, and the strict test below would turn away
            // each tile.
            int usable = 0;
            cv::Mat blank;
            for (const Template& t : m_templates) {
                if (t.mat.empty())
                    continue;
                // The templates have been turned equally often by now, so they still line up pixel
                // by pixel. The first is cloned because `blank` is turned below and must not share
                // its pixels.
                blank = blank.empty() ? t.mat.clone() : cv::max(blank, t.mat);
                ++usable;
            }
            if (usable >= 2) {
                for (int turn = 0; turn < 4; ++turn) {
                    cv::Mat diff;
                    cv::absdiff(square, blank, diff);
                    cv::erode(diff, diff, cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3)));
                    blankScore = std::min(blankScore, static_cast<float>(cv::sum(diff)[0]) / 255.0f);
                    cv::rotate(blank, blank, cv::ROTATE_90_CLOCKWISE);
                }
            }
            // Without a blank face blankScore is still infinite, so only the threshold decides.
            // Equal scores count as blank.
            if (best < static_cast<float>(m_settings.threshold) && best < blankScore)
                candidates.emplace_back(centre, contour.area, corners, key);
        }
        // Removes double finds of one tile by marking instead of erasing, so indices stay valid
        // and callers can still see what was dropped.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].matchIndex == -1)
                continue;
            for (std::size_t j = i + 1; j < candidates.size(); ++j) {
                if (candidates[j].matchIndex == -1)
                    continue;
                // The limit comes from the first candidate: an area of 1600 has a side of 40, so
                // centres less than 20 pixels apart clash. The larger of the two is dropped, or
                // the earlier one when the areas are equal. A dropped `i` is still compared with
                // the candidates after it.
                if (Utilities::Distance(candidates[i].point, candidates[j].point) <
                    std::sqrt(candidates[i].area) * 0.5f) {
                    (candidates[i].area < candidates[j].area ? candidates[j] : candidates[i]).matchIndex = -1;
                }
            }
        }
        // A stable sort keeps candidates with the same x in the order they were found, so the
        // result is fixed and can be compared entry by entry.
        std::stable_sort(
            candidates.begin(), candidates.end(),
            [](const MatchedTemplate& a, const MatchedTemplate& b) { return a.point.x < b.point.x; });
        // Two tiles of the same value give the same pointer twice.
        for (const auto& candidate : candidates) {
            if (candidate.matchIndex != -1)
                result.push_back(&m_templates[candidate.matchIndex]);
        }
        return true;
    }

  private:
    std::vector<Template>& m_templates;
    TileSettings m_settings;
};

class TileFrames : public ::testing::Test {
  protected:
    // Templates are prepared here once, but the buffers are not allocated, since their size
    // depends on the first frame a test analyses.
    void SetUp() override {
        templates = NumberTemplates();
        analysis.PrepareTemplates(templates, 32);
    }

    sim::TableFrame Render(const sim::TableScene& scene) { return table.Render(scene); }

    // Taking the Mat by value copies only its header: the analysis blurs the caller's pixels, so a
    // test that needs the frame again has to pass a clone.
    bool Analyse(cv::Mat frame, TemplateList& result, std::vector<MatchedTemplate>* candidates = nullptr,
                 bool preview = false) {
        // The edge picture has the size of the last allocation, so buffers are renewed only when
        // the frame size changes.
        if (!analysis.allocated() || analysis.boardEdges().size() != frame.size())
            analysis.Allocate(frame.size(), 32);
        return analysis.Analyse(frame, NumberTileSettings(), templates, preview, result, candidates);
    }

    sim::VirtualTable table;
    std::vector<Template> templates;
    TileFrameAnalysis analysis;
};

TEST(TemplateSimilarity, IdenticalSquareScoresZeroAndTurnsAreTried) {
    cv::Mat grey = cv::Mat::zeros(32, 32, CV_8UC1);
    // The bar is long and off centre, so each quarter turn gives a different picture.
    cv::rectangle(grey, cv::Rect(6, 6, 8, 20), cv::Scalar(255), cv::FILLED);
    std::vector<Template> templates(2);
    templates[0].mat = cv::Mat::zeros(32, 32, CV_8UC1);
    // The match sits at index 1 behind a black template, so an answer that merely kept the
    // starting index 0 would show.
    templates[1].mat = grey.clone();
    TileFrameAnalysis analysis;
    cv::Mat turned;
    cv::rotate(grey, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    // A score of 0 for both squares shows that the position in which a square lies does not
    // matter.
    for (const cv::Mat& square : {grey, turned}) {
        const auto [index, score] = analysis.CalculateSimilarity(square, templates);
        EXPECT_EQ(index, 1);
        EXPECT_FLOAT_EQ(score, 0.0f);
    }
    // One-pixel-wide differences are eroded away.
    cv::Mat shifted = cv::Mat::zeros(32, 32, CV_8UC1);
    // The bar moves from columns 6 to 13 to columns 7 to 14, so the pictures differ only in
    // columns 6 and 14, each one pixel wide.
    cv::rectangle(shifted, cv::Rect(7, 6, 8, 20), cv::Scalar(255), cv::FILLED);
    EXPECT_FLOAT_EQ(analysis.CalculateSimilarity(shifted, templates[1].mat), 0.0f);
}

TEST(TemplateSimilarity, TheCachedTurnsGiveTheSameScoresAsTurningInPlace) {
    std::mt19937 random(42);
    // Two sets with equal pixels, because scoring may turn templates in place and neither method
    // may see the other's changes.
    std::vector<Template> general(12), cached(12);
    for (std::size_t k = 0; k < general.size(); ++k) {
        general[k].mat.create(32, 32, CV_8UC1);
        cv::randu(general[k].mat, 0, 256);
        // Some templates nearly binary, like real tile pictures.
        if (k % 2 == 0)
            cv::threshold(general[k].mat, general[k].mat, 128, 255, cv::THRESH_BINARY);
        // Cloned after the thresholding, so that both sets hold the same pixels.
        cached[k].mat = general[k].mat.clone();
    }
    TileFrameAnalysis generalAnalysis, cachedAnalysis;
    for (int round = 0; round < 200; ++round) {
        cv::Mat square(32, 32, CV_8UC1);
        // The upper bound is exclusive: this gives 0 or 1, and the next line makes it 0 or 255,
        // like the binarised squares of the recognizer.
        cv::randu(square, 0, 2);
        square *= 255;
        if (round % 3 == 0)
            square = general[random() % general.size()].mat.clone();
        // In a third of the rounds the square is a copy of a template, so exact matches are
        // covered as well as poor ones. The copy is a clone, so turning the template during
        // scoring cannot change the square.
        const auto expected = generalAnalysis.CalculateSimilarity(square, general);
        const auto got = cachedAnalysis.FastSimilarity(square, cached);
        ASSERT_EQ(got.first, expected.first) << "round " << round;
        // Compared for exact equality, not within a tolerance: a shortcut that changed a sum even
        // slightly could tip a close decision.
        ASSERT_EQ(got.second, expected.second) << "round " << round;
    }
}

TEST(TemplateSimilarity, NoTemplatesAndTiesAndBadTemplates) {
    TileFrameAnalysis analysis;
    const cv::Mat square = cv::Mat::zeros(32, 32, CV_8UC1);
    std::vector<Template> none;
    // With no templates the index is still 0, which looks like a valid one; only the infinite
    // score says that nothing matched.
    const auto empty = analysis.CalculateSimilarity(square, none);
    EXPECT_EQ(empty.first, 0);
    EXPECT_EQ(empty.second, std::numeric_limits<float>::infinity());
    std::vector<Template> same(3);
    same[0].mat = cv::Mat(16, 16, CV_8UC1, cv::Scalar(0));  // wrong size: never matches
    // Two identical black templates behind the one of the wrong size: the answer must skip index 0
    // and then choose 1 over 2.
    same[1].mat = cv::Mat::zeros(32, 32, CV_8UC1);
    same[2].mat = cv::Mat::zeros(32, 32, CV_8UC1);
    const auto tie = analysis.CalculateSimilarity(square, same);
    EXPECT_EQ(tie.first, 1) << "ties keep the earlier template";
    EXPECT_FLOAT_EQ(tie.second, 0.0f);
    EXPECT_EQ(analysis.FastSimilarity(square, same), tie);
    EXPECT_EQ(analysis.FastSimilarity(square, none), empty);
}

TEST(TemplateSimilarity, ABlankSquareGoesToTheBlankFaceAndATileToItsTemplate) {
    // Light faces with a dark edge, as tile pictures are: one with a bar, one with a ring round
    // where the bar is, so that no pixel is dark in both.
    const auto face = [] {
        // 225 and 30 lie on either side of the threshold of 128 used below, so the face turns
        // white and the drawing black.
        cv::Mat mat(32, 32, CV_8UC1, cv::Scalar(225));
        cv::rectangle(mat, cv::Rect(0, 0, 32, 32), cv::Scalar(30), 2);
        return mat;
    };
    std::vector<Template> templates(2);
    templates[0].mat = face();
    cv::rectangle(templates[0].mat, cv::Rect(14, 12, 4, 8), cv::Scalar(30), cv::FILLED);
    templates[1].mat = face();
    // The bar's farthest pixel, (14, 12), is about 4.5 pixels from the ring's centre. That is well
    // inside the radius of 8, so the two dark shapes do not meet.
    cv::circle(templates[1].mat, {16, 16}, 8, cv::Scalar(30), 3);
    EXPECT_EQ(cv::norm(TileSquareFinder::BlankFace(templates), face(), cv::NORM_INF), 0.0)
        << "each pixel is the lightest of the templates'";
    // Squares as the recognizer binarises them, with the border cleared.
    const auto binarised = [](const cv::Mat& grey) {
        cv::Mat square;
        cv::threshold(grey, square, 128, 255, cv::THRESH_BINARY);
        // The product is only an expression; wrapping it in cv::Mat makes the lambda return a
        // finished matrix.
        return cv::Mat(square.mul(Utilities::GenerateMask(32, 2)));
    };
    TileSquareFinder finder;
    finder.Allocate(32);
    for (int k = 0; k < 2; ++k) {
        const cv::Mat square = binarised(templates[k].mat);
        const auto [index, score] = finder.FastSimilarity(square, templates);
        EXPECT_EQ(index, k);
        // BlankWins takes no templates, so it depends on the FastSimilarity call just before it
        // having seen the right ones.
        EXPECT_FALSE(finder.BlankWins(square, score)) << "template " << k;
    }
    const cv::Mat blank = binarised(face());
    const auto nearest = finder.FastSimilarity(blank, templates);
    // A blank square still has a nearest template, so the score alone would name one; the
    // comparison with the blank face is what turns it away.
    EXPECT_TRUE(finder.BlankWins(blank, nearest.second));
    // A single template would be its own blank face: there is none, and nothing is turned away.
    std::vector<Template> one{templates[0]};
    EXPECT_TRUE(TileSquareFinder::BlankFace(one).empty());
    const auto alone = finder.FastSimilarity(blank, one);
    // With a single template the finder has to forget the blank face of the earlier pair, or this
    // square would be refused again.
    EXPECT_FALSE(finder.BlankWins(blank, alone.second));
}

TEST_F(TileFrames, TilesAreReportedLeftToRightWithTheirTemplates) {
    sim::TableScene scene;
    NominalView({640, 480}, scene);
    // Pairs of value and x. Sorted by x from -90 to 110 the values read 2, 7, 7, 5, which is
    // neither the order of laying nor the order of value.
    const std::vector<std::pair<int, float>> laid{{7, 60.0f}, {2, -90.0f}, {7, -20.0f}, {5, 110.0f}};
    for (auto [value, x] : laid) {
        sim::Piece tile;
        tile.value = value;
        tile.picture = PrintedTile(value);
        tile.centre = {x, value == 7 ? -30.0f : 40.0f};
        // Gives the values different turns: 7 lies at 259 degrees, 2 at 74 and 5 at 185.
        tile.rotation = static_cast<float>(value * 37 % 360);
        scene.pieces.push_back(tile);
    }
    sim::TableFrame frame = Render(scene);
    TemplateList result;
    ASSERT_TRUE(Analyse(frame.rgba, result)) << Describe(scene);
    EXPECT_EQ(Values(result), (std::vector<int>{2, 7, 7, 5})) << Describe(scene);
    // The same template object is reported for both sevens.
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[1], result[2]);
    // The result must point into the caller's vector, not to a copy. Index 7 holds the value 7,
    // because the number templates are stored in order of value.
    EXPECT_EQ(result[1], &templates[7]);
}

TEST_F(TileFrames, QuarterTurnsAreRecognisedAlike) {
    // 33 degrees is added to the quarter turns, so that the warp also has to straighten a slanted
    // outline.
    for (float turn : {0.0f, 90.0f, 180.0f, 270.0f, 33.0f}) {
        sim::TableScene scene;
        NominalView({640, 480}, scene);
        for (int value : {3, 6, 9}) {
            sim::Piece tile;
            tile.value = value;
            tile.picture = PrintedTile(value);
            // The values 3, 6 and 9 land at x = -80, 0 and 80. 6 and 9 lie side by side because a
            // half turn could mix them up.
            tile.centre = {-80.0f + 80.0f * (value / 3 - 1), 0.0f};
            tile.rotation = turn;
            scene.pieces.push_back(tile);
        }
        TemplateList result;
        ASSERT_TRUE(Analyse(Render(scene).rgba, result));
        EXPECT_EQ(Values(result), (std::vector<int>{3, 6, 9})) << "turn " << turn;
    }
}

TEST_F(TileFrames, NoBoardGivesViewNotClearAndAnEmptyBoardGivesNothing) {
    sim::TableScene scene;
    NominalView({640, 480}, scene);
    scene.showBoard = false;
    TemplateList result;
    EXPECT_FALSE(Analyse(Render(scene).rgba, result));
    // The return value and the list differ in both cases: no board gives false and one special
    // entry, an empty board gives true and no entry.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], &Template::ViewNotClearTemplate());

    scene.showBoard = true;
    // `result` still holds the entry from the first call, so this also checks that the analysis
    // empties the list.
    EXPECT_TRUE(Analyse(Render(scene).rgba, result));
    EXPECT_TRUE(result.empty());
}

TEST_F(TileFrames, SquaresOfAnotherColourAreIgnored) {
    sim::TableScene scene;
    NominalView({640, 480}, scene);
    sim::Piece tile;
    tile.value = 4;
    tile.picture = PrintedTile(4);
    // The same tile printed in green.
    cv::Mat green = tile.picture.clone();
    // Swaps the first two channels where the first is below 240, so (200, 30, 40) becomes (30,
    // 200, 40), while the near-white ground stays as it is.
    green.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) {
        if (p[0] < 240)
            p = cv::Vec4b(p[1], p[0], p[2], 255);
    });
    tile.picture = green;
    scene.pieces.push_back(tile);
    TemplateList result;
    // The board must still be found; otherwise the list would say nothing about the colour of the
    // tile.
    EXPECT_TRUE(Analyse(Render(scene).rgba, result));
    EXPECT_TRUE(result.empty()) << "a green square passed the red band";
}

TEST_F(TileFrames, AreaBoundsAreExclusive) {
    // A frame of 2^18 pixels, so that a float fraction of it can equal the outline's area exactly.
    sim::TableScene scene;
    NominalView({512, 512}, scene);
    sim::Piece tile;
    tile.value = 8;
    tile.picture = PrintedTile(8);
    scene.pieces.push_back(tile);
    sim::TableFrame frame = Render(scene);
    std::vector<MatchedTemplate> candidates;
    TemplateList result;
    // The analysis blurs its input, so each run gets a clone; on an already blurred frame the
    // outline's area could change.
    ASSERT_TRUE(Analyse(frame.rgba.clone(), result, &candidates));
    ASSERT_EQ(candidates.size(), 1u);
    const double total = 512.0 * 512.0;
    const float area = candidates[0].area;
    TileSettings settings = NumberTileSettings();
    // The outline's area exactly on either bound is outside the band.
    for (int bound = 0; bound < 2; ++bound) {
        // Starts again from the normal settings, so that only one limit is moved in each round.
        settings = NumberTileSettings();
        // Dividing a float by 2^18 changes only its exponent, so no digit is lost and the product
        // gives back the same area. With 640 x 480 pixels rounding could move the limit off the
        // area.
        const float fraction = static_cast<float>(area / total);
        ASSERT_EQ(total * fraction, static_cast<double>(area));
        (bound == 0 ? settings.minAreaPerc : settings.maxAreaPerc) = fraction;
        cv::Mat copy = frame.rgba.clone();
        TemplateList bounded;
        ASSERT_TRUE(analysis.Analyse(copy, settings, templates, false, bounded));
        EXPECT_TRUE(bounded.empty()) << (bound == 0 ? "minimum" : "maximum") << " bound let the outline in";
    }
}

TEST_F(TileFrames, SameResultsAsThePlainAnalysisWithAndWithoutPreview) {
    // A second set of templates, because the plain analysis turns its own in place and is given
    // them already resized and grey.
    std::vector<Template> plainTemplates = NumberTemplates();
    for (Template& t : plainTemplates) {
        t.Initialize(CV_8UC3, 32);
        cv::cvtColor(t.mat, t.mat, cv::COLOR_BGR2GRAY);
    }
    PlainTileAnalysis plain(plainTemplates, NumberTileSettings());
    std::mt19937 random(11);
    for (int frameIndex = 0; frameIndex < 40; ++frameIndex) {
        sim::TableScene scene;
        // Both frame sizes the benchmarks use; the sweep's whole range of tilt, fill, light,
        // noise, blur and JPEG quality.
        const cv::Size size = frameIndex % 5 == 4 ? cv::Size(1280, 720) : cv::Size(640, 480);
        RandomView(random, Sweep{}, size, scene);
        // Asks for 0 to 12 tiles, so empty boards are compared too.
        LayTiles(random, frameIndex % 13, scene);
        if (frameIndex % 5 == 0)
            LayClutter(random, 3, scene);
        // Hides the board in six of the 40 frames, so that both analyses also have to agree on the
        // view-not-clear case.
        if (frameIndex % 7 == 3)
            scene.showBoard = false;
        const sim::TableFrame frame = Render(scene);
        for (bool preview : {false, true}) {
            cv::Mat ours = frame.rgba.clone();
            cv::Mat reference = frame.rgba.clone();
            TemplateList ourResult, plainResult;
            std::vector<MatchedTemplate> ourCandidates, plainCandidates;
            // The larger frames come every fifth time, so the buffers have to change size in both
            // directions during the run.
            if (!analysis.allocated() || analysis.boardEdges().size() != ours.size())
                analysis.Allocate(ours.size(), 32);
            const bool ourBoard =
                analysis.Analyse(ours, NumberTileSettings(), templates, preview, ourResult, &ourCandidates);
            const bool plainBoard = plain.Analyse(reference, preview, plainResult, plainCandidates);
            const std::string where =
                "frame " + std::to_string(frameIndex) + (preview ? " preview" : "") + ": " + Describe(scene);
            EXPECT_EQ(ourBoard, plainBoard) << where;
            // Compared by value, since the two results point into different template vectors.
            EXPECT_EQ(Values(ourResult), Values(plainResult)) << where;
            // An ASSERT, because the loop below uses one index for both lists.
            ASSERT_EQ(ourCandidates.size(), plainCandidates.size()) << where;
            for (std::size_t i = 0; i < ourCandidates.size(); ++i) {
                // No tolerance here or below: both sides are meant to do the same arithmetic.
                // Candidates dropped as duplicates are compared too, with their index of -1.
                EXPECT_EQ(ourCandidates[i].point, plainCandidates[i].point) << where;
                EXPECT_EQ(ourCandidates[i].matchIndex, plainCandidates[i].matchIndex) << where;
                EXPECT_EQ(ourCandidates[i].area, plainCandidates[i].area) << where;
                EXPECT_EQ(ourCandidates[i].approxContour, plainCandidates[i].approxContour) << where;
            }
            if (!preview) {
                cv::Mat blurred = frame.rgba.clone();
                cv::GaussianBlur(blurred, blurred, cv::Size(3, 3), 0);
                EXPECT_EQ(cv::norm(ours, blurred, cv::NORM_INF), 0.0)
                    << "without preview the frame is only blurred";
            }
        }
    }
}

// The recognizer on a screen: frames from a scripted camera, results on the main thread.
class TemplateRecognizerOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& cameraObject = runtime.CreateObject("Camera");
        camera = &cameraObject.AddComponent<platform::CameraFrameHelper>();
        auto source = std::make_unique<platform::ScriptedFrameSource>();
        // The raw pointer is taken before the move; afterwards the source belongs to the camera,
        // which must live as long as the test pushes frames.
        frames = source.get();
        camera->SetFrameSource(std::move(source));
        auto& recognizerObject = runtime.CreateObject("Recognizer");
        recognizer = &recognizerObject.AddComponent<TemplateRecognizer>();
        Configure(*recognizer);
        recognizer->cameraHelper = camera;
        // Connected before the first step, because the camera opens in that step and the
        // recognizer would otherwise miss the event.
        camera->onInitialized.AddListener([this] { recognizer->OnCameraHelperInitialised(); });
        camera->onDisposed.AddListener([this] { recognizer->OnCameraHelperDisposed(); });
        // Stores a copy of each list, so later frames cannot change what has been recorded.
        recognizer->onRecognise.AddListener([this](const TemplateList& list) { delivered.push_back(list); });
    }

    // Pushes `frame` and runs ticks until the worker has analysed it.
    void Feed(const cv::Mat& frame) {
        frames->Push(frame);
        runtime.Step();
        recognizer->WaitUntilIdle();
    }

    platform::Runtime runtime;
    platform::CameraFrameHelper* camera = nullptr;
    platform::ScriptedFrameSource* frames = nullptr;
    TemplateRecognizer* recognizer = nullptr;
    // Three tiles laid with `seed` at the nominal pose, rendered with and without the board.
    struct BoardFrames {
        sim::TableFrame tiles;
        sim::TableFrame missing;
    };
    BoardFrames RenderWithAndWithoutBoard(unsigned seed) {
        sim::TableScene withTiles;
        NominalView({640, 480}, withTiles);
        std::mt19937 random(seed);
        LayTiles(random, 3, withTiles);
        // Copied after the tiles were laid, so the two scenes differ only in the board.
        sim::TableScene noBoard = withTiles;
        noBoard.showBoard = false;
        return {table.Render(withTiles), table.Render(noBoard)};
    }
    // The values of a frame's tiles, left to right, as the recognizer must report them.
    static std::vector<int> ValuesLeftToRight(const sim::TableFrame& frame) {
        std::vector<std::pair<float, int>> byX;
        for (const auto* truth : frame.truth.All(sim::PieceKind::Tile))
            byX.emplace_back(truth->centre.x, truth->value);
        // Pairs sort by x first; the value decides only between equal x.
        std::sort(byX.begin(), byX.end());
        std::vector<int> values;
        values.reserve(byX.size());
        for (auto& [x, value] : byX) values.push_back(value);
        return values;
    }

    std::vector<TemplateList> delivered;
    sim::VirtualTable table;
};

TEST_F(TemplateRecognizerOnScreen, DeliversEachAnalysedFrameAndTracksTheBoardFlag) {
    const auto [tiles, missing] = RenderWithAndWithoutBoard(3);

    frames->Push(tiles.rgba);
    runtime.Step();  // screen start: the camera opens with its first frame
    recognizer->WaitUntilIdle();
    // After each Feed the worker has analysed exactly that frame; its result is delivered in the
    // next tick that brings a frame.
    Feed(tiles.rgba);
    // The flag is a static member, read here as soon as the worker is idle, while the list for the
    // same frame has not been delivered yet.
    EXPECT_TRUE(TemplateRecognizer::isDeviceAdjustedProperly.load()) << "the frame showed the board";
    // From here each Feed delivers the result of the frame before it: first the tiles already
    // analysed, then the missing board, then the tiles again. That makes three deliveries for
    // three calls.
    const std::size_t before = delivered.size();
    Feed(missing.rgba);
    EXPECT_FALSE(TemplateRecognizer::isDeviceAdjustedProperly.load()) << "the frame showed no board";
    Feed(tiles.rgba);
    EXPECT_TRUE(TemplateRecognizer::isDeviceAdjustedProperly.load());
    Feed(tiles.rgba);
    ASSERT_EQ(delivered.size(), before + 3) << "one delivery per analysed frame";
    const std::vector<int> expected = ValuesLeftToRight(tiles);
    EXPECT_EQ(Values(delivered[before]), expected);
    ASSERT_EQ(delivered[before + 1].size(), 1u);
    EXPECT_EQ(delivered[before + 1][0], &Template::ViewNotClearTemplate());
    EXPECT_EQ(Values(delivered[before + 2]), expected);
}

TEST_F(TemplateRecognizerOnScreen, TheDeliveredListIsNotChangedByTheWorkersNextFrame) {
    const auto [tiles, missing] = RenderWithAndWithoutBoard(5);
    const TemplateList* kept = nullptr;
    // Keeps the address of the list, not a copy, so that a write by the worker would be visible
    // afterwards.
    recognizer->onRecognise.AddListener([&](const TemplateList& list) { kept = &list; });

    frames->Push(tiles.rgba);
    runtime.Step();
    recognizer->WaitUntilIdle();
    Feed(tiles.rgba);
    Feed(tiles.rgba);
    ASSERT_NE(kept, nullptr);
    // A copy of the content for comparison, since `kept` follows the recognizer's own list.
    const TemplateList seen = *kept;
    ASSERT_EQ(seen.size(), 3u);
    // The worker analyses a frame without the board; nothing is delivered until the next tick.
    Feed(missing.rgba);
    EXPECT_EQ(*kept, seen) << "the worker wrote into the list the handler was given";
    EXPECT_EQ(recognizer->RecognizedData(), seen);
    // The tick in this call delivers the frame without the board, and the list at the same address
    // now holds that result.
    Feed(tiles.rgba);
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ((*kept)[0], &Template::ViewNotClearTemplate());
}

TEST_F(TemplateRecognizerOnScreen, FramesOfANewSizeAreAnalysedAtThatSize) {
    // A camera that renegotiates, or a folder of pictures of mixed sizes.
    std::vector<sim::TableFrame> bySize;
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(960, 720)}) {
        sim::TableScene scene;
        NominalView(size, scene);
        // Seeded again for each size, so both scenes hold the same tiles and one expected list
        // serves for both.
        std::mt19937 random(9);
        LayTiles(random, 3, scene);
        bySize.push_back(table.Render(scene));
    }
    const std::vector<int> expected = ValuesLeftToRight(bySize[0]);

    frames->Push(bySize[0].rgba);
    runtime.Step();
    recognizer->WaitUntilIdle();
    // The second round adds the change from the large frame back to the small one.
    for (int round = 0; round < 2; ++round) {
        for (const sim::TableFrame& frame : bySize) {
            SCOPED_TRACE(std::to_string(frame.rgba.cols) + "x" + std::to_string(frame.rgba.rows));
            // The first Feed has the new size analysed and the second delivers its result, so
            // `delivered.back()` belongs to this frame.
            Feed(frame.rgba);
            Feed(frame.rgba);
            ASSERT_FALSE(delivered.empty());
            EXPECT_EQ(Values(delivered.back()), expected);
            EXPECT_EQ(recognizer->PreviewTexture()->Width(), frame.rgba.cols);
        }
    }
}

TEST(TemplateRecognizerSetup, TemplatesBecomeGreySquaresWithTheirDescriptions) {
    platform::Runtime runtime;
    auto& object = runtime.CreateObject("Recognizer");
    auto& recognizer = object.AddComponent<TemplateRecognizer>();
    Configure(recognizer);
    // Set before the first step, which prepares the templates. The other descriptions are left
    // alone, so index 2 is expected to get its value as text.
    recognizer.templates[3].description = "three";
    runtime.Step();
    for (const Template& tile : recognizer.templates) {
        EXPECT_EQ(tile.mat.size(), cv::Size(32, 32));
        EXPECT_EQ(tile.mat.type(), CV_8UC1);
    }
    EXPECT_EQ(recognizer.templates[2].description, "2");
    EXPECT_EQ(recognizer.templates[3].description, "three");
}

}  // namespace
