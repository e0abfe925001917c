/*
 * Draws printed book pages and lays them on the virtual table, so that a recognizer can be tested
 * on pictures whose right answer is known. A PageSpec takes two paths. PagePicture paints the page
 * for the camera, and Scene sets it on a board, adds cover cards and backs the camera off until
 * the board fits. Sheet draws the matching reference pictures from the same symbols and icons, and
 * ConfigureFor hands them to the recognizer. Both paths number the pictures from 0 in the same
 * order, so an index means the same picture in each.
 */
#include "testing/book/book_pages.h"

#include "book/page_templates.h"
#include "book/template_recognizer_p.h"
#include "recognition/picture_matrix.h"
#include "sim/virtual_table.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace book_pages {

// On OpenCV's 8-bit hue scale, which halves the degrees, the three colours come out near 101, 60
// and 159, each inside the first component of its band. A changed colour needs a band that still
// holds its hue. Image pages fall to the default case too.
PageColour ColourOf(GameType type) {
    switch (type) {
        case GameType::Alphabets:
            return {cv::Scalar(110, 200, 255), {80, 0, 0}, {150, 255, 255}};
        case GameType::SmallAlphabets:
            return {cv::Scalar(150, 240, 150), {40, 0, 0}, {100, 255, 255}};
        default:
            return {cv::Scalar(255, 170, 230), {150, 0, 0}, {200, 255, 255}};
    }
}

// Any count other than 2 or 3 yields the four-picture layout, so a page may ask for at most 4.
// Three in a row sit 50 mm apart, which leaves 8 mm between pictures 42 mm wide.
std::vector<cv::Point2f> PictureCentres(int count) {
    switch (count) {
        case 2:
            return {{55, 100}, {135, 100}};
        case 3:
            return {{45, 100}, {95, 100}, {145, 100}};
        default:
            return {{55, 60}, {135, 60}, {55, 140}, {135, 140}};
    }
}

// Books alternate between the two halves of the table: picture 2 of book 1 takes entry 6, and book
// 2 prints the same symbols as book 0. Both arguments must be non-negative, or the remainder could
// index before the array.
const char* Symbol(int k, int book) {
    static const char* symbols[] = {"101100001", "011010000", "110000001", "100101010",
                                    "110010010", "001001011", "101010101", "010111010"};
    return symbols[(k + 4 * book) % 8];
}

// The symbol is read row by row from the top left, '1' meaning an ink block, and must hold at
// least nine characters.
cv::Mat SymbolFace(const std::string& symbol, cv::Scalar colour, int side, bool asTemplate) {
    // ColourOf gives three channels and cv::Scalar leaves the fourth at 0, so the alpha is set to
    // opaque here.
    const cv::Scalar background =
        asTemplate ? cv::Scalar(255, 255, 255, 255) : cv::Scalar(colour[0], colour[1], colour[2], 255);
    const cv::Scalar ink = asTemplate ? cv::Scalar(0, 0, 0, 255) : kInk;
    cv::Mat face(side, side, CV_8UC4, background);
    // OpenCV centres a stroke on the outline, so only half of its thickness falls inside the
    // picture; hence the doubling. At side 128 the stroke is 24 pixels thick and leaves a rim of
    // about 12, which is 3 pixels once the face is scaled to 32.
    if (asTemplate)
        cv::rectangle(face, cv::Rect(0, 0, side, side), ink, (side * 3 / 32) * 2);
    // The blocks keep clear of the face's edge: ink that touches the square's outline would break
    // its four corners.
    const double margin = side * 0.16;
    const double cell = (side - 2 * margin) / 3.0;
    for (int i = 0; i < 9; ++i) {
        if (symbol[static_cast<std::size_t>(i)] != '1')
            continue;
        // Each edge is rounded from its own grid line, not from a rounded width, so neighbouring
        // blocks meet without gap or overlap. At side 104 the lines fall at 17, 40, 64 and 87,
        // giving cells of 23, 24 and 23 pixels.
        const int x0 = cvRound(margin + (i % 3) * cell);
        const int y0 = cvRound(margin + (i / 3) * cell);
        const int x1 = cvRound(margin + (i % 3 + 1) * cell);
        const int y1 = cvRound(margin + (i / 3 + 1) * cell);
        cv::rectangle(face, cv::Rect(x0, y0, x1 - x0, y1 - y0), ink, cv::FILLED);
    }
    return face;
}

