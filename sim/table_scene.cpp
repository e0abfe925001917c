/*
 * Builds the outline of each shape kind as a list of points in millimetres around the origin, and
 * wraps such an outline in a Piece. ShapeOutline picks a recipe by kind: the corner lists, regular
 * polygons and ellipses come from the small helpers, while the star, semicircle and cone are
 * traced in place. The first point is not repeated at the end, so a consumer has to close the
 * outline itself. MakeShapePiece stores the outline unturned and unmoved and keeps centre and
 * rotation beside it. No state is kept between calls.
 */
#include "sim/table_scene.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace sim {

namespace {

// Indexed by the enum's number, so the order must follow ShapeKind. A kind added without a name
// here would leave a null pointer at the end of the array.
constexpr std::array<const char*, kShapeKindCount> kShapeNames{
    "Semicircle", "Cone",    "Triangle", "Trapezium", "Diamond", "Square", "Rectangle",
    "Pentagon",   "Hexagon", "Circle",   "Oval",      "Octagon", "Star"};

// Outlines are made in double precision and stored as float points.
using Outline = std::vector<cv::Point2f>;

void Add(Outline& points, double x, double y) {
    points.emplace_back(static_cast<float>(x), static_cast<float>(y));
}

Outline Polygon(std::initializer_list<std::pair<double, double>> corners) {
    Outline points;
    for (const auto& [x, y] : corners) Add(points, x, y);
    return points;
}

// The first corner lies at angle `turn`. As y points down, growing angles run clockwise on the
// board and a turn of -90 degrees puts the first corner at the top.
Outline Regular(int corners, double radius, double turn) {
    Outline points;
    for (int i = 0; i < corners; ++i) {
        const double angle = turn + 2 * CV_PI * i / corners;
        Add(points, radius * std::cos(angle), radius * std::sin(angle));
    }
    return points;
}

Outline Ellipse(double rx, double ry) {
    Outline points;
    for (int i = 0; i < 120; ++i) {
        const double angle = 2 * CV_PI * i / 120;
        Add(points, rx * std::cos(angle), ry * std::sin(angle));
    }
    return points;
}

}  // namespace

std::string ShapeKindName(ShapeKind kind) {
    const int index = static_cast<int>(kind);
    // A number outside the enum gives an empty name instead of reading past the array.
    return index >= 0 && index < kShapeKindCount ? kShapeNames[index] : "";
}

std::vector<cv::Point2f> ShapeOutline(ShapeKind kind, float size) {
    const double r = size / 2.0;
    switch (kind) {
        case ShapeKind::Circle:
            return Ellipse(r, r);
        case ShapeKind::Oval:
            return Ellipse(r, r * 0.6);
        case ShapeKind::Square:
            return Polygon({{-r, -r}, {r, -r}, {r, r}, {-r, r}});
        case ShapeKind::Rectangle:
            return Polygon({{-r, -r * 0.5}, {r, -r * 0.5}, {r, r * 0.5}, {-r, r * 0.5}});
        case ShapeKind::Triangle:
            // 1.1547 is 2/√3, which makes the side, not the circumscribed circle, as long as
            // `size`: for 60, the corner radius is 34.64 and the side 34.64 * √3 = 60.
            return Regular(3, r * 1.1547, -CV_PI / 2);
        case ShapeKind::Pentagon:
            return Regular(5, r, -CV_PI / 2);
        case ShapeKind::Hexagon:
            return Regular(6, r, 0);
        case ShapeKind::Octagon:
            // An eighth of pi (22.5 degrees) lays flat edges at the top, bottom and sides instead
            // of corners.
            return Regular(8, r, CV_PI / 8);
        case ShapeKind::Diamond: {
            // A rhombus with 60 and 120 degree corners.
            const double h = r * std::tan(CV_PI / 6);
            return Polygon({{-r, 0.0}, {0.0, -h}, {r, 0.0}, {0.0, h}});
        }
        case ShapeKind::Trapezium:
            // For size 100 the bottom edge is 100 long, the top edge 45 and the height 45.
            return Polygon({{-r, r * 0.45}, {r, r * 0.45}, {r * 0.45, -r * 0.45}, {-r * 0.45, -r * 0.45}});
        case ShapeKind::Star: {
            Outline points;
            for (int i = 0; i < 10; ++i) {
                // Tips and notches alternate every 36 degrees, starting with a tip at the top.
                const double radius = i % 2 == 0 ? r : r * 0.45;
                const double angle = -CV_PI / 2 + i * CV_PI / 5;
                Add(points, radius * std::cos(angle), radius * std::sin(angle));
            }
            return points;
        }
        case ShapeKind::Semicircle: {
            // The flat side along the bottom, the arc above it (y points down).
            Outline points;
            for (int i = 0; i <= 60; ++i) {
                const double angle = CV_PI + CV_PI * i / 60;
                // The sine is negative over this half turn, so the arc rises. Adding r * 0.5
                // centres the height: for size 90, y runs from -22.5 to 22.5. The closing edge
                // from last point to first is the flat side.
                Add(points, r * std::cos(angle), r * 0.5 + r * std::sin(angle));
            }
            return points;
        }
        case ShapeKind::Cone: {
            // An ice-cream cone: two long straight sides from the tip to a round end.
            const double length = size * 1.4, endRadius = r * 0.7;
            Outline points;
            Add(points, 0, length / 2);
            for (int i = 0; i <= 30; ++i) {
                const double angle = CV_PI * i / 30;
                // The arc runs from right to left, so the edges to and from the tip become the
                // straight sides. For size 70 the tip is at y = 49, the arc starts at -24.5 and
                // its top, flattened by 0.6, is at -39.2.
                Add(points, endRadius * std::cos(angle),
                    -length / 2 + endRadius - endRadius * std::sin(angle) * 0.6);
            }
            return points;
        }
    }
    // Reached for a number that is no enumerator, which yields an empty outline.
    return {};
}

Piece MakeShapePiece(ShapeKind kind, float size, cv::Point2f centre, float rotation, cv::Scalar colour) {
    Piece piece;
    piece.kind = PieceKind::Shape;
    // Numbers start at 1, so Semicircle is 1 and Star is 13, and 0 stays free as the Piece
    // default.
    piece.value = static_cast<int>(kind) + 1;
    piece.label = ShapeKindName(kind);
    piece.outline = ShapeOutline(kind, size);
    piece.centre = centre;
    piece.rotation = rotation;
    piece.colour = colour;
    piece.thickness = 2.0f;
    return piece;
}

}  // namespace sim
