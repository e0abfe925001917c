#include "tools/tile_art.h"

#include "tools/canvas.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tools {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Extra stroke weight of glyphs, as a fraction of the tile's side. Measured on the virtual table:
// from 0.03 up, loops and counters close at the comparison's 32 pixels (at 0.05, 6 is read as 8
// and o as u); without any, thin strokes vanish in its erosion (J read as F).
constexpr double kWeight = 0.015;
// Width of the dark edge of a tile face, as a fraction of its side.
constexpr double kEdge = 0.045;
// Narrowest a glyph is drawn, as a fraction of its box's width.
constexpr double kMinimumGlyphWidth = 0.4;
// Side of the box that a set's glyphs share when drawn at one size, as a fraction of the face: the
// box of fitted glyphs. At 0.74 the gap to the dark edge was too small and most tiles were not found.
constexpr double kOneSizeBox = 0.66;
// Stroke weight of glyphs drawn at one size: heavier than fitted ones, since x-height letters are
// smaller there (at 0.015 the content build found the i too close to a blank face).
constexpr double kOneSizeWeight = 0.022;
// Radius of the dot that tells a tile from another that a turn makes of it, as a fraction of the
// face's side: wide enough to outlast the comparison's erosion.
constexpr double kDotRadius = 0.07;
// A set at one size over bars (the digits): its glyphs share the top of the one-size box and its
// bars the bottom, a gap apart, so that a bar is never made room for by shrinking its glyph alone.
// Measured on the virtual table: with a bar of 0.10 of the side and a gap of 0.05 the digits are
// half the face tall and the narrowest lead at the nominal pose is 3.3 pixels; with 0.11 and 0.07
// it was 1.6. As wide as the bar under a fitted glyph.
constexpr double kBarThickness = 0.10;
constexpr double kBarWidth = 0.5;
constexpr double kBarGap = 0.05;
constexpr double kOverBarsHeight = kOneSizeBox - kBarThickness - kBarGap;
// Stroke weight of glyphs over bars: lighter than either other, since these glyphs are the
// smallest and their counters close first (at 0.015, 8 was read as 5; at 0.022, 6 also as 8).
constexpr double kOverBarsWeight = 0.008;
// The dot stays inside the glyphs' box, as far from the dark edge as any glyph: nearer, it breaks
// the face's outline as glyphs did in a box of 0.74.
constexpr double kDotBoxMargin = (1 - kOneSizeBox) / 2;

void StarPath(cairo_t* cr, double cx, double cy, double outer, double inner, int points) {
    for (int i = 0; i < points * 2; ++i) {
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = -kPi / 2 + i * kPi / points;
        const double px = cx + radius * std::cos(angle), py = cy + radius * std::sin(angle);
        if (i == 0) {
            cairo_move_to(cr, px, py);
        } else {
            cairo_line_to(cr, px, py);
        }
    }
    cairo_close_path(cr);
}

