#pragma once

#include <opencv2/core/mat.hpp>

#include <string>
#include <vector>

namespace tools {

// How far apart the tiles of one set are under the tile comparison of the classic recognizers:
// a straightened, Otsu-binarised 32-pixel crop against each grey 32-pixel template in four
// quarter-turns, counting differing pixels after a 3 × 3 cross erosion. Each tile is compared in
// a few degraded forms (camera scale, blur, one-pixel shift) to approximate what a camera sees.
struct TileSetScores {
    double worstSelf = 0;  // largest score of a crop against its own template
    double bestOther = 0;  // smallest score of a crop against another tile's template
    // Smallest lead of a crop's own template over the nearest other template, over all crops:
    // the recognizer picks the right tile while this is positive.
    double margin = 0;
    int closestCrop = -1;  // the tile and the template that give the smallest margin
    int closestTemplate = -1;
    // The tile recognizers turn away a square that comes as close to the set's blank face (each
    // pixel the lightest of the templates' there) as to its best template. Smallest lead of the
    // blank face over a crop's own template, over all crops, and the tile that gives it (a set of
    // one tile has no blank face: +inf and -1).
    double blankLead = 0;
    int closestToBlank = -1;
    // The acceptance threshold: 50 % above the worst own score.
    int threshold = 0;
};

// `pictures` are the RGBA template pictures of one set, in template order; `templateSize` the
// recognizers' square side (32).
TileSetScores ScoreTileSet(const std::vector<cv::Mat>& pictures, int templateSize = 32);

// The difference score of one binarised crop against one grey template (smallest over turns).
double CompareToTemplate(const cv::Mat& binaryCrop, const cv::Mat& greyTemplate);

// The grey template the recognizers make from a picture, and a binarised crop of the picture as
// a camera at `cropSide` pixels would give it (`shift` moves the crop by whole pixels).
cv::Mat GreyTemplate(const cv::Mat& rgba, int templateSize);
cv::Mat BinarisedCrop(const cv::Mat& rgba, int templateSize, int cropSide, int shift);

}  // namespace tools
