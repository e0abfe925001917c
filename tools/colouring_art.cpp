/*
 * Draws the parts of a colouring sheet in millimetres and derives the pixel mask of its drawing.
 * DrawColouringPage and ColouringMask place the drawing from the same constants, so the mask
 * matches the page only while both use them alike.
 */
#include "tools/colouring_art.h"

#include "tools/book_art.h"
#include "tools/canvas.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace tools {

void DrawColouringPage(cairo_t* cr, const cv::Mat& lineDrawing, const std::string& caption) {
    DrawPageFrame(cr, caption);
    const double side = ColouringGeometry::kDrawingSide;
    // The frame comes first because the drawing is painted over it. The drawing's top edge lies at
    // 102 - 75 = 27 mm.
    PaintMat(cr, lineDrawing, (PageGeometry::kSide - side) / 2, ColouringGeometry::kDrawingCentreY - side / 2,
             side, side);
}

void DrawRoundButton(cairo_t* cr, double x, double y) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
    cairo_arc(cr, x, y, ColouringGeometry::kButtonRadius, 0, 2 * 3.14159265358979323846);
    cairo_fill(cr);
    cairo_restore(cr);
}

cv::Mat ColouringMask(const cv::Mat& lineDrawing) {
    const int side = PageGeometry::kStraightenedSide;
    const double scale = side / PageGeometry::kSide;
    const int drawing = static_cast<int>(std::lround(ColouringGeometry::kDrawingSide * scale));
    cv::Mat small;
    cv::resize(lineDrawing, small, cv::Size(drawing, drawing), 0, 0, cv::INTER_AREA);
    cv::Mat mask(side, side, CV_8UC1, cv::Scalar(0));
    const int left =
        static_cast<int>(std::lround((PageGeometry::kSide - ColouringGeometry::kDrawingSide) / 2 * scale));
    const int top = static_cast<int>(
        std::lround((ColouringGeometry::kDrawingCentreY - ColouringGeometry::kDrawingSide / 2) * scale));
    // The limits stop rounding from carrying the drawing past the mask's right or bottom edge.
    for (int y = 0; y < drawing && top + y < side; ++y) {
        for (int x = 0; x < drawing && left + x < side; ++x) {
            // Only the averaged alpha decides: at least half covered counts as drawing, whatever
            // the colour.
            if (small.at<cv::Vec4b>(y, x)[3] >= 128)
                mask.at<uchar>(top + y, left + x) = 255;
        }
    }
    return mask;
}

}  // namespace tools
