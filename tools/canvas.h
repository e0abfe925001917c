#pragma once

#include <opencv2/core/mat.hpp>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

typedef struct _cairo cairo_t;

namespace tools {

// Draws with cairo into a new RGBA matrix (8 bits per channel, row 0 at the top, straight
// alpha) of `width` × `height` pixels, cleared to `background` (RGBA 0-255).
cv::Mat RenderToMat(int width, int height, const std::function<void(cairo_t*)>& draw,
                    std::array<int, 4> background = {255, 255, 255, 255});

// Paints an RGBA matrix onto `cr` filling the rectangle (x, y, width, height) in user units.
void PaintMat(cairo_t* cr, const cv::Mat& rgba, double x, double y, double width, double height);

// PNG bytes of an RGBA matrix (written with OpenCV; the same matrix gives the same bytes).
std::string EncodePng(const cv::Mat& rgba);
// Writes the matrix as PNG unless the file already holds the same bytes.
void WritePng(const std::filesystem::path& path, const cv::Mat& rgba);
// Reads a PNG as RGBA; throws a ContentError naming the file when it cannot be read.
cv::Mat ReadPngRgba(const std::filesystem::path& path);

void SetRgb(cairo_t* cr, const std::array<int, 3>& rgb);

// Sets every font option of `cr` explicitly: no hinting of outlines or metrics, grey antialiasing,
// no subpixel order. Without it, cairo takes the options that a font is first used with in the
// process (a PDF surface's differ from an image surface's) and keeps them for later uses of that
// font on other surfaces, so the same glyph could come out differently depending on what was drawn
// before. Text drawn after this call has the same outlines and extents on every surface.
void UseFixedFontOptions(cairo_t* cr);

// Text centred on (cx, cy) by its ink box, `height` the ink height of a capital in user units.
void DrawCentredText(cairo_t* cr, const std::string& text, const std::string& font, bool bold, double cx,
                     double cy, double height);

}  // namespace tools
