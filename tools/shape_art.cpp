#include "tools/shape_art.h"

#include <cairo.h>

#include <cmath>

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<std::array<double, 2>> Regular(int corners, double radius, double turn) {
    std::vector<std::array<double, 2>> points;
    for (int i = 0; i < corners; ++i) {
        const double angle = turn + 2 * kPi * i / corners;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

std::vector<std::array<double, 2>> Ellipse(double rx, double ry) {
    std::vector<std::array<double, 2>> points;
    for (int i = 0; i < 120; ++i) {
        const double angle = 2 * kPi * i / 120;
        points.push_back({rx * std::cos(angle), ry * std::sin(angle)});
    }
    return points;
}

}  // namespace

std::vector<std::array<double, 2>> ShapeOutline(const std::string& type, double size) {
    const double r = size / 2;
    if (type == "Circle")
        return Ellipse(r, r);
    if (type == "Oval")
        return Ellipse(r, r * 0.6);
    if (type == "Square")
        return {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
    if (type == "Rectangle")
        return {{-r, -r * 0.5}, {r, -r * 0.5}, {r, r * 0.5}, {-r, r * 0.5}};
    if (type == "Triangle")
        return Regular(3, r * 1.1547 / 1.0, -kPi / 2);
    if (type == "Pentagon")
        return Regular(5, r, -kPi / 2);
    if (type == "Hexagon")
        return Regular(6, r, 0);
    if (type == "Octagon")
        return Regular(8, r, kPi / 8);
    if (type == "Diamond") {
        // A rhombus with 60° and 120° corners.
        const double h = r * std::tan(kPi / 6);
        return {{-r, 0}, {0, -h}, {r, 0}, {0, h}};
    }
    if (type == "Trapezium")
        return {{-r, r * 0.45}, {r, r * 0.45}, {r * 0.45, -r * 0.45}, {-r * 0.45, -r * 0.45}};
    if (type == "Star") {
        std::vector<std::array<double, 2>> points;
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? r : r * 0.45;
            const double angle = -kPi / 2 + i * kPi / 5;
            points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        return points;
    }
    if (type == "Semicircle") {
        std::vector<std::array<double, 2>> points;
        for (int i = 0; i <= 60; ++i) {
            const double angle = kPi + kPi * i / 60;
            points.push_back({r * std::cos(angle), r * 0.5 + r * std::sin(angle)});
        }
        return points;
    }
    if (type == "Cone") {
        // Two long straight sides from the tip to a round end, like an ice-cream cone.
        const double length = size * 1.4, endRadius = r * 0.7;
        std::vector<std::array<double, 2>> points{{0, length / 2}};
        for (int i = 0; i <= 30; ++i) {
            const double angle = kPi * i / 30;
            points.push_back(
                {endRadius * std::cos(angle), -length / 2 + endRadius - endRadius * std::sin(angle) * 0.6});
        }
        return points;
    }
    return {};
}

void TraceOutline(cairo_t* cr, const std::vector<std::array<double, 2>>& outline) {
    if (outline.empty())
        return;
    cairo_move_to(cr, outline[0][0], outline[0][1]);
    for (std::size_t i = 1; i < outline.size(); ++i) cairo_line_to(cr, outline[i][0], outline[i][1]);
    cairo_close_path(cr);
}

}  // namespace tools