void SymbolPath(cairo_t* cr, const std::string& symbol, double cx, double cy, double r) {
    if (symbol == "circle") {
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    } else if (symbol == "square") {
        cairo_rectangle(cr, cx - r * 0.85, cy - r * 0.85, r * 1.7, r * 1.7);
    } else if (symbol == "triangle") {
        cairo_move_to(cr, cx, cy - r);
        cairo_line_to(cr, cx + r * 1.0, cy + r * 0.8);
        cairo_line_to(cr, cx - r * 1.0, cy + r * 0.8);
        cairo_close_path(cr);
    } else if (symbol == "star") {
        StarPath(cr, cx, cy + r * 0.08, r * 1.05, r * 0.45, 5);
    } else if (symbol == "heart") {
        cairo_move_to(cr, cx, cy + r * 0.9);
        cairo_curve_to(cr, cx - r * 1.4, cy - r * 0.1, cx - r * 0.7, cy - r * 1.1, cx, cy - r * 0.45);
        cairo_curve_to(cr, cx + r * 0.7, cy - r * 1.1, cx + r * 1.4, cy - r * 0.1, cx, cy + r * 0.9);
        cairo_close_path(cr);
    } else if (symbol == "diamond") {
        cairo_move_to(cr, cx, cy - r * 1.05);
        cairo_line_to(cr, cx + r * 0.7, cy);
        cairo_line_to(cr, cx, cy + r * 1.05);
        cairo_line_to(cr, cx - r * 0.7, cy);
        cairo_close_path(cr);
    } else if (symbol == "cross") {
        const double a = r * 0.35;
        cairo_move_to(cr, cx - a, cy - r);
        cairo_line_to(cr, cx + a, cy - r);
        cairo_line_to(cr, cx + a, cy - a);
        cairo_line_to(cr, cx + r, cy - a);
        cairo_line_to(cr, cx + r, cy + a);
        cairo_line_to(cr, cx + a, cy + a);
        cairo_line_to(cr, cx + a, cy + r);
        cairo_line_to(cr, cx - a, cy + r);
        cairo_line_to(cr, cx - a, cy + a);
        cairo_line_to(cr, cx - r, cy + a);
        cairo_line_to(cr, cx - r, cy - a);
        cairo_line_to(cr, cx - a, cy - a);
        cairo_close_path(cr);
    } else if (symbol == "half") {
        cairo_arc(cr, cx, cy + r * 0.45, r * 1.05, kPi, 2 * kPi);
        cairo_close_path(cr);
    } else if (symbol == "hexagon") {
        for (int i = 0; i < 6; ++i) {
            const double angle = kPi / 6 + i * kPi / 3;
            const double px = cx + r * std::cos(angle), py = cy + r * std::sin(angle);
            if (i == 0) {
                cairo_move_to(cr, px, py);
            } else {
                cairo_line_to(cr, px, py);
            }
        }
        cairo_close_path(cr);
    } else if (symbol == "ring") {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx, cy, r * 0.5, 2 * kPi, 0);
    }
}

// Fills the current path and strokes its outline `weight` wide, so that a glyph's strokes come out
// that much heavier.
void FillThickened(cairo_t* cr, double weight) {
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, weight);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Glyph scaled to fit the box (w, h) centred on (cx, cy), as large as the box allows, and
// thickened by an outline of `weight` so that its strokes survive the recognizers' 32-pixel
// comparison, whose erosion removes every difference thinner than about a tenth of the tile.
void FitGlyph(cairo_t* cr, const std::string& glyph, const std::string& font, double cx, double cy, double w,
              double h, double weight) {
    cairo_select_font_face(cr, font.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The same outline whatever surface the tile is drawn on and whatever was printed before.
    UseFixedFontOptions(cr);
    cairo_set_font_size(cr, 100);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, glyph.c_str(), &ink);
    if (ink.width <= 0 || ink.height <= 0)
        return;
    const double scale = std::min((w - weight) / ink.width, (h - weight) / ink.height);
    cairo_set_font_size(cr, 100 * scale);
    cairo_text_extents(cr, glyph.c_str(), &ink);
    // Narrow glyphs (i, j, l, f, 1) are widened: as thin strokes they would differ from each
    // other only in details that the comparison's erosion removes.
    const double widen = std::clamp(w * kMinimumGlyphWidth / std::max(ink.width, 1e-6), 1.0, 2.5);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, widen, 1);
    cairo_move_to(cr, -ink.x_bearing - ink.width / 2, -ink.y_bearing - ink.height / 2);
    cairo_text_path(cr, glyph.c_str());
    cairo_restore(cr);
    FillThickened(cr, weight);
}

// The ink of all glyphs of a set at font size 100 on one baseline: the highest top and lowest
// bottom (from the baseline, y down) and the widest glyph.
struct SetInk {
    double top = 0, bottom = 0, width = 0;
};

SetInk MeasureSetInk(cairo_t* cr, const TileSet& set) {
    SetInk all;
    bool first = true;
    for (const auto& tile : set.tiles) {
        if (tile.glyph.empty())
            continue;
        cairo_text_extents_t ink;
        cairo_text_extents(cr, tile.glyph.c_str(), &ink);
        if (ink.width <= 0 || ink.height <= 0)
            continue;
        all.top = first ? ink.y_bearing : std::min(all.top, ink.y_bearing);
        all.bottom = first ? ink.y_bearing + ink.height : std::max(all.bottom, ink.y_bearing + ink.height);
        all.width = std::max(all.width, ink.width);
        first = false;
    }
    return all;
}

