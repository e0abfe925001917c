/*
 * Builds synthetic table scenes for the recognizer tests: tile pictures and matching templates,
 * camera views, and pieces laid on the board. A view function sets the camera, lighting and
 * degradations and leaves the pieces alone, while the Lay functions append pieces, so the two can
 * be combined. Random choices come from the generator the caller passes in, so its state decides
 * the scene. The templates and the printed tiles draw their digits with the same function, which
 * keeps what is searched for in step with what lies on the table.
 */
#include "recognizer_scenes.h"

#include "recognition/picture_matrix.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

namespace recognizer_scenes {
namespace {

float Uniform(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

// Projects the four board corners into the image and asks that each lies at least margin pixels
// inside it. The board is a flat rectangle, so when its corners are in view the rest is too.
bool BoardWhollyInView(const sim::TableScene& scene, float margin) {
    const cv::Matx33d toImage = sim::VirtualTable::BoardToImage(scene.camera);
    const float halfWidth = scene.board.size.width / 2;
    const float halfHeight = scene.board.size.height / 2;
    for (const cv::Point2f corner :
         {cv::Point2f(-halfWidth, -halfHeight), cv::Point2f(halfWidth, -halfHeight),
          cv::Point2f(halfWidth, halfHeight), cv::Point2f(-halfWidth, halfHeight)}) {
        const cv::Vec3d p = toImage * cv::Vec3d(corner.x, corner.y, 1.0);
        // A corner with a depth of zero or less is not in front of the camera, and dividing by it
        // would give a meaningless or mirrored point.
        if (p[2] <= 0)
            return false;
        const double x = p[0] / p[2];
        const double y = p[1] / p[2];
        if (x < margin || y < margin || x > scene.camera.imageSize.width - margin ||
            y > scene.camera.imageSize.height - margin) {
            return false;
        }
    }
    return true;
}

}  // namespace

cv::Mat TileFace(int value, int side) {
    cv::Mat face(side, side, CV_8UC4, cv::Scalar(kTileColour[0], kTileColour[1], kTileColour[2], 255));
    const std::string glyph = std::to_string(value);
    // Digit size and stroke grow with the tile. For a side of 76 the scale is 2 and the thickness
    // 76 / 13 = 5; small tiles keep a stroke of at least 2.
    const double scale = side / 38.0;
    const int thickness = std::max(2, side / 13);
    int baseline = 0;
    const cv::Size text = cv::getTextSize(glyph, cv::FONT_HERSHEY_DUPLEX, scale, thickness, &baseline);
    // OpenCV places text by its bottom left corner, so half the text height is added to reach the
    // middle, and the last term lifts the digit a little.
    const cv::Point origin((side - text.width) / 2, (side + text.height) / 2 - side / 16);
    cv::putText(face, glyph, origin, cv::FONT_HERSHEY_DUPLEX, scale, cv::Scalar(255, 255, 255, 255),
                thickness, cv::LINE_AA);
    // A 6 turned upside down looks like a 9, and tiles lie at any angle, so a bar below the digit
    // tells the two apart.
    if (value == 6 || value == 9) {
        const int barTop = origin.y + side / 12;
        cv::rectangle(face, cv::Rect(side * 3 / 10, barTop, side * 4 / 10, side / 14),
                      cv::Scalar(255, 255, 255, 255), cv::FILLED);
    }
    return face;
}

cv::Mat PrintedTile(int value, int side, float margin) {
    cv::Mat tile(side, side, CV_8UC4, cv::Scalar(250, 250, 250, 255));
    // With a side of 100 and a margin of 0.1 the border is 10 and the face 80. The margin must
    // stay below one half, or no room is left for the face.
    const int border = static_cast<int>(std::lround(side * margin));
    const int faceSide = side - 2 * border;
    // The face has exactly the size and type of the region, so copyTo writes into the tile's own
    // pixels instead of allocating a new picture.
    TileFace(value, faceSide).copyTo(tile(cv::Rect(border, border, faceSide, faceSide)));
    // A thin dark cut line closes the tile's outline on every side, also where the face's own edge
    // breaks up in a blurred frame and the white margin meets white paper.
    cv::rectangle(tile, cv::Rect(0, 0, side, side), cv::Scalar(40, 40, 40, 255), std::max(1, side / 80));
    return tile;
}

// Templates come in the order 0 to 9, so each one's index equals its value. They hold the bare
// face, without the white margin and cut line of a printed tile.
std::vector<Orvo::OpenCV::Template> NumberTemplates() {
    std::vector<Orvo::OpenCV::Template> templates;
    for (int value = 0; value <= 9; ++value) {
        Orvo::OpenCV::Template tile(value, "");
        tile.texture = Orvo::OpenCV::MakePicture(TileFace(value));
        templates.push_back(std::move(tile));
    }
    return templates;
}

Orvo::OpenCV::TileSettings NumberTileSettings() {
    Orvo::OpenCV::TileSettings settings;
    settings.templateSize = 32;
    // The tile red sits at hue about 178 on OpenCV's 0-180 circle: the band wraps round 180.
    settings.minColorRange = {165.0f, 90.0f, 40.0f};
    // The upper hue of 195 lies 15 past the wrap, so the band covers 165 to 180 and then 0 to 15.
    settings.maxColorRange = {195.0f, 255.0f, 255.0f};
    settings.threshold = 175;
    settings.minAreaPerc = 0.002f;
    settings.maxAreaPerc = 0.06f;
    return settings;
}

// Copies the shared settings field by field and replaces the recognizer's templates, so a test
// that reads NumberTileSettings directly works with the same values.
void Configure(Orvo::OpenCV::TemplateRecognizer& recognizer) {
    const Orvo::OpenCV::TileSettings settings = NumberTileSettings();
    recognizer.templateSize = settings.templateSize;
    recognizer.minColorRange = settings.minColorRange;
    recognizer.maxColorRange = settings.maxColorRange;
    recognizer.threshold = settings.threshold;
    recognizer.minAreaPerc = settings.minAreaPerc;
    recognizer.maxAreaPerc = settings.maxAreaPerc;
    recognizer.templates = NumberTemplates();
}

void NominalView(cv::Size imageSize, sim::TableScene& scene) {
    // Camera, lighting and degradations are reset to their defaults, so nothing from an earlier
    // random view remains. Board, pieces and seed stay as they were.
    scene.camera = sim::CameraPose{};
    scene.camera.imageSize = imageSize;
    // The board fills about 60 % of the frame.
    const double focal = (imageSize.width / 2.0) / std::tan(30.0 * CV_PI / 180.0);
    const double boardArea = scene.board.size.width * scene.board.size.height;
    // Seen straight on, the board covers focal² × boardArea / distance² pixels; solving for 60 %
    // of the image gives this distance. A 300 by 200 board in a 640 by 480 frame has a focal
    // length of about 554 and a distance of about 316.
    scene.camera.distance = static_cast<float>(focal * std::sqrt(boardArea / (0.6 * imageSize.area())));
    scene.lighting = sim::Lighting{};
    scene.degradations = sim::Degradations{};
}

// Draws one value after another from the generator, so the same starting state gives the same view
// in the same build. A new draw in the middle would change the ones after it.
void RandomView(std::mt19937& random, const Sweep& sweep, cv::Size imageSize, sim::TableScene& scene) {
    scene.camera = sim::CameraPose{};
    scene.camera.imageSize = imageSize;
    scene.camera.tilt = Uniform(random, 0.0f, sweep.maxTilt);
    scene.camera.rotation = Uniform(random, -8.0f, 8.0f);
    float fill = Uniform(random, sweep.minFill, sweep.maxFill);
    // Half the width over the tangent of 30 degrees is the focal length for a horizontal view of
    // 60 degrees, the same as in NominalView.
    const double focal = (imageSize.width / 2.0) / std::tan(30.0 * CV_PI / 180.0);
    const double boardArea = scene.board.size.width * scene.board.size.height;
    // Tilted views see the near side larger: back off until the whole board is in view.
    for (int attempt = 0; attempt < 40; ++attempt) {
        scene.camera.distance = static_cast<float>(focal * std::sqrt(boardArea / (fill * imageSize.area())));
        if (BoardWhollyInView(scene, 6.0f))
            break;
        // Each failed try moves the camera back by about 1.5 %, since the distance grows with one
        // over the square root of fill. If all 40 tries fail, the last distance stays, at roughly
        // 30 % of the fill first drawn.
        fill *= 0.97f;
    }
    scene.lighting = sim::Lighting{};
    scene.lighting.brightness = Uniform(random, sweep.minBrightness, sweep.maxBrightness);
    scene.lighting.gradient = Uniform(random, 0.0f, sweep.maxGradient);
    scene.lighting.gradientAngle = Uniform(random, 0.0f, 360.0f);
    scene.lighting.vignette = Uniform(random, 0.0f, 0.1f);
    scene.degradations = sim::Degradations{};
    scene.degradations.noise = Uniform(random, 0.0f, sweep.maxNoise);
    scene.degradations.defocus = Uniform(random, 0.0f, sweep.maxBlur);
    scene.degradations.jpegQuality = std::uniform_int_distribution<int>(sweep.minJpeg, 100)(random);
    // The scene's seed comes from the same generator, after the other values of the view.
    scene.seed = random();
}

void LayTiles(std::mt19937& random, int count, sim::TableScene& scene) {
    // A 4 x 3 grid of places, each wide enough for a 40 mm tile at any turn.
    std::vector<int> cells(12);
    std::iota(cells.begin(), cells.end(), 0);
    // Shuffling the list of places and taking them from the front gives each tile a place of its
    // own.
    std::shuffle(cells.begin(), cells.end(), random);
    // The 24 leaves a strip of 12 free on either side. A board 300 wide gives places of (300 - 24)
    // / 4 = 69.
    const float cellWidth = (scene.board.size.width - 24.0f) / 4.0f;
    const float cellHeight = (scene.board.size.height - 24.0f) / 3.0f;
    // There are only 12 places, so a larger count is cut down rather than read past the end of the
    // list.
    for (int i = 0; i < std::min(count, 12); ++i) {
        // Places are numbered row by row: number 7 is column 3 in row 1.
        const int column = cells[i] % 4;
        const int row = cells[i] / 4;
        sim::Piece tile;
        tile.kind = sim::PieceKind::Tile;
        tile.value = std::uniform_int_distribution<int>(0, 9)(random);
        tile.label = std::to_string(tile.value);
        tile.size = {40.0f, 40.0f};
        tile.picture = PrintedTile(tile.value);
        // Board coordinates start at the middle of the board. On a board 300 wide, column 0 lies
        // at -150 + 12 + 34.5 = -103.5 before the random shift.
        tile.centre = {
            -scene.board.size.width / 2 + 12.0f + cellWidth * (column + 0.5f) + Uniform(random, -4.0f, 4.0f),
            -scene.board.size.height / 2 + 12.0f + cellHeight * (row + 0.5f) + Uniform(random, -3.0f, 3.0f)};
        tile.rotation = Uniform(random, 0.0f, 360.0f);
        scene.pieces.push_back(std::move(tile));
    }
}

// Places are drawn freely, without a check against pieces already laid, so clutter may overlap
// tiles or other clutter.
void LayClutter(std::mt19937& random, int count, sim::TableScene& scene) {
    // Cards of colours other than the tile colour (a card of the tile colour is a blank tile).
    const std::vector<cv::Scalar> cardColours{{230, 200, 40},  {40, 150, 60}, {235, 120, 30},
                                              {240, 240, 235}, {120, 70, 30}, {30, 70, 170}};
    for (int i = 0; i < count; ++i) {
        sim::Piece piece;
        const cv::Point2f centre(Uniform(random, -110.0f, 110.0f), Uniform(random, -70.0f, 70.0f));
        const int kind = std::uniform_int_distribution<int>(0, 3)(random);
        piece.centre = centre;
        piece.rotation = Uniform(random, 0.0f, 360.0f);
        if (kind == 0) {
            // A plain coloured card of tile size.
            piece.kind = sim::PieceKind::Marker;
            piece.size = {40.0f, 40.0f};
            const cv::Scalar colour = cardColours[random() % cardColours.size()];
            piece.picture = cv::Mat(64, 64, CV_8UC4, cv::Scalar(colour[0], colour[1], colour[2], 255));
        } else if (kind == 1) {
            // A pen.
            piece.kind = sim::PieceKind::Marker;
            piece.size = {110.0f, 9.0f};
            piece.picture = cv::Mat(8, 96, CV_8UC4, cv::Scalar(30, 30, 140, 255));
        } else if (kind == 2) {
            piece.kind = sim::PieceKind::Button;
            // A button is described by radius and colour, so it has no picture or size, unlike the
            // other kinds.
            piece.radius = Uniform(random, 8.0f, 13.0f);
            piece.colour = cv::Scalar(170, 160, 120);
        } else {
            // A note with printed text.
            piece.kind = sim::PieceKind::Marker;
            piece.size = {60.0f, 40.0f};
            // The note has 3 pixels per unit of its 60 by 40 size, so the text keeps its
            // proportions.
            cv::Mat note(120, 180, CV_8UC4, cv::Scalar(250, 250, 250, 255));
            cv::putText(note, "12 + 7", cv::Point(10, 50), cv::FONT_HERSHEY_SIMPLEX, 1.4,
                        cv::Scalar(20, 20, 20, 255), 3);
            cv::putText(note, "cat dog", cv::Point(10, 100), cv::FONT_HERSHEY_SIMPLEX, 1.2,
                        cv::Scalar(20, 20, 20, 255), 2);
            piece.picture = note;
        }
        scene.pieces.push_back(std::move(piece));
    }
}

// For a size of 100 the length is 140 and the end radius 35. The tip lies at (0, 70), the sides
// run to (35, -35) and (-35, -35), and the round end reaches down to -56.
std::vector<cv::Point2f> PrintedConeOutline(float size) {
    // The printed cone: a tip, two long straight sides and a round end of half an ellipse.
    const float length = size * 1.4f;
    const float endRadius = size / 2 * 0.7f;
    std::vector<cv::Point2f> points{{0.0f, length / 2}};
    for (int i = 0; i <= 30; ++i) {
        const double angle = CV_PI * i / 30;
        // The angle runs from 0 to 180 degrees, so the arc goes from the right side to the left.
        // The factor 0.6 flattens it, and closing the outline from its last point to the tip gives
        // the second straight side.
        points.emplace_back(static_cast<float>(endRadius * std::cos(angle)),
                            static_cast<float>(-length / 2 + endRadius - endRadius * std::sin(angle) * 0.6));
    }
    return points;
}

void LayShape(std::mt19937& random, sim::ShapeKind kind, sim::TableScene& scene) {
    const std::vector<cv::Scalar> colours{{200, 30, 40}, {30, 70, 170}, {20, 130, 60}, {110, 40, 150}};
    const float size = Uniform(random, 70.0f, 95.0f);
    const cv::Point2f centre(Uniform(random, -60.0f, 60.0f), Uniform(random, -35.0f, 35.0f));
    sim::Piece piece = sim::MakeShapePiece(kind, size, centre, Uniform(random, 0.0f, 360.0f),
                                           colours[random() % colours.size()]);
    // Only the cone gets its own outline here; the other shapes keep the one MakeShapePiece gives
    // them.
    if (kind == sim::ShapeKind::Cone)
        piece.outline = PrintedConeOutline(size);
    scene.pieces.push_back(std::move(piece));
}

// Positions are fractions of the width and height, while the ink lines are a fixed 4 pixels thick,
// so a smaller page has relatively heavier lines.
cv::Mat ColouringPagePicture(int width, int height) {
    cv::Mat page(height, width, CV_8UC4, cv::Scalar(252, 252, 250, 255));
    const int inset = width / 20;
    cv::rectangle(page, cv::Rect(inset, inset, width - 2 * inset, height - 2 * inset),
                  cv::Scalar(25, 25, 25, 255), std::max(3, width / 60));
    // A sun, a house and a flower, in thick lines, some of them coloured in.
    const cv::Scalar ink(30, 30, 30, 255);
    cv::circle(page, cv::Point(width * 3 / 4, height / 5), width / 9, ink, 4);
    // The filling is 4 pixels smaller in radius than the ring, so it leaves the ink line whole.
    // The house wall is filled in the same way.
    cv::circle(page, cv::Point(width * 3 / 4, height / 5), width / 9 - 4, cv::Scalar(240, 200, 30, 255),
               cv::FILLED);
    cv::rectangle(page, cv::Rect(width / 5, height / 2, width * 2 / 5, height / 4), ink, 4);
    cv::rectangle(page, cv::Rect(width / 5 + 4, height / 2 + 4, width * 2 / 5 - 8, height / 4 - 8),
                  cv::Scalar(60, 120, 220, 255), cv::FILLED);
    const std::vector<cv::Point> roof{
        {width / 5 - 10, height / 2}, {width / 2, height / 3}, {width * 3 / 5 + 10, height / 2}};
    // The roof is left open because its two ends meet the height of the wall's top edge, which
    // already closes it.
    cv::polylines(page, roof, false, ink, 4);
    cv::circle(page, cv::Point(width * 3 / 4, height * 2 / 3), width / 14, ink, 4);
    return page;
}

// Appends the page, and a button if the radius is above zero, and returns the page's index in the
// scene's pieces. The index stays right as long as nothing is inserted or removed before it.
int LayColouringPage(std::mt19937& random, float buttonRadius, sim::TableScene& scene) {
    // The colouring board is plain paper: a printed frame line along its edge would give a second
    // outline just inside the board's, which the page search would take for the page.
    scene.board.outlineWidth = 0.0f;
    sim::Piece page;
    page.kind = sim::PieceKind::Page;
    page.size = {140.0f, 176.0f};
    page.picture = ColouringPagePicture();
    page.centre = {-55.0f + Uniform(random, -6.0f, 6.0f), Uniform(random, -4.0f, 4.0f)};
    page.rotation = Uniform(random, -6.0f, 6.0f);
    page.thickness = 0.2f;
    scene.pieces.push_back(page);
    // Taken before the button is added, while the page is still the last piece.
    const int index = static_cast<int>(scene.pieces.size()) - 1;
    if (buttonRadius > 0.0f) {
        sim::Piece button;
        button.kind = sim::PieceKind::Button;
        button.radius = buttonRadius;
        button.colour = cv::Scalar(30, 30, 30);
        button.thickness = 0.2f;
        // Even at its largest shift and turn the page reaches only to about 30 on this side, while
        // the button's centre starts at 75, so a button of radius below about 45 stays clear of
        // it.
        button.centre = {85.0f + Uniform(random, -10.0f, 10.0f), Uniform(random, -40.0f, 40.0f)};
        scene.pieces.push_back(button);
    }
    return index;
}

// Puts the main values of a scene on one line. The gradient's angle and the vignette are not among
// them.
std::string Describe(const sim::TableScene& scene) {
    std::ostringstream out;
    out << "seed " << scene.seed << ", " << scene.camera.imageSize.width << "x"
        << scene.camera.imageSize.height << ", distance " << scene.camera.distance << ", tilt "
        << scene.camera.tilt << ", turn " << scene.camera.rotation << ", brightness "
        << scene.lighting.brightness << ", gradient " << scene.lighting.gradient << ", noise "
        << scene.degradations.noise << ", blur " << scene.degradations.defocus << ", jpeg "
        << scene.degradations.jpegQuality << ", pieces " << scene.pieces.size();
    return out.str();
}

}  // namespace recognizer_scenes
