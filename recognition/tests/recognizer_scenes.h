#pragma once

#include "recognition/shape_recognizer.h"
#include "recognition/template_recognizer.h"
#include "sim/table_scene.h"
#include "sim/virtual_table.h"

#include <opencv2/core.hpp>

#include <random>
#include <string>
#include <vector>

// Frames of the virtual table for the recognizer tests and benchmarks: printed number tiles made
// the way the content prints them (a dark square of the tile colour, a white glyph, a bar under
// 6 and 9), the configured values that go with them, and seeded sweeps of poses, lighting and
// camera faults.
namespace recognizer_scenes {

// The tile colour as printed (R, G, B). A red whose channel order makes it dark under the
// templates' grey conversion keeps the tile background close to the black of the binarised crop.
inline const cv::Scalar kTileColour(190, 20, 30);

// The face of a number tile, RGBA, side x side.
cv::Mat TileFace(int value, int side = 128);
// The printed tile: the face inside a white margin of `margin` of the side on each edge and a thin
// dark cut line round it, so that the tile's outline stays closed whatever shadow, blur or paper.
cv::Mat PrintedTile(int value, int side = 200, float margin = 0.05f);
// Templates 0..9 with pictures made by TileFace.
std::vector<Orvo::OpenCV::Template> NumberTemplates();
// The values a tile screen is configured with for these tiles (threshold in differing pixels).
Orvo::OpenCV::TileSettings NumberTileSettings();
void Configure(Orvo::OpenCV::TemplateRecognizer& recognizer);

// How hard a sweep is.
struct Sweep {
    float maxTilt = 30.0f;
    float minFill = 0.40f;  // board area over frame area
    float maxFill = 0.90f;
    float minBrightness = 0.55f;
    float maxBrightness = 1.25f;
    float maxGradient = 0.35f;
    float maxNoise = 6.0f;
    float maxBlur = 1.5f;
    int minJpeg = 60;
};

// A camera pose and lighting drawn from the sweep (the board stays whole in view).
void RandomView(std::mt19937& random, const Sweep& sweep, cv::Size imageSize, sim::TableScene& scene);
// Nominal view: straight above, even light, no faults.
void NominalView(cv::Size imageSize, sim::TableScene& scene);

// `count` number tiles laid apart from each other at random turns; values drawn at random.
void LayTiles(std::mt19937& random, int count, sim::TableScene& scene);
// Non-tile clutter: coloured cards, pens, a coin, printed text.
void LayClutter(std::mt19937& random, int count, sim::TableScene& scene);

// The outline of the printed cone piece (a tip, two long sides, a round end), `size` mm across.
std::vector<cv::Point2f> PrintedConeOutline(float size);
// A shape piece of `kind` at a random place and turn on the board.
void LayShape(std::mt19937& random, sim::ShapeKind kind, sim::TableScene& scene);

// The printed colouring page: a white sheet with a dark frame line and a line drawing (with a round
// part, so that circles inside the page are seen too). RGBA.
cv::Mat ColouringPagePicture(int width = 300, int height = 380);
// Makes the board plain (no frame line) and lays the colouring page on the left of it and, when buttonRadius
// > 0, the round button (that radius in millimetres) to its right. Returns the page's index in scene.pieces.
int LayColouringPage(std::mt19937& random, float buttonRadius, sim::TableScene& scene);

// Describes a scene for failure messages.
std::string Describe(const sim::TableScene& scene);

}  // namespace recognizer_scenes
