/*
 * Moves pictures between cairo, OpenCV matrices and PNG files. The matrices handed in and out hold
 * straight-alpha RGBA, while cairo surfaces hold premultiplied native words and OpenCV's PNG
 * functions use BGRA order, so a picture is converted at each crossing. RenderToMat and PaintMat
 * are the two directions for cairo, EncodePng and ReadPngRgba the two for PNG. The text helpers
 * act on the caller's context and leave their font settings on it.
 */
#include "tools/canvas.h"

#include "tools/jobs.h"
#include "tools/table.h"

#include <cairo.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace tools {

cv::Mat RenderToMat(int width, int height, const std::function<void(cairo_t*)>& draw,
                    std::array<int, 4> background) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, background[0] / 255.0, background[1] / 255.0, background[2] / 255.0,
                          background[3] / 255.0);
    // SOURCE stores the background with its own alpha instead of blending it; OVER is put back so
    // that `draw` starts with cairo's default operator.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface must be flushed before its pixels are read
    // directly.
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied BGRA words in native order; turn them into straight RGBA.
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    cv::Mat rgba(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, which cairo chooses and which may exceed 4 × width bytes.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        auto* out = rgba.ptr<cv::Vec4b>(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const int a = static_cast<int>(p >> 24);
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Alpha 0 would divide by zero and alpha 255 needs no change. Otherwise half the
            // divisor is added to round: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
            // The cap at 255 keeps the cast to uchar from wrapping.
            if (a > 0 && a < 255) {
                r = std::min(255, (r * 255 + a / 2) / a);
                g = std::min(255, (g * 255 + a / 2) / a);
                b = std::min(255, (b * 255 + a / 2) / a);
            }
            out[x] = cv::Vec4b(static_cast<uchar>(r), static_cast<uchar>(g), static_cast<uchar>(b),
                               static_cast<uchar>(a));
        }
    }
    cairo_surface_destroy(surface);
    return rgba;
}

void PaintMat(cairo_t* cr, const cv::Mat& rgba, double x, double y, double width, double height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rgba.cols, rgba.rows);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < rgba.rows; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + row * stride);
        const auto* in = rgba.ptr<cv::Vec4b>(row);
        for (int col = 0; col < rgba.cols; ++col) {
            const unsigned a = in[col][3];
            // Premultiplies with rounding, so no channel exceeds its alpha, as cairo's format
            // requires: 128 at alpha 128 becomes 16511 / 255 = 64.
            const unsigned r = (in[col][0] * a + 127) / 255, g = (in[col][1] * a + 127) / 255,
                           b = (in[col][2] * a + 127) / 255;
            out[col] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Tells cairo that the pixels were written directly, so that it does not use an older copy of
    // them.
    cairo_surface_mark_dirty(surface);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // After this scale one matrix pixel is one unit, so the source and the rectangle below are
    // given in pixels.
    cairo_scale(cr, width / rgba.cols, height / rgba.rows);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, rgba.cols, rgba.rows);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

std::string EncodePng(const cv::Mat& rgba) {
    cv::Mat bgra;
    cv::cvtColor(rgba, bgra, cv::COLOR_RGBA2BGRA);
    std::vector<uchar> bytes;
    // The fixed compression level keeps the bytes independent of OpenCV's default, which matters
    // because WritePng compares bytes.
    cv::imencode(".png", bgra, bytes, {cv::IMWRITE_PNG_COMPRESSION, 6});
    return std::string(bytes.begin(), bytes.end());
}

void WritePng(const std::filesystem::path& path, const cv::Mat& rgba) {
    WriteFileIfChanged(path, EncodePng(rgba));
}

cv::Mat ReadPngRgba(const std::filesystem::path& path) {
    cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    // imread reports failure by an empty matrix rather than an exception.
    if (image.empty())
        throw ContentError(path.string(), 0, "", "cannot read the picture");
    cv::Mat rgba;
    // IMREAD_UNCHANGED keeps the file's own channels; pictures without alpha come out fully
    // opaque.
    if (image.channels() == 4) {
        cv::cvtColor(image, rgba, cv::COLOR_BGRA2RGBA);
    } else if (image.channels() == 3) {
        cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
    } else {
        cv::cvtColor(image, rgba, cv::COLOR_GRAY2RGBA);
    }
    return rgba;
}

void SetRgb(cairo_t* cr, const std::array<int, 3>& rgb) {
    cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
}

void UseFixedFontOptions(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    // The context keeps its own copy of the options, so they can be freed here.
    cairo_font_options_destroy(options);
}

void DrawCentredText(cairo_t* cr, const std::string& text, const std::string& font, bool bold, double cx,
                     double cy, double height) {
    cairo_select_font_face(cr, font.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // Size the font so that a capital H is `height` tall, then centre the text's own ink box.
    cairo_set_font_size(cr, 100);
    cairo_text_extents_t reference;
    cairo_text_extents(cr, "H", &reference);
    // If H measures 72 at size 100, a height of 36 needs size 50.
    cairo_set_font_size(cr, 100 * height / reference.height);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text.c_str(), &ink);
    // The bearings lead from the pen to the ink box's top left corner. With x_bearing 1 and width
    // 20 the pen goes to cx - 11, and the ink runs from cx - 10 to cx + 10.
    cairo_move_to(cr, cx - ink.x_bearing - ink.width / 2, cy - ink.y_bearing - ink.height / 2);
    cairo_show_text(cr, text.c_str());
}

}  // namespace tools
