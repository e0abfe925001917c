#pragma once

#include <opencv2/core/mat.hpp>

#include <string>

typedef struct _cairo cairo_t;

namespace tools {

// Geometry of a colouring sheet, in millimetres: an A4 landscape sheet that is itself the board,
// with the framed page on the left and the printed round button on the right, outside the page.
struct ColouringGeometry {
    static constexpr double kSheetWidth = 297;
    static constexpr double kSheetHeight = 210;
    static constexpr double kPageLeft = 14;  // page square of PageGeometry::kSide
    static constexpr double kPageTop = 10;
    static constexpr double kDrawingSide = 150;  // the drawing, centred in the page
    static constexpr double kDrawingCentreY = 102;
    static constexpr double kButtonCentreX = 254;
    static constexpr double kButtonCentreY = 105;
    // 12.4 mm keeps the button's radius within 15-20 pixels for a camera 35-45 cm above the
    // board at 640 × 480 with a 60° horizontal field of view.
    static constexpr double kButtonRadius = 12.4;
};

// Draws a colouring page (frame, caption, line drawing) with its corner at the origin, in mm.
void DrawColouringPage(cairo_t* cr, const cv::Mat& lineDrawing, const std::string& caption);
// Draws the round button centred on (x, y), in mm: a solid dark disc, nothing inside it, so
// that its edge is one clean circle.
void DrawRoundButton(cairo_t* cr, double x, double y);

// The page's mask in the straightened page (256 × 256, one channel): 255 where the drawing is.
cv::Mat ColouringMask(const cv::Mat& lineDrawing);

}  // namespace tools