// Glyph of a set drawn at the set's one size: the size at which the set's tallest span (highest
// ascender to lowest descender) and widest glyph fit the box (w, h) centred on (cx, cy), on the
// baseline that centres that span; each glyph is centred across. So an x-height letter is smaller
// than an ascender and sits on the line, as in a book, and no glyph is stretched.
void OneSizeGlyph(cairo_t* cr, const TileSet& set, const std::string& glyph, double cx, double cy, double w,
                  double h, double weight) {
    cairo_select_font_face(cr, set.font.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    UseFixedFontOptions(cr);
    cairo_set_font_size(cr, 100);
    const SetInk all = MeasureSetInk(cr, set);
    cairo_text_extents_t ink;
    cairo_text_extents(cr, glyph.c_str(), &ink);
    if (all.width <= 0 || ink.width <= 0 || ink.height <= 0)
        return;
    const double scale = std::min((w - weight) / all.width, (h - weight) / (all.bottom - all.top));
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_move_to(cr, -ink.x_bearing - ink.width / 2, -(all.top + all.bottom) / 2);
    cairo_text_path(cr, glyph.c_str());
    cairo_restore(cr);
    FillThickened(cr, weight);
}

// Where a tile's dot goes, as fractions of the face: the point of the tile's quarter of the glyph's
// box farthest from the glyph's ink (the first in reading order of equally far ones). The quarter is
// chosen in the table so that the dots of a pair that a turn confuses never meet under a turn. It
// stays inside the box, so the gap
// between dot and dark edge is at least the glyph's own, and the face's outline stays whole; a dot
// away from the glyph looks like no letter.
cv::Point2d DotCentre(const TileSet& set, const TileSpec& tile) {
    constexpr int kSide = 128;
    const cv::Mat ink = RenderToMat(kSide, kSide, [&](cairo_t* cr) {
        SetRgb(cr, {0, 0, 0});
        OneSizeGlyph(cr, set, tile.glyph, kSide / 2.0, kSide / 2.0, kSide * kOneSizeBox, kSide * kOneSizeBox,
                     kSide * kOneSizeWeight);
    });
    cv::Mat grey, light, distance;
    cv::cvtColor(ink, grey, cv::COLOR_RGBA2GRAY);
    cv::threshold(grey, light, 128, 255, cv::THRESH_BINARY);
    // Not inside the glyph's counters and valleys, where a dot reads as part of the letter (an
    // accent, a filled loop): the glyph's convex hull is off limits.
    std::vector<cv::Point> inked;
    cv::findNonZero(255 - light, inked);
    if (!inked.empty()) {
        std::vector<cv::Point> hull;
        cv::convexHull(inked, hull);
        cv::fillConvexPoly(light, hull, cv::Scalar(0));
    }
    cv::distanceTransform(light, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    const int from = static_cast<int>(std::ceil(kSide * (kDotBoxMargin + kDotRadius)));
    const int to = kSide - from, middle = kSide / 2;
    const bool left = tile.dot.ends_with("left"), top = tile.dot.starts_with("top");
    cv::Point best(middle, middle);
    float farthest = -1;
    for (int y = top ? from : middle; y <= (top ? middle : to); ++y) {
        for (int x = left ? from : middle; x <= (left ? middle : to); ++x) {
            if (distance.at<float>(y, x) > farthest) {
                farthest = distance.at<float>(y, x);
                best = {x, y};
            }
        }
    }
    return {(best.x + 0.5) / kSide, (best.y + 0.5) / kSide};
}

void Dot(cairo_t* cr, const TileSet& set, const TileSpec& tile, double x, double y, double side) {
    const cv::Point2d centre = DotCentre(set, tile);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + side * centre.x, y + side * centre.y, side * kDotRadius, 0, 2 * kPi);
    cairo_fill(cr);
}

}  // namespace