cv::Mat SquareFace(GameType type, int k, int side, int book, bool asTemplate) {
    return SymbolFace(Symbol(k, book), ColourOf(type).rgb, side, asTemplate);
}

// Shapes are given on a 100 x 100 grid and scaled to the side, so a kind looks alike on the page
// and in the reference picture. Later shapes cover earlier ones, so the order of the calls within
// a case matters.
cv::Mat PictureIcon(int kind, int side) {
    cv::Mat icon(side, side, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    const double u = side / 100.0;
    auto P = [u](double x, double y) { return cv::Point(cvRound(x * u), cvRound(y * u)); };
    auto poly = [&](std::vector<cv::Point> points, cv::Scalar colour) {
        cv::fillPoly(icon, std::vector<std::vector<cv::Point>>{points}, colour, cv::LINE_AA);
    };
    // Below side 13 the four grid units would round to 0 pixels, so the width is held at 1 or
    // more.
    const int line = std::max(1, cvRound(4 * u));
    switch (kind % 8) {
        case 0:  // sun
            for (int ray = 0; ray < 8; ++ray) {
                const double a = ray * CV_PI / 4;
                cv::line(icon, P(50 + 30 * std::cos(a), 50 + 30 * std::sin(a)),
                         P(50 + 46 * std::cos(a), 50 + 46 * std::sin(a)), cv::Scalar(240, 160, 0, 255),
                         line * 2, cv::LINE_AA);
            }
            cv::circle(icon, P(50, 50), cvRound(26 * u), cv::Scalar(250, 200, 0, 255), cv::FILLED,
                       cv::LINE_AA);
            cv::circle(icon, P(40, 44), cvRound(4 * u), kInk, cv::FILLED, cv::LINE_AA);
            cv::circle(icon, P(60, 44), cvRound(4 * u), kInk, cv::FILLED, cv::LINE_AA);
            // Angles run clockwise because y grows downwards, so the arc from 20 to 160 degrees is
            // the lower one, a smile.
            cv::ellipse(icon, P(50, 56), cv::Size(cvRound(12 * u), cvRound(8 * u)), 0, 20, 160, kInk, line,
                        cv::LINE_AA);
            break;
        case 1:  // house
            cv::rectangle(icon, P(18, 48), P(82, 92), cv::Scalar(200, 60, 50, 255), cv::FILLED);
            poly({P(10, 50), P(50, 10), P(90, 50)}, cv::Scalar(90, 50, 30, 255));
            cv::rectangle(icon, P(42, 64), P(58, 92), cv::Scalar(60, 40, 20, 255), cv::FILLED);
            cv::rectangle(icon, P(24, 56), P(36, 68), cv::Scalar(120, 190, 250, 255), cv::FILLED);
            cv::rectangle(icon, P(64, 56), P(76, 68), cv::Scalar(120, 190, 250, 255), cv::FILLED);
            break;
        case 2:  // tree
            cv::rectangle(icon, P(44, 60), P(56, 94), cv::Scalar(120, 70, 30, 255), cv::FILLED);
            cv::circle(icon, P(50, 38), cvRound(30 * u), cv::Scalar(40, 150, 50, 255), cv::FILLED,
                       cv::LINE_AA);
            cv::circle(icon, P(38, 34), cvRound(5 * u), cv::Scalar(220, 30, 30, 255), cv::FILLED,
                       cv::LINE_AA);
            cv::circle(icon, P(62, 46), cvRound(5 * u), cv::Scalar(220, 30, 30, 255), cv::FILLED,
                       cv::LINE_AA);
            break;
        case 3:  // fish
            cv::ellipse(icon, P(44, 50), cv::Size(cvRound(32 * u), cvRound(20 * u)), 0, 0, 360,
                        cv::Scalar(30, 120, 220, 255), cv::FILLED, cv::LINE_AA);
            poly({P(70, 50), P(94, 30), P(94, 70)}, cv::Scalar(30, 80, 180, 255));
            cv::circle(icon, P(26, 44), cvRound(4 * u), kInk, cv::FILLED, cv::LINE_AA);
            cv::line(icon, P(44, 34), P(44, 66), cv::Scalar(250, 250, 250, 255), line, cv::LINE_AA);
            break;
        case 4:  // car
            cv::rectangle(icon, P(8, 48), P(92, 74), cv::Scalar(210, 30, 40, 255), cv::FILLED);
            poly({P(24, 48), P(34, 28), P(66, 28), P(78, 48)}, cv::Scalar(210, 30, 40, 255));
            cv::rectangle(icon, P(38, 32), P(62, 46), cv::Scalar(150, 210, 250, 255), cv::FILLED);
            cv::circle(icon, P(28, 76), cvRound(11 * u), kInk, cv::FILLED, cv::LINE_AA);
            cv::circle(icon, P(72, 76), cvRound(11 * u), kInk, cv::FILLED, cv::LINE_AA);
            break;
        case 5:  // flower
            for (int petal = 0; petal < 5; ++petal) {
                // The quarter turn back puts the first petal straight up, at (50, 20); the others
                // follow 72 degrees apart.
                const double a = petal * 2 * CV_PI / 5 - CV_PI / 2;
                cv::circle(icon, P(50 + 20 * std::cos(a), 40 + 20 * std::sin(a)), cvRound(13 * u),
                           cv::Scalar(230, 80, 170, 255), cv::FILLED, cv::LINE_AA);
            }
            cv::circle(icon, P(50, 40), cvRound(10 * u), cv::Scalar(250, 210, 40, 255), cv::FILLED,
                       cv::LINE_AA);
            cv::line(icon, P(50, 62), P(50, 96), cv::Scalar(40, 140, 40, 255), line * 2, cv::LINE_AA);
            break;
        case 6:  // boat
            poly({P(8, 62), P(92, 62), P(76, 86), P(24, 86)}, cv::Scalar(120, 60, 20, 255));
            poly({P(52, 12), P(52, 56), P(86, 56)}, cv::Scalar(240, 240, 120, 255));
            poly({P(48, 20), P(48, 56), P(20, 56)}, cv::Scalar(60, 90, 200, 255));
            cv::line(icon, P(50, 10), P(50, 62), kInk, line, cv::LINE_AA);
            break;
        default:  // cat face
            // The ears come first so that the face disc covers their lower corners.
            poly({P(18, 40), P(24, 8), P(44, 28)}, cv::Scalar(120, 120, 130, 255));
            poly({P(82, 40), P(76, 8), P(56, 28)}, cv::Scalar(120, 120, 130, 255));
            cv::circle(icon, P(50, 56), cvRound(36 * u), cv::Scalar(120, 120, 130, 255), cv::FILLED,
                       cv::LINE_AA);
            cv::circle(icon, P(36, 48), cvRound(6 * u), cv::Scalar(120, 220, 60, 255), cv::FILLED,
                       cv::LINE_AA);
            cv::circle(icon, P(64, 48), cvRound(6 * u), cv::Scalar(120, 220, 60, 255), cv::FILLED,
                       cv::LINE_AA);
            poly({P(44, 62), P(56, 62), P(50, 70)}, cv::Scalar(240, 120, 140, 255));
            break;
    }
    return icon;
}

// Without explicit kinds, book 1 prints kinds 4 to 7 and book 2 starts again at 0. A non-empty
// list must have an entry for each k asked for.
int KindOf(const PageSpec& spec, int k) {
    return spec.kinds.empty() ? (spec.book * 4 + k) % 8 : spec.kinds[static_cast<std::size_t>(k)];
}

// Works in whole pixels at 4 per millimetre: the page is 760 pixels square with a 24-pixel band, a
// picture is 168 pixels wide and an answer square 120.
cv::Mat PagePicture(const PageSpec& spec) {
    const int side = static_cast<int>(kPageSide) * kPagePixelsPerMm;
    const int s = kPagePixelsPerMm;
    // The whole sheet starts dark and its inside is then painted near-white, which leaves the
    // band.
    cv::Mat page(side, side, CV_8UC4, cv::Scalar(40, 45, 60, 255));
    const int frame = static_cast<int>(kFrame) * s;
    page(cv::Rect(frame, frame, side - 2 * frame, side - 2 * frame)).setTo(cv::Scalar(252, 252, 248, 255));
    const std::vector<cv::Point2f> centres = PictureCentres(spec.count);
    for (int k = 0; k < spec.count; ++k) {
        const bool image = spec.type == GameType::Image;
        const int pictureSide = static_cast<int>((image ? kPictureSide : kSquareSide) * s);
        cv::Mat picture;
        if (image) {
            picture = PictureIcon(KindOf(spec, k), pictureSide);
        } else {
            // The picture starts as solid ink and the face goes on top, inset by the rim: 2 mm is
            // 8 pixels, so the 120-pixel square holds a 104-pixel face. The face must have exactly
            // the size of the rectangle it is copied into.
            const int rim = static_cast<int>(kSquareRim * s);
            picture = cv::Mat(pictureSide, pictureSide, CV_8UC4, kInk);
            SquareFace(spec.type, k, pictureSide - 2 * rim, spec.book)
                .copyTo(picture(cv::Rect(rim, rim, pictureSide - 2 * rim, pictureSide - 2 * rim)));
        }
        // A quarter turn keeps the size of a square picture, so the placing below does not depend
        // on it. A non-empty list needs an entry for every picture.
        const int turns = spec.turns.empty() ? 0 : spec.turns[static_cast<std::size_t>(k)];
        for (int t = 0; t < turns; ++t) cv::rotate(picture, picture, cv::ROTATE_90_CLOCKWISE);
        // The centre is rounded to a pixel before half the side comes off: (55, 60) on a picture
        // page becomes (220, 240), and less 84 the corner is (136, 156).
        const cv::Point topLeft(cvRound(centres[k].x * s) - pictureSide / 2,
                                cvRound(centres[k].y * s) - pictureSide / 2);
        picture.copyTo(page(cv::Rect(topLeft, picture.size())));
    }
    return page;
}

// The reference picture stays upright whatever spec.turns says; only the printed page is turned.
std::shared_ptr<platform::Texture> CheckPicture(const PageSpec& spec, int k) {
    // 42 * 256 / 190 is 56.6, so the side is 57 pixels.
    const int side = cvRound(kPictureSide * kStraightened / kPageSide);
    // Drawn eight times too large, at 456 pixels, and averaged down, so that edges and thin lines
    // blend into their surroundings instead of snapping to whole pixels.
    cv::Mat large = PictureIcon(KindOf(spec, k), side * 8);
    cv::Mat small;
    cv::resize(large, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    return Orvo::OpenCV::MakePicture(small);
}

// Textures are pushed in picture order, so the index of a texture is the index of its picture on
// the page. Answer squares use the black and white template form at 128 pixels, not the printed
// colours.
Orvo::OpenCV::SheetTemplate Sheet(const PageSpec& spec) {
    Orvo::OpenCV::SheetTemplate sheet;
    sheet.m_gameType = spec.type;
    // Authored for these pictures, as the content build does for its pages: between the scores of
    // a visible picture (above 0.9) and of a covered one, whose white surround still correlates
    // with the page elsewhere (up to about 0.65).
    sheet.m_threshold = kPageThreshold;
    for (int k = 0; k < spec.count; ++k) {
        if (spec.type == GameType::Image) {
            sheet.texture.push_back(CheckPicture(spec, k));
        } else {
            sheet.texture.push_back(
                Orvo::OpenCV::MakePicture(SquareFace(spec.type, k, 128, spec.book, true)));
        }
    }
    return sheet;
}

// The sheet, the area limits and the templates are in place before OpenBookPage opens page 0, the
// only page in the list. A page that does not open throws, so a test cannot run on with a
// recognizer that has none.
void ConfigureFor(Orvo::OpenCV::TemplateRecognizerP& recognizer, const PageSpec& spec) {
    recognizer.sheetTemplate = {Sheet(spec)};
    recognizer.minAreaPerc = 0.003f;
    recognizer.maxAreaPerc = 0.03f;
    // Four or more templates are kept as they are; a shorter list is rebuilt from scratch.
    if (recognizer.templates.size() < 4) {
        recognizer.templates.clear();
        for (int k = 0; k < 4; ++k) recognizer.templates.emplace_back(2 * k + 1, "");
    }
    const platform::Status opened = Orvo::OpenCV::OpenBookPage(recognizer, 0);
    if (!opened.ok())
        throw std::logic_error("ConfigureFor: " + opened.message());
}

// The draws use up the generator in a fixed order, so a seed stands for the same view only while
// that order lasts. A draw added in the middle gives other values to all fields after it.
View RandomView(std::mt19937& random) {
    auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    View view;
    view.tilt = uniform(0.0f, 25.0f);
    view.rotation = uniform(-10.0f, 10.0f);
    view.fill = uniform(0.5f, 0.85f);
    view.brightness = uniform(0.75f, 1.15f);
    view.gradient = uniform(0.0f, 0.35f);
    view.gradientAngle = uniform(0.0f, 360.0f);
    view.noise = uniform(0.0f, 5.0f);
    view.blur = uniform(0.0f, 1.2f);
    // The page lies on the board, a little askew.
    view.pageTurn = uniform(-3.0f, 3.0f);
    // Braces are evaluated left to right, so x is drawn before y on every compiler; plain function
    // arguments would leave that order open.
    view.pageOffset = {uniform(-2.0f, 2.0f), uniform(-2.0f, 2.0f)};
    return view;
}

// Four corners are enough: the board is flat and its edges project to straight lines, so with all
// corners in front of the camera and inside the margin, the rest is inside as well.
bool BoardInView(const sim::TableScene& scene, float margin) {
    const cv::Matx33d toImage = sim::VirtualTable::BoardToImage(scene.camera);
    const float w = scene.board.size.width / 2;
    const float h = scene.board.size.height / 2;
    for (const cv::Point2f corner :
         {cv::Point2f(-w, -h), cv::Point2f(w, -h), cv::Point2f(w, h), cv::Point2f(-w, h)}) {
        const cv::Vec3d p = toImage * cv::Vec3d(corner.x, corner.y, 1.0);
        // At zero or less the corner is level with the camera or behind it, where the division
        // below would fail or mirror the point into the frame.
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

// The board's size and the camera's tilt and rotation must be set before the distance is searched,
// since BoardInView projects with them. view.fill must be above 0, and the entries of `covered`
// are indices into `centres`.
sim::TableScene PageScene(const cv::Mat& pagePicture, const std::vector<cv::Point2f>& centres,
                          float pictureSide, const View& view, const std::vector<int>& covered,
                          std::uint64_t seed, float minimumDistance) {
    sim::TableScene scene;
    // A board without a printed band, as the printed board is: the paper's edge against the table
    // is the play-area outline. (A band has two edges, and the inner one would be taken for the
    // page.)
    scene.board.outlineWidth = 0.0f;
    const float pageArea = kPageSide * kPageSide;
    const float boardArea = pageArea / view.fill;
    // The height grows as the fill drops, and the width then follows from the area. Fill 0.85
    // gives about 207 x 205 mm, fill 0.5 about 295 x 245 mm. Neither side goes below 202 mm, even
    // if the page then fills less than asked. A page turned 3 degrees and shifted 2 mm reaches
    // 101.8 mm from the centre, just inside the 102.5 mm half-height at fill 0.85.
    const float boardHeight = std::max(kPageSide + 12.0f, 205.0f + (0.85f - view.fill) / 0.35f * 40.0f);
    scene.board.size = cv::Size2f(std::max(boardArea / boardHeight, kPageSide + 12.0f), boardHeight);
    sim::Piece page;
    page.kind = sim::PieceKind::Page;
    page.size = cv::Size2f(kPageSide, kPageSide);
    page.picture = pagePicture;
    page.centre = view.pageOffset;
    page.rotation = view.pageTurn;
    page.thickness = 0.2f;
    // Slots count from the page's top-left corner, while the cards below are placed on the board:
    // centre (55, 60) with side 42 gives a slot at (34, 39).
    for (const cv::Point2f& centre : centres) {
        page.slots.emplace_back(centre.x - pictureSide / 2, centre.y - pictureSide / 2, pictureSide,
                                pictureSide);
    }
    scene.pieces.push_back(page);
    const float turn = view.pageTurn * static_cast<float>(CV_PI) / 180.0f;
    for (int k : covered) {
        sim::Piece card;
        card.kind = sim::PieceKind::Tile;
        card.value = -1;
        card.size = cv::Size2f(kCoverSide, kCoverSide);
        card.picture = cv::Mat(64, 64, CV_8UC4, kCoverColour);
        // Slot centre on the board: the page is turned about its centre.
        const cv::Point2f local(centres[static_cast<std::size_t>(k)].x - kPageSide / 2,
                                centres[static_cast<std::size_t>(k)].y - kPageSide / 2);
        // The same turn as the page's, so the card follows its picture. The first of four pictures
        // lies at (-40, -35) from the page centre; a turn of 3 degrees moves it to about (-38.1,
        // -37.0), and the page's offset is added.
        card.centre = view.pageOffset + cv::Point2f(local.x * std::cos(turn) - local.y * std::sin(turn),
                                                    local.x * std::sin(turn) + local.y * std::cos(turn));
        // The card lies 8 degrees askew to the page and still hides the picture: a 42 mm square
        // turned by 8 degrees reaches 23.7 mm from the centre, less than the card's 26 mm.
        card.rotation = view.pageTurn + 8.0f;
        scene.pieces.push_back(card);
    }
    scene.camera.tilt = view.tilt;
    scene.camera.rotation = view.rotation;
    scene.camera.distance = minimumDistance;
    // Backs off by 3 % a try, 250 to 257.5 to 265.2 and so on. After 100 tries, about 19 times the
    // start, the loop gives up and the scene is returned with the board still not fully in view.
    for (int tries = 0; tries < 100 && !BoardInView(scene, 12.0f); ++tries) scene.camera.distance *= 1.03f;
    scene.lighting.brightness = view.brightness;
    scene.lighting.gradient = view.gradient;
    scene.lighting.gradientAngle = view.gradientAngle;
    scene.degradations.noise = view.noise;
    scene.degradations.defocus = view.blur;
    scene.seed = seed;
    return scene;
}

// kSquareSide includes the ink rim, so the slot of an answer square spans the whole printed
// square.
sim::TableScene Scene(const PageSpec& spec, const View& view, const std::vector<int>& covered,
                      std::uint64_t seed) {
    return PageScene(PagePicture(spec), PictureCentres(spec.count),
                     spec.type == GameType::Image ? kPictureSide : kSquareSide, view, covered, seed);
}

// No card gives 5, a single card gives the index of its picture, and two or more give -1: {2}
// yields 2, {0, 3} yields -1.
int ExpectedAnswer(const std::vector<int>& covered) {
    if (covered.empty())
        return 5;
    if (covered.size() == 1)
        return covered[0];
    return -1;
}

// Covered pictures 0 and 2 print as "covered { 0 2 }".
std::string Describe(const PageSpec& spec, const View& view, const std::vector<int>& covered,
                     std::uint64_t seed) {
    std::ostringstream out;
    out << Orvo::OpenCV::GameTypeName(spec.type) << " page, " << spec.count << " pictures, book " << spec.book
        << ", covered {";
    for (int k : covered) out << ' ' << k;
    out << " }, seed " << seed << ", tilt " << view.tilt << ", fill " << view.fill << ", gradient "
        << view.gradient << ", noise " << view.noise << ", blur " << view.blur;
    return out.str();
}

}  // namespace book_pages
