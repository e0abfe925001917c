#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// Everything the virtual table renders, in millimetres on the board: the origin is the board's
// centre, x points right and y points down the board as seen by an upright camera above it.
// Colours are R, G, B (0-255). Pictures are 8-bit grey, R-G-B or R-G-B-A matrices, row 0 at the
// top; an R-G-B-A picture's alpha cuts its outline.

enum class TableSurface { Plain, Wood, Cloth };

// The printed play board lying on the table.
struct Board {
    cv::Size2f size{297.0f, 210.0f};
    cv::Scalar paperColour{246, 245, 240};
    cv::Scalar outlineColour{35, 35, 40};
    // Width of the dark outline printed along the board; 0 prints none.
    float outlineWidth = 6.0f;
    // Distance of the outline from the paper's edge; 0 prints it right at the edge.
    float outlineInset = 0.0f;
    // A printed board picture (the printable from the content build) used instead of the drawn one.
    cv::Mat picture;
};

enum class PieceKind {
    Tile,    // a printed square tile: `picture` over `size`
    Shape,   // a cut-out shape piece: `outline` filled with `colour`
    Page,    // a book page or colouring page: `picture` over `size`, with answer `slots`
    Button,  // a printed round button: a disc of `radius` in `colour`
    Marker,  // any other printed picture laid on the board (for example a fiducial marker)
};

struct Piece {
    PieceKind kind = PieceKind::Tile;
    // Copied into the ground truth: the template value of a tile, a shape's number, a page's index.
    int value = 0;
    std::string label;
    // Centre on the board and clockwise turn in degrees.
    cv::Point2f centre{0.0f, 0.0f};
    float rotation = 0.0f;
    // Tile, Page, Marker: the printed face and its size.
    cv::Size2f size{40.0f, 40.0f};
    cv::Mat picture;
    // Shape: the outline around the centre (see ShapeOutline).
    std::vector<cv::Point2f> outline;
    // Shape and Button: the printed colour.
    cv::Scalar colour{210, 40, 40};
    // Button: radius.
    float radius = 9.0f;
    // Height above the board (a card tile is about 1 mm); it decides the shadow's offset.
    float thickness = 1.0f;
    // Page: the answer pictures, as rectangles in millimetres from the page's top-left corner.
    std::vector<cv::Rect2f> slots;
};

// A pinhole camera aimed at a point of the board.
struct CameraPose {
    // From the lens to the aim point.
    float distance = 400.0f;
    // Away from looking straight down, in degrees; the camera leans back towards the board's bottom.
    float tilt = 0.0f;
    // Turn of the camera about the vertical, in degrees.
    float rotation = 0.0f;
    // The board point seen at the centre of the frame.
    cv::Point2f aim{0.0f, 0.0f};
    // Horizontal field of view in degrees.
    float fieldOfView = 60.0f;
    cv::Size imageSize{640, 480};
};

struct Lighting {
    // Overall gain (1 = as printed under even light).
    float brightness = 1.0f;
    // Fraction of the light lost from one side of the frame to the other, along gradientAngle.
    float gradient = 0.0f;
    float gradientAngle = 0.0f;
    // Fraction of the light lost in the frame's corners.
    float vignette = 0.0f;
    // Darkening under a piece's shadow (0 = no shadows) and the shadow's blur in millimetres.
    float shadowStrength = 0.3f;
    float shadowSoftness = 2.0f;
    // Shadow offset on the board per millimetre of piece height.
    cv::Point2f shadowDirection{1.5f, 2.0f};
};

struct Degradations {
    // Gaussian defocus, sigma in pixels (0 = sharp).
    float defocus = 0.0f;
    // Motion blur: length in pixels along an angle in degrees (0 = none).
    float motionBlur = 0.0f;
    float motionAngle = 0.0f;
    // Sensor noise: standard deviation in grey levels.
    float noise = 0.0f;
    // JPEG compression quality 1-100 (0 = none).
    int jpegQuality = 0;
};

struct TableScene {
    TableSurface surface = TableSurface::Plain;
    cv::Scalar tableColour{92, 84, 78};
    // Chooses the table's grain (and stays the same from frame to frame).
    std::uint64_t tableSeed = 7;
    bool showBoard = true;
    Board board;
    // Drawn in order: later pieces lie on top of earlier ones.
    std::vector<Piece> pieces;
    CameraPose camera;
    Lighting lighting;
    Degradations degradations;
    // Chooses the sensor noise of this frame.
    std::uint64_t seed = 1;
};

// The thirteen shape pieces that the shape games use.
enum class ShapeKind {
    Semicircle,
    Cone,
    Triangle,
    Trapezium,
    Diamond,
    Square,
    Rectangle,
    Pentagon,
    Hexagon,
    Circle,
    Oval,
    Octagon,
    Star,
};
inline constexpr int kShapeKindCount = 13;

// "Semicircle", "Cone", ...
std::string ShapeKindName(ShapeKind kind);
// The outline of a shape piece about `size` millimetres across (the cone's sides run 1.4 times
// that), centred on the origin; curved edges as many short edges. The printed pieces are cut
// along these outlines too.
std::vector<cv::Point2f> ShapeOutline(ShapeKind kind, float size);
// A shape piece of that kind (value = its 1-based number, label = its name).
Piece MakeShapePiece(ShapeKind kind, float size, cv::Point2f centre, float rotation, cv::Scalar colour);

}  // namespace sim
