#include "sim/table_scene.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace sim {

namespace {

constexpr std::array<const char*, kShapeKindCount> kShapeNames{
    "Semicircle", "Cone",    "Triangle", "Trapezium", "Diamond", "Square", "Rectangle",
    "Pentagon",   "Hexagon", "Circle",   "Oval",      "Octagon", "Star"};

std::vector<cv::Point2f> Regular(int corners, float radius, double startDegrees) {
    std::vector<cv::Point2f> points;
    for (int i = 0; i < corners; ++i) {
        const double a = (startDegrees + 360.0 * i / corners) * CV_PI / 180.0;
        points.emplace_back(static_cast<float>(radius * std::cos(a)),
                            static_cast<float>(radius * std::sin(a)));
    }
    return points;
}

std::vector<cv::Point2f> Ellipse(float rx, float ry, int steps) {
    std::vector<cv::Point2f> points;
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * CV_PI * i / steps;
        points.emplace_back(static_cast<float>(rx * std::cos(a)), static_cast<float>(ry * std::sin(a)));
    }
    return points;
}

// Moves the outline so that its bounding box is centred on the origin.
std::vector<cv::Point2f> Centred(std::vector<cv::Point2f> points) {
    cv::Rect2f box = cv::boundingRect(points);
    const cv::Point2f middle(box.x + box.width / 2, box.y + box.height / 2);
    for (cv::Point2f& p : points) p -= middle;
    return points;
}

}  // namespace

std::string ShapeKindName(ShapeKind kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kShapeKindCount ? kShapeNames[index] : "";
}

std::vector<cv::Point2f> ShapeOutline(ShapeKind kind, float size) {
    const float r = size / 2;
    switch (kind) {
        case ShapeKind::Semicircle: {
            // The flat side along the bottom, the arc above it (y points down).
            std::vector<cv::Point2f> points;
            for (int i = 0; i <= 40; ++i) {
                const double a = CV_PI + CV_PI * i / 40.0;
                points.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
            }
            return Centred(points);
        }
        case ShapeKind::Cone: {
            // An ice-cream cone: the tip at the bottom, two long sides and a round top.
            std::vector<cv::Point2f> points{{0.0f, size * 0.5f}};
            const float length = size;
            for (int i = 0; i <= 16; ++i) {
                const double a = (-90.0 - 22.0 + 44.0 * i / 16.0) * CV_PI / 180.0;
                points.emplace_back(static_cast<float>(length * std::cos(a)),
                                    static_cast<float>(size * 0.5f + length * std::sin(a)));
            }
            return Centred(points);
        }
        case ShapeKind::Triangle:
            return Centred(Regular(3, r * 1.1f, -90.0));
        case ShapeKind::Trapezium:
            return {{-r, r * 0.6f}, {r, r * 0.6f}, {r * 0.45f, -r * 0.6f}, {-r * 0.45f, -r * 0.6f}};
        case ShapeKind::Diamond: {
            // Corners of 60 and 120 degrees.
            const float half = r * std::tan(static_cast<float>(CV_PI) / 6.0f);
            return {{0.0f, -r}, {half, 0.0f}, {0.0f, r}, {-half, 0.0f}};
        }
        case ShapeKind::Square:
            return {{-r, -r}, {r, -r}, {r, r}, {-r, r}};
        case ShapeKind::Rectangle:
            return {{-r, -r / 2}, {r, -r / 2}, {r, r / 2}, {-r, r / 2}};
        case ShapeKind::Pentagon:
            return Centred(Regular(5, r, -90.0));
        case ShapeKind::Hexagon:
            return Regular(6, r, 0.0);
        case ShapeKind::Circle:
            return Ellipse(r, r, 64);
        case ShapeKind::Oval:
            return Ellipse(r, r * 0.6f, 64);
        case ShapeKind::Octagon:
            return Regular(8, r, 22.5);
        case ShapeKind::Star: {
            std::vector<cv::Point2f> points;
            for (int i = 0; i < 10; ++i) {
                const double a = (-90.0 + 36.0 * i) * CV_PI / 180.0;
                const float radius = (i % 2 == 0) ? r : r * 0.45f;
                points.emplace_back(static_cast<float>(radius * std::cos(a)),
                                    static_cast<float>(radius * std::sin(a)));
            }
            return Centred(points);
        }
    }
    return {};
}

Piece MakeShapePiece(ShapeKind kind, float size, cv::Point2f centre, float rotation, cv::Scalar colour) {
    Piece piece;
    piece.kind = PieceKind::Shape;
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
