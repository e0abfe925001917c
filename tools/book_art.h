#pragma once

#include "tools/book_plan.h"

#include <opencv2/core/mat.hpp>

#include <functional>
#include <string>

typedef struct _cairo cairo_t;

namespace tools {

// Gives the RGBA picture of an icon (the 256-pixel rasterised picture).
using PictureLoader = std::function<cv::Mat(const std::string& icon)>;

// Draws a book page with its top-left corner at the origin, in millimetres (scale the context
// for pixels or PDF points). `covered` lists pictures drawn with a cover card over them (used to
// measure how well a covered picture disappears).
void DrawBookPage(cairo_t* cr, const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                  const PictureLoader& pictures, int covered = -1);

// Draws the dark band along a page's edge and its caption; shared with the colouring pages.
void DrawPageFrame(cairo_t* cr, const std::string& caption);

// The page rendered as a square RGBA picture of `side` pixels.
cv::Mat RenderBookPage(const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                       const PictureLoader& pictures, int side, int covered = -1);

// A picture as the page check stores it: the icon at the size it has on a page straightened to
// 256 pixels, on white paper, passed through the page check's sharpening.
cv::Mat PagePictureAtCheckScale(const cv::Mat& iconRgba);

// The sharpening of the page check (unsharp mask with sigma 10, then +50 brightness).
cv::Mat FilterLikePageCheck(const cv::Mat& rgba);

// The best normalised correlation of `picture` anywhere on `page`, over four quarter-turns.
double BestCorrelation(const cv::Mat& page, const cv::Mat& picture);

}  // namespace tools
