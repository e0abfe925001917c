#include "tools/tile_score.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tools {
namespace {

constexpr double kThresholdHeadroom = 1.5;

// 1 inside, 0 on a border of 3 pixels at the top and left and 2 at the bottom and right.
cv::Mat BorderMask(int side) {
    cv::Mat mask(side, side, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(3, 3, side - 5, side - 5)).setTo(1);
    return mask;
}

}  // namespace

cv::Mat GreyTemplate(const cv::Mat& rgba, int templateSize) {
    cv::Mat rgb, small, grey;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    cv::resize(rgb, small, cv::Size(templateSize, templateSize), 0, 0, cv::INTER_AREA);
    // The recognizers convert their R, G, B template with the B, G, R weights; so do we.
    cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

cv::Mat BinarisedCrop(const cv::Mat& rgba, int templateSize, int cropSide, int shift) {
    cv::Mat rgb, seen, blurred, square, grey, binary;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    cv::resize(rgb, seen, cv::Size(cropSide, cropSide), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(seen, blurred, cv::Size(3, 3), 0);
    if (shift != 0) {
        const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shift, 0, 1, shift);
        cv::warpAffine(blurred, blurred, move, blurred.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    cv::resize(blurred, square, cv::Size(templateSize, templateSize), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(square, grey, cv::COLOR_RGB2GRAY);
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::multiply(binary, BorderMask(templateSize), binary);
    return binary;
}

double CompareToTemplate(const cv::Mat& binaryCrop, const cv::Mat& greyTemplate) {
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    cv::Mat turned = greyTemplate.clone(), difference;
    double best = std::numeric_limits<double>::infinity();
    for (int turn = 0; turn < 4; ++turn) {
        cv::absdiff(binaryCrop, turned, difference);
        cv::erode(difference, difference, kernel);
        best = std::min(best, cv::sum(difference)[0]);
        cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
    }
    return best / 255.0;
}

TileSetScores ScoreTileSet(const std::vector<cv::Mat>& pictures, int templateSize) {
    TileSetScores result;
    const std::size_t n = pictures.size();
    std::vector<cv::Mat> templates;
    for (const auto& picture : pictures) templates.push_back(GreyTemplate(picture, templateSize));
    struct Form {
        int side, shift;
    };
    const Form forms[] = {{36, 0}, {44, 0}, {52, 0}, {44, 1}, {44, -1}};
    std::vector<std::vector<cv::Mat>> crops(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& form : forms)
            crops[i].push_back(BinarisedCrop(pictures[i], templateSize, form.side, form.shift));
    }
    cv::Mat blank;
    if (n >= 2) {
        blank = templates.front().clone();
        for (const auto& grey : templates) cv::max(blank, grey, blank);
    }
    result.blankLead = std::numeric_limits<double>::infinity();
    result.bestOther = std::numeric_limits<double>::infinity();
    result.margin = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& crop : crops[i]) {
            const double own = CompareToTemplate(crop, templates[i]);
            result.worstSelf = std::max(result.worstSelf, own);
            if (!blank.empty() && CompareToTemplate(crop, blank) - own < result.blankLead) {
                result.blankLead = CompareToTemplate(crop, blank) - own;
                result.closestToBlank = static_cast<int>(i);
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const double other = CompareToTemplate(crop, templates[j]);
                result.bestOther = std::min(result.bestOther, other);
                if (other - own < result.margin) {
                    result.margin = other - own;
                    result.closestCrop = static_cast<int>(i);
                    result.closestTemplate = static_cast<int>(j);
                }
            }
        }
    }
    if (n < 2) {
        // A set of one tile (the done tile) has nothing to be told apart from; accept crops up to
        // three times its own worst score, which still rejects plain squares of the tile colour.
        result.bestOther = result.worstSelf * 3 + 60;
        result.margin = result.bestOther - result.worstSelf;
    }
    // Which tile a crop is decides the closest template; the threshold only turns away squares
    // that are no tile of the set. Camera frames of the virtual table score up to a third above
    // these simulated crops, so the threshold sits half as much again above the worst own score.
    result.threshold = static_cast<int>(std::ceil(result.worstSelf * kThresholdHeadroom));
    return result;
}

}  // namespace tools
