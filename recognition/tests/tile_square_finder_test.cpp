// The square stage's bounds and rules on a drawn frame whose outlines are given exactly: which
// outlines it takes, and what becomes of two outlines of one tile.

#include "recognition/tile_square_finder.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <limits>
#include <string>

namespace {

using Orvo::OpenCV::ContourData;
using Orvo::OpenCV::HsvOnDemand;
using Orvo::OpenCV::MatchedTemplate;
using Orvo::OpenCV::SquareSettings;
using Orvo::OpenCV::Template;
using Orvo::OpenCV::TileSquareFinder;

constexpr int kFrameSide = 256;  // 2^16 pixels: area fractions of it are exact in float

// An outline of orientation +1 through the corners of `rect` (right and bottom edges inclusive).
ContourData Outline(cv::Rect rect) {
    const int right = rect.x + rect.width - 1, bottom = rect.y + rect.height - 1;
    ContourData contour({{rect.x, rect.y}, {rect.x, bottom}, {right, bottom}, {right, rect.y}});
    if (contour.orientation != 1)
        contour = ContourData({{rect.x, rect.y}, {right, rect.y}, {right, bottom}, {rect.x, bottom}});
    return contour;
}

class TileSquareFinderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A red tile with a white bar, on white.
        rgb = cv::Mat(kFrameSide, kFrameSide, CV_8UC3, cv::Scalar(250, 250, 250));
        cv::rectangle(rgb, kTile, cv::Scalar(200, 20, 30), cv::FILLED);
        cv::rectangle(rgb, cv::Rect(84, 76, 18, 44), cv::Scalar(255, 255, 255), cv::FILLED);
        cv::Mat hsvWhole;
        cv::cvtColor(rgb, hsvWhole, cv::COLOR_RGB2HSV);
        templates.resize(1);
        ASSERT_TRUE(squares.BinarySquare(hsvWhole, Outline(kTile).points, 32, 1.0f, templates[0].mat));
        board.boundingRect = cv::Rect(8, 8, 240, 240);
        board.area = 32768.0;  // a power of two, so that fractions of it are exact
        settings.minColorRange = {165.0f, 90.0f, 40.0f};
        settings.maxColorRange = {195.0f, 255.0f, 255.0f};
        settings.threshold = 20.0f;
        settings.minAreaPerc = 0.01f;
        settings.maxAreaPerc = 0.2f;
    }

    std::vector<MatchedTemplate> Find(const std::vector<ContourData>& contours, const SquareSettings& with) {
        cv::Mat hsv;
        HsvOnDemand lazy;
        lazy.Start(rgb, hsv);
        const auto found = squares.Find(contours, board, kFrameSide * kFrameSide, lazy, hsv, with, templates);
        return {found.begin(), found.end()};
    }

    // The tile's outline: 64 x 64 pixels between its corners, an area of 1/16 of the frame, its
    // bounding rectangle's centre at (97.5, 97.5), which rounds to 98.
    const cv::Rect kTile{65, 65, 65, 65};
    cv::Mat rgb;
    std::vector<Template> templates;
    TileSquareFinder::Board board;
    SquareSettings settings;
    TileSquareFinder squares;
};

TEST_F(TileSquareFinderTest, BoundsOnAreaBoardColourAndScore) {
    const float tileArea = 64.0f * 64.0f;
    ASSERT_EQ(Outline(kTile).area, tileArea);
    struct Case {
        std::string name;
        void (*change)(SquareSettings&, TileSquareFinder::Board& board);
        bool taken;
    };
    const std::vector<Case> cases{
        {"as configured", [](SquareSettings&, TileSquareFinder::Board&) {}, true},
        {"area on the lower bound",
         [](SquareSettings& s, TileSquareFinder::Board&) { s.minAreaPerc = 1.0f / 16; }, false},
        {"area on the upper bound",
         [](SquareSettings& s, TileSquareFinder::Board&) { s.maxAreaPerc = 1.0f / 16; }, false},
        {"area just inside both bounds",
         [](SquareSettings& s, TileSquareFinder::Board&) {
             s.minAreaPerc = 0.0624f;
             s.maxAreaPerc = 0.0626f;
         },
         true},
        {"board fraction equal to the outline's",
         [](SquareSettings& s, TileSquareFinder::Board&) { s.maxBoardFraction = 0.125; }, false},
        {"board fraction just above the outline's",
         [](SquareSettings& s, TileSquareFinder::Board&) { s.maxBoardFraction = 0.126; }, true},
        // The centre (97.5, 97.5) is taken as it is, not rounded to 98: inside a right edge at 98,
        // outside a left edge at 98.
        {"board's right edge half a pixel past the centre",
         [](SquareSettings&, TileSquareFinder::Board& b) { b.boundingRect = cv::Rect(8, 8, 90, 240); }, true},
        {"board's left edge half a pixel past the centre",
         [](SquareSettings&, TileSquareFinder::Board& b) { b.boundingRect = cv::Rect(98, 8, 150, 240); },
         false},
        {"another colour band",
         [](SquareSettings& s, TileSquareFinder::Board&) {
             s.minColorRange = {40.0f, 90.0f, 40.0f};
             s.maxColorRange = {80.0f, 255.0f, 255.0f};
         },
         false},
        {"a score equal to the threshold",
         [](SquareSettings& s, TileSquareFinder::Board&) { s.threshold = 0.0f; }, false},
    };
    const TileSquareFinder::Board original = board;
    for (const Case& c : cases) {
        SquareSettings changed = settings;
        board = original;
        c.change(changed, board);
        const std::vector<MatchedTemplate> found = Find({Outline(kTile)}, changed);
        ASSERT_EQ(found.size(), c.taken ? 1u : 0u) << c.name;
        if (c.taken) {
            EXPECT_EQ(found[0].matchIndex, 0) << c.name;
            EXPECT_EQ(found[0].point, cv::Point2d(97.0, 97.0)) << c.name << ": the mean of the corners";
            EXPECT_EQ(found[0].area, tileArea) << c.name;
        }
    }
}

TEST_F(TileSquareFinderTest, OfTwoOutlinesOfOneTileTheSmallerStaysAndOrderIsLeftToRight) {
    settings.threshold = std::numeric_limits<float>::max();  // every square of the colour matches
    const ContourData outer = Outline(kTile);
    const ContourData inner = Outline(cv::Rect(67, 67, 61, 61));
    // Both centres have the same x: the order found is kept.
    const std::vector<MatchedTemplate> found = Find({outer, inner}, settings);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].area, outer.area);
    EXPECT_EQ(found[0].matchIndex, -1) << "the larger outline is dropped";
    EXPECT_EQ(found[1].area, inner.area);
    EXPECT_EQ(found[1].matchIndex, 0);
    // Listed the other way round, the larger one comes second and is still the one dropped.
    const std::vector<MatchedTemplate> reversed = Find({inner, outer}, settings);
    ASSERT_EQ(reversed.size(), 2u);
    EXPECT_EQ(reversed[0].matchIndex, 0);
    EXPECT_EQ(reversed[1].matchIndex, -1);
}

}  // namespace
