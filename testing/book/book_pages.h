#pragma once

// Book pages for the book recognizer tests and benchmarks, drawn from simple pictures: a square
// page with a dark band along its edge, 2 to 4 printed pictures (picture pages) or light answer
// squares of the page type's colour with a dark glyph (number and letter pages), and the yellow
// cover card that a child lays over a picture. The geometry and colours follow the printed books:
// a 190 mm page, 42 mm pictures, 30 mm squares, a 52 mm card. Also a seeded sweep of camera poses
// and lighting over the virtual table. Every function is a pure drawing of its arguments; any
// thread may call them.

#include "platform/math_types.h"
#include "recognition/game_type.h"
#include "recognition/sheet_template.h"
#include "sim/table_scene.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace platform {
class Texture;
}
namespace Orvo::OpenCV {
class TemplateRecognizerP;
}

namespace book_pages {
inline constexpr float kPageSide = 190.0f;
inline constexpr float kFrame = 6.0f;
inline constexpr float kPictureSide = 42.0f;
inline constexpr float kSquareSide = 30.0f;
// The ink rim round a printed answer square: a light square on white paper alone has too little
// contrast for the tile edges under blur.
inline constexpr float kSquareRim = 2.0f;
inline constexpr float kCoverSide = 52.0f;
inline constexpr int kPagePixelsPerMm = 4;
inline constexpr int kStraightened = 256;
inline constexpr float kPageThreshold = 0.78f;

using Orvo::OpenCV::GameType;

struct PageColour {
    cv::Scalar rgb;
    platform::Vec3 minRange;
    platform::Vec3 maxRange;
};

// The printed square colours and the HSV bands the screen configures for them.
PageColour ColourOf(GameType type);
inline const cv::Scalar kInk(25, 25, 50, 255);
inline const cv::Scalar kCoverColour(220, 190, 0, 255);

// Centres of `count` pictures on the page, millimetres from its top-left corner.
std::vector<cv::Point2f> PictureCentres(int count);

// The symbols printed on the answer squares: 3 x 3 grids of ink blocks, any two of which differ in
// at least three blocks however they are turned, so that the square comparison (which erodes
// away differences thinner than two pixels of its 32-pixel square, in four quarter-turns) tells
// them apart with a wide margin. A page of book b prints symbols 4b ... 4b + 3.
const char* Symbol(int k, int book = 0);

// The inside of a printed answer square: a light face of `colour` with a dark symbol, RGBA,
// side x side (the page prints it inside a kSquareRim ink rim, whose inner edge is the outline the
// recognizer finds). With `asTemplate` it is the tile picture that the page configures for it: the
// symbol in black on white inside a black rim as wide as the border that the comparison clears,
// which is how the straightened, binarised square looks. (Ink that is merely dark would differ
// from the black of the binarised square wherever it is printed.)
cv::Mat SymbolFace(const std::string& symbol, cv::Scalar colour, int side, bool asTemplate);

// The face of answer square k of a page of `type` from `book` (see SymbolFace).
cv::Mat SquareFace(GameType type, int k, int side, int book = 0, bool asTemplate = false);

// A simple picture of kind 0 ... 7 (sun, house, tree, fish, car, flower, boat, cat face), RGBA,
// side x side on white.
cv::Mat PictureIcon(int kind, int side);

// One test page: its type, how many pictures, which pictures (by kind) and which book it is from
// (another book prints other pictures or glyphs).
struct PageSpec {
    GameType type = GameType::Image;
    int count = 4;
    int book = 0;
    // Picture kinds printed, one per picture (picture pages); empty: kinds book * 4 + k.
    std::vector<int> kinds;
    // Quarter turns of each printed picture (picture pages); empty: all upright.
    std::vector<int> turns;
};

// The picture kind printed as picture k of the page.
int KindOf(const PageSpec& spec, int k);

// The printed page picture (RGBA, kPagePixelsPerMm).
cv::Mat PagePicture(const PageSpec& spec);

// The picture that the page check stores for picture k: the picture at the size it has on a page
// straightened to 256 pixels.
std::shared_ptr<platform::Texture> CheckPicture(const PageSpec& spec, int k);

// The book page as the recognizer is configured with it.
Orvo::OpenCV::SheetTemplate Sheet(const PageSpec& spec);

// Configures `recognizer` for one page, as the activity screen does (OpenBookPage): the page,
// the colour band of its type, and templates 0 ... 3 (worths 1, 3, 5, 7), the first of them
// holding the page's pictures and the others emptied.
void ConfigureFor(Orvo::OpenCV::TemplateRecognizerP& recognizer, const PageSpec& spec);

// A view of the board drawn from the sweep: tilt 0-25 degrees, the page filling 50-85 % of the
// board, lighting gradients, brightness, sensor noise and blur.
struct View {
    float tilt = 0.0f;
    float rotation = 0.0f;
    float fill = 0.6f;
    float brightness = 1.0f;
    float gradient = 0.0f;
    float gradientAngle = 0.0f;
    float noise = 0.0f;
    float blur = 0.0f;
    float pageTurn = 0.0f;
    cv::Point2f pageOffset{0.0f, 0.0f};
};

// A view drawn from the sweep's ranges with `random`.
View RandomView(std::mt19937& random);

// True when every corner of the board lies at least `margin` pixels inside the frame.
bool BoardInView(const sim::TableScene& scene, float margin);

// The table scene of a printed page (`pagePicture`, a square picture of the 190 mm page) whose
// pictures of side `pictureSide` sit at `centres` (millimetres from the page's top-left corner),
// seen in `view`, with the pictures of `covered` under cover cards. `minimumDistance` is the
// closest the camera comes (it backs off until the whole board is in view).
sim::TableScene PageScene(const cv::Mat& pagePicture, const std::vector<cv::Point2f>& centres,
                          float pictureSide, const View& view, const std::vector<int>& covered,
                          std::uint64_t seed, float minimumDistance = 250.0f);

// The table scene of `spec` seen in `view`, with the pictures of `covered` under cover cards.
sim::TableScene Scene(const PageSpec& spec, const View& view, const std::vector<int>& covered,
                      std::uint64_t seed);

// The answer a correct recognizer gives for these covered pictures.
int ExpectedAnswer(const std::vector<int>& covered);

// One line naming the page, the covered pictures, the seed and the view, for failure messages.
std::string Describe(const PageSpec& spec, const View& view, const std::vector<int>& covered,
                     std::uint64_t seed);

}  // namespace book_pages
