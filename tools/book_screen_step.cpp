#include "tools/book_plan.h"
#include "tools/canvas.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/table.h"
#include "tools/tile_art.h"

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace tools {
namespace {

constexpr int kPagePixels = 512;
constexpr int kHintPixels = 256;
constexpr int kMarkPixels = 256;

// The blank page that the book's turning leaf shows: paper with the printed band along its edge,
// as the book's pages have, so a turning page reads as a page.
cv::Mat BlankPage() {
    return RenderToMat(kPagePixels, kPagePixels, [](cairo_t* cr) {
        const double scale = kPagePixels / PageGeometry::kSide;
        cairo_scale(cr, scale, scale);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.86, 0.86, 0.88);
        cairo_set_line_width(cr, 2);
        const double inset = PageGeometry::kFrame + 4;
        cairo_rectangle(cr, inset, inset, PageGeometry::kSide - 2 * inset, PageGeometry::kSide - 2 * inset);
        cairo_stroke(cr);
    });
}

// A round mark: a tick on green for a right answer, a cross on red for a wrong one.
cv::Mat Mark(bool right) {
    return RenderToMat(kMarkPixels, kMarkPixels,
                       [right](cairo_t* cr) {
                           const double c = kMarkPixels / 2.0;
                           cairo_arc(cr, c, c, c - 6, 0, 2 * M_PI);
                           if (right)
                               cairo_set_source_rgb(cr, 0.21, 0.76, 0.42);
                           else
                               cairo_set_source_rgb(cr, 0.94, 0.30, 0.33);
                           cairo_fill_preserve(cr);
                           cairo_set_source_rgb(cr, 1, 1, 1);
                           cairo_set_line_width(cr, 10);
                           cairo_stroke(cr);
                           cairo_set_line_width(cr, 30);
                           cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                           cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                           if (right) {
                               cairo_move_to(cr, c - 62, c + 4);
                               cairo_line_to(cr, c - 18, c + 50);
                               cairo_line_to(cr, c + 66, c - 46);
                           } else {
                               cairo_move_to(cr, c - 52, c - 52);
                               cairo_line_to(cr, c + 52, c + 52);
                               cairo_move_to(cr, c + 52, c - 52);
                               cairo_line_to(cr, c - 52, c + 52);
                           }
                           cairo_stroke(cr);
                       },
                       {0, 0, 0, 0});
}

// A white loudspeaker with two sound waves, for the button that asks the question again.
cv::Mat Speaker() {
    return RenderToMat(kMarkPixels, kMarkPixels,
                       [](cairo_t* cr) {
                           cairo_set_source_rgb(cr, 1, 1, 1);
                           cairo_move_to(cr, 40, 100);
                           cairo_line_to(cr, 90, 100);
                           cairo_line_to(cr, 145, 50);
                           cairo_line_to(cr, 145, 206);
                           cairo_line_to(cr, 90, 156);
                           cairo_line_to(cr, 40, 156);
                           cairo_close_path(cr);
                           cairo_fill(cr);
                           cairo_set_line_width(cr, 16);
                           cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                           for (const double radius : {40.0, 78.0}) {
                               cairo_new_sub_path(cr);
                               cairo_arc(cr, 150, 128, radius, -M_PI / 4, M_PI / 4);
                           }
                           cairo_stroke(cr);
                       },
                       {0, 0, 0, 0});
}

// A hint picture: the given tile faces (or the cover card) laid side by side on a transparent
// ground, slightly turned, as a child would see them on the table.
cv::Mat Hint(const std::vector<cv::Mat>& faces) {
    return RenderToMat(kHintPixels, kHintPixels,
                       [&faces](cairo_t* cr) {
                           const double side = faces.size() > 1 ? 130 : 190;
                           const double step = faces.size() > 1 ? 90 : 0;
                           const double start =
                               kHintPixels / 2.0 - step * (static_cast<double>(faces.size()) - 1) / 2;
                           for (std::size_t i = 0; i < faces.size(); ++i) {
                               cairo_save(cr);
                               cairo_translate(cr, start + step * static_cast<double>(i), kHintPixels / 2.0);
                               cairo_rotate(cr, (i % 2 == 0 ? -8.0 : 7.0) * M_PI / 180);
                               cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
                               cairo_rectangle(cr, -side / 2 + 6, -side / 2 + 8, side, side);
                               cairo_fill(cr);
                               PaintMat(cr, faces[i], -side / 2, -side / 2, side, side);
                               cairo_set_source_rgb(cr, 0.25, 0.25, 0.3);
                               cairo_set_line_width(cr, 3);
                               cairo_rectangle(cr, -side / 2, -side / 2, side, side);
                               cairo_stroke(cr);
                               cairo_restore(cr);
                           }
                       },
                       {0, 0, 0, 0});
}

cv::Mat CoverCardPicture(const ContentModel& model) {
    constexpr int kCardPixels = 208;
    return RenderToMat(kCardPixels, kCardPixels, [&model](cairo_t* cr) {
        const double scale = kCardPixels / PageGeometry::kCoverCardSide;
        cairo_scale(cr, scale, scale);
        DrawCoverCard(cr, model.colours.at("cover"), 0, 0, PageGeometry::kCoverCardSide);
    });
}

cv::Mat Face(const ContentModel& model, const std::string& set, std::size_t tile) {
    const TileSet& tiles = RequireTileSet(model, set);
    return RenderTileFace(tiles, tiles.tiles.at(tile % tiles.tiles.size()), kHintPixels);
}

nlohmann::json Key(double time, double scaleX) {
    return {{"time", time}, {"value", {scaleX, 1}}};
}

nlohmann::json ScaleTrack(const std::string& target, std::vector<nlohmann::json> keys) {
    return {{"target", target}, {"property", "scale"}, {"keys", std::move(keys)}};
}

// The on-screen book's clips. It shows one page at a time on its right side ("Page 2"); the leaf
// ("Leaf", hinged on the spine) lies over it and folds away to the spine, and its blank back
// ("Leaf Back", hinged on the spine from the left) unfolds onto the left side, which shows a
// blank page at rest. Every picture change happens where it cannot be seen: under the leaf, or
// while the leaf stands edge-on at the spine.
//   StartBook     the cover folds to the spine, then the inside of the cover opens to the left;
//   NextPage      at 0 the leaf takes the page shown and the new page goes under it; the leaf folds
//                 away (turning blank at the spine) and its back lands on the left;
//   PreviousPage  at 0 the page under the leaf becomes the one shown; the back lifts from the
//                 left to the spine, where the leaf takes the previous page, and unfolds over
//                 the right side.
nlohmann::json BookTurnController() {
    constexpr double kHalf = 0.45, kWhole = 0.9;
    nlohmann::json clips = {
        {"StartBook",
         {{"length", kWhole},
          {"tracks",
           {ScaleTrack("Cover", {Key(0, 1), Key(kHalf, 0)}),
            ScaleTrack("Left Side", {Key(0, 0), Key(kHalf, 0), Key(kWhole, 1)})}}}},
        {"NextPage",
         {{"length", kWhole},
          {"tracks",
           {ScaleTrack("Leaf", {Key(0, 1), Key(kHalf, 0)}),
            ScaleTrack("Leaf Back", {Key(0, 0), Key(kHalf, 0), Key(kWhole, 1)})}},
          {"events",
           {{{"time", 0}, {"call", "chnageStartPageImage"}}, {{"time", kHalf}, {"call", "chnageImage"}}}}}},
        {"PreviousPage",
         {{"length", kWhole},
          {"tracks",
           {ScaleTrack("Leaf Back", {Key(0, 1), Key(kHalf, 0)}),
            ScaleTrack("Leaf", {Key(0, 0), Key(kHalf, 0), Key(kWhole, 1)})}},
          {"events",
           {{{"time", 0}, {"call", "StartPreviouschangeImage"}},
            {{"time", 0}, {"call", "chnageImage"}},
            {{"time", kHalf}, {"call", "chnagePreviousPageImage"}}}}}}};
    return {{"clips", clips},
            {"triggers",
             {{"StartBook", "StartBook"}, {"NextPage", "NextPage"}, {"PreviousPage", "PreviousPage"}}}};
}

}  // namespace

