#pragma once

#include "tools/book_plan.h"

#include <opencv2/core/mat.hpp>

#include <functional>
#include <string>
#include <utility>

typedef struct _cairo cairo_t;

namespace tools {

// Gives the RGBA picture of an icon (the 256-pixel rasterised picture).
using PictureLoader = std::function<cv::Mat(const std::string& icon)>;

// A cover card laid over one picture of a page: centred on the picture, moved by (shiftX, shiftY)
// millimetres and turned by `turn` degrees about its centre. `picture` -1 lays none.
struct CoverPlacement {
    int picture = -1;
    double turn = 0;
    double shiftX = 0, shiftY = 0;
};

// Draws a book page with its top-left corner at the origin, in millimetres (scale the context
// for pixels or PDF points), with a cover card laid as `cover` says (used to measure how well a
// covered picture disappears).
void DrawBookPage(cairo_t* cr, const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                  const PictureLoader& pictures, const CoverPlacement& cover = {});

// Draws the dark band along a page's edge and its caption; shared with the colouring pages.
void DrawPageFrame(cairo_t* cr, const std::string& caption);

// The page rendered as a square RGBA picture of `side` pixels.
cv::Mat RenderBookPage(const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                       const PictureLoader& pictures, int side, const CoverPlacement& cover = {});

// A picture as the page check stores it: the icon at the size it has on a page straightened to
// 256 pixels, on white paper, passed through the page check's sharpening.
cv::Mat PagePictureAtCheckScale(const cv::Mat& iconRgba);

// The sharpening of the page check (unsharp mask with sigma 10, then +50 brightness).
cv::Mat FilterLikePageCheck(const cv::Mat& rgba);

// The best normalised correlation of `picture` on `page` over four quarter-turns, and the centre
// of that placement (pixels).
std::pair<double, cv::Point2d> BestMatch(const cv::Mat& page, const cv::Mat& picture);

// The best normalised correlation of `picture` anywhere on `page`, over four quarter-turns.
double BestCorrelation(const cv::Mat& page, const cv::Mat& picture);

}  // namespace tools