std::array<int, 3> ReversedFaceColour(const std::array<int, 3>& light) {
    // The light colour's hue at saturation 0.8 and value 0.55: dark enough for the light glyph to
    // stand out and for a strong outline on paper, saturated enough for its hue to stay in the
    // page's band in dim, noisy frames.
    const double r = light[0] / 255.0, g = light[1] / 255.0, b = light[2] / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    double hue = 0;  // degrees
    if (high > low) {
        if (high == r) {
            hue = 60 * std::fmod((g - b) / (high - low) + 6, 6.0);
        } else if (high == g) {
            hue = 60 * ((b - r) / (high - low) + 2);
        } else {
            hue = 60 * ((r - g) / (high - low) + 4);
        }
    }
    constexpr double kValue = 0.55, kSaturation = 0.8;
    std::array<int, 3> dark{};
    const double offsets[3] = {5, 3, 1};  // red, green, blue
    for (int i = 0; i < 3; ++i) {
        const double k = std::fmod(offsets[i] + hue / 60, 6.0);
        const double channel = kValue - kValue * kSaturation * std::clamp(std::min(k, 4 - k), 0.0, 1.0);
        dark[i] = static_cast<int>(std::lround(channel * 255));
    }
    return dark;
}

void DrawTileFace(cairo_t* cr, const TileSet& set, const TileSpec& tile, double x, double y, double side,
                  bool reversed) {
    cairo_save(cr);
    const std::array<int, 3> face = reversed ? ReversedFaceColour(set.colour.rgb) : set.colour.rgb;
    SetRgb(cr, face);
    cairo_rectangle(cr, x, y, side, side);
    cairo_fill(cr);
    if (!reversed) {
        // A dark edge inside the face: against paper and against the light face it gives the
        // camera two strong edges even in dim light, and it lies in the border that the comparison
        // masks. A reversed face is dark already: its own edge against paper is the outline.
        SetRgb(cr, set.colour.ink);
        cairo_set_line_width(cr, side * kEdge);
        cairo_rectangle(cr, x + side * kEdge / 2, y + side * kEdge / 2, side * (1 - kEdge),
                        side * (1 - kEdge));
        cairo_stroke(cr);
    }
    const double cx = x + side / 2, cy = y + side / 2;
    SetRgb(cr, reversed ? set.colour.rgb : set.colour.ink);
    if (!tile.symbol.empty()) {
        // The symbol is printed in ink: a coloured fill would binarise differently from one colour to
        // the next and no longer match its template. The tile's colour is its printed margin.
        const bool bar = tile.mark == "bar";
        SymbolPath(cr, tile.symbol, cx, bar ? y + side * 0.4 : cy, side * (bar ? 0.2 : 0.27));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        if (bar) {
            cairo_rectangle(cr, cx - side * 0.25, y + side * 0.7, side * 0.5, side * 0.11);
            cairo_fill(cr);
        }
    } else if (set.barsAtOneSize) {
        const double top = y + side * (1 - kOneSizeBox) / 2;
        OneSizeGlyph(cr, set, tile.glyph, cx, top + side * kOverBarsHeight / 2, side * kOneSizeBox,
                     side * kOverBarsHeight, side * kOverBarsWeight);
        if (tile.mark == "bar") {
            cairo_rectangle(cr, cx - side * kBarWidth / 2, top + side * (kOneSizeBox - kBarThickness),
                            side * kBarWidth, side * kBarThickness);
            cairo_fill(cr);
        }
    } else if (set.oneSize) {
        OneSizeGlyph(cr, set, tile.glyph, cx, cy, side * kOneSizeBox, side * kOneSizeBox,
                     side * kOneSizeWeight);
        if (!tile.dot.empty())
            Dot(cr, set, tile, x, y, side);
    } else if (tile.mark == "bar") {
        // The bar sits under the glyph; together they fill the same box as a plain glyph. It is
        // as thick as a stroke so that the comparison keeps it.
        FitGlyph(cr, tile.glyph, set.font, cx, y + side * 0.4, side * 0.66, side * 0.44, side * kWeight);
        cairo_rectangle(cr, cx - side * 0.25, y + side * 0.7, side * 0.5, side * 0.11);
        cairo_fill(cr);
    } else {
        FitGlyph(cr, tile.glyph, set.font, cx, cy, side * 0.66, side * 0.66, side * kWeight);
    }
    cairo_restore(cr);
}

cv::Mat RenderTileFace(const TileSet& set, const TileSpec& tile, int side, bool reversed) {
    return RenderToMat(side, side, [&](cairo_t* cr) { DrawTileFace(cr, set, tile, 0, 0, side, reversed); });
}

void DrawCoverCard(cairo_t* cr, const ColourSpec& colour, double x, double y, double side) {
    cairo_save(cr);
    SetRgb(cr, colour.rgb);
    cairo_rectangle(cr, x, y, side, side);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace tools
