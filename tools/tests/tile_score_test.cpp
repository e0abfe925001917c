#include "tools/tile_score.h"
#include "tools/canvas.h"
#include "tools/content_model.h"
#include "tools/tile_art.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace tools {
namespace {

const ContentModel& Model() {
    static const ContentModel model =
        LoadContentModel(std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content");
    return model;
}

std::vector<cv::Mat> Pictures(const TileSet& set) {
    std::vector<cv::Mat> pictures;
    for (const auto& tile : set.tiles) pictures.push_back(RenderTileFace(set, tile, 128));
    return pictures;
}

TEST(TileScoreTest, NoTileSetIsGrosslyConfusedByTheComparison) {
    for (const auto& [name, set] : Model().tileSets) {
        const auto scores = ScoreTileSet(Pictures(set));
        // The simulated crops only approximate camera frames; a gross confusion is a content fault.
        EXPECT_GT(scores.margin, -20)
            << name << ": a crop of '" << set.tiles[std::max(0, scores.closestCrop)].Id()
            << "' is closer to '" << set.tiles[std::max(0, scores.closestTemplate)].Id() << "'";
        EXPECT_GT(scores.threshold, scores.worstSelf) << name;
        // Every crop is nearer its own template than the blank face that the recognizers turn away.
        if (set.tiles.size() > 1) {
            EXPECT_GT(scores.blankLead, 0)
                << name << ": '" << set.tiles[std::max(0, scores.closestToBlank)].Id()
                << "' passes for a blank face";
        }
    }
}

TEST(TileScoreTest, ATurnedTileScoresAsAnUprightOne) {
    const TileSet& set = RequireTileSet(Model(), "numbers");
    const cv::Mat picture = RenderTileFace(set, set.tiles[7], 128);
    const cv::Mat grey = GreyTemplate(picture, 32);
    const cv::Mat upright = BinarisedCrop(picture, 32, 44, 0);
    for (auto turn : {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE}) {
        cv::Mat turnedPicture;
        cv::rotate(picture, turnedPicture, turn);
        const cv::Mat turned = BinarisedCrop(turnedPicture, 32, 44, 0);
        // The mask's border is uneven by one pixel, so a turn may move the score a little.
        EXPECT_NEAR(CompareToTemplate(turned, grey), CompareToTemplate(upright, grey), 70) << "turn " << turn;
    }
}

TEST(TileScoreTest, SixAndNineStayApartWhenTurned) {
    const TileSet& set = RequireTileSet(Model(), "numbers");
    const cv::Mat six = RenderTileFace(set, set.tiles[6], 128), nine = RenderTileFace(set, set.tiles[9], 128);
    cv::Mat nineTurned;
    cv::rotate(nine, nineTurned, cv::ROTATE_180);
    const cv::Mat crop = BinarisedCrop(nineTurned, 32, 44, 0);
    EXPECT_LT(CompareToTemplate(crop, GreyTemplate(nine, 32)),
              CompareToTemplate(crop, GreyTemplate(six, 32)));
}

TEST(TileScoreTest, ASetOfOneStillGetsAThreshold) {
    const TileSet& set = RequireTileSet(Model(), "done");
    const auto scores = ScoreTileSet(Pictures(set));
    EXPECT_EQ(set.tiles.front().value, 1);
    EXPECT_GT(scores.threshold, scores.worstSelf);
    // One template would be its own blank face.
    EXPECT_EQ(scores.closestToBlank, -1);
}

}  // namespace
}  // namespace tools