// Writes what the book activity screens show besides the pages: the blank page of the turning
// leaf, the book's page-turn clips, the right and wrong marks, the sound button's speaker, the cover card
// that the virtual table lays, and the hint pictures of "Tiles To Use" (1: a cover card, for picture pages;
// 2: number tiles; 3: capitals; 4 and 5: small letters; 6 and 7: numbers and capitals together; 8: the done
// tile).
void BuildBookScreen(ContentBuild& build) {
    const ContentModel& model = build.model;
    WritePng(build.Path("books/screen/blank-page.png"), BlankPage());
    WritePng(build.Path("books/screen/right.png"), Mark(true));
    WritePng(build.Path("books/screen/wrong.png"), Mark(false));
    WritePng(build.Path("books/screen/sound.png"), Speaker());
    const cv::Mat card = CoverCardPicture(model);
    WritePng(build.Path("books/screen/cover-card.png"), card);
    const std::vector<std::vector<cv::Mat>> hints = {
        {card},
        {Face(model, "numbers", 2), Face(model, "numbers", 5)},
        {Face(model, "capitals", 0), Face(model, "capitals", 1)},
        {Face(model, "small", 0)},
        {Face(model, "small", 1)},
        {Face(model, "numbers", 3)},
        {Face(model, "capitals", 2)},
        {Face(model, "done", 0)},
    };
    for (std::size_t i = 0; i < hints.size(); ++i)
        WritePng(build.Path("books/screen/hint-" + std::to_string(i + 1) + ".png"), Hint(hints[i]));
    WriteFileIfChanged(build.Path("books/screen/book-turn.json"), BookTurnController().dump(1) + "\n");
    build.index["bookScreen"] = {{"hints", static_cast<int>(hints.size())}};
}

}  // namespace tools
