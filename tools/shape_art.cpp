/*
 * Turns a shape name and a size into the polygon of the matching simulator shape, and adds such a
 * polygon to a cairo path, leaving the stroking or filling to the caller.
 */
#include "tools/shape_art.h"

#include "sim/table_scene.h"

#include <cairo.h>

namespace tools {

std::vector<std::array<double, 2>> ShapeOutline(const std::string& type, double size) {
    std::vector<std::array<double, 2>> points;
    for (int k = 0; k < sim::kShapeKindCount; ++k) {
        const auto kind = static_cast<sim::ShapeKind>(k);
        if (sim::ShapeKindName(kind) != type)
            continue;
        for (const cv::Point2f& p : sim::ShapeOutline(kind, static_cast<float>(size)))
            points.push_back({p.x, p.y});
    }
    return points;
}

void TraceOutline(cairo_t* cr, const std::vector<std::array<double, 2>>& outline) {
    if (outline.empty())
        return;
    cairo_move_to(cr, outline[0][0], outline[0][1]);
    for (std::size_t i = 1; i < outline.size(); ++i) cairo_line_to(cr, outline[i][0], outline[i][1]);
    // The closing edge comes from here, so an outline need not repeat its first point.
    cairo_close_path(cr);
}

}  // namespace tools
