#pragma once

#include "tools/content_model.h"

#include <opencv2/core/mat.hpp>

#include <array>

typedef struct _cairo cairo_t;

namespace tools {

// Draws the face of `tile` (the printed square the recognizers straighten: the set's light colour
// with a dark inner edge, and a dark glyph or a dark-edged symbol) filling the square (x, y, side) in cairo
// user units. The same drawing serves the template pictures (pixels) and the printed sheets (vector PDF).
// `reversed` prints the face dark in the set's hue (ReversedFaceColour) with the glyph or symbol in
// the set's light colour and no inner edge: the book squares of the books that "reversedSquares"
// in books.json lists, so that a square of a book printed the other way binarises the other way
// round and matches none of the open page's templates.
void DrawTileFace(cairo_t* cr, const TileSet& set, const TileSpec& tile, double x, double y, double side,
                  bool reversed = false);

// The face colour of a reversed face: the light colour's hue, darker and more saturated.
std::array<int, 3> ReversedFaceColour(const std::array<int, 3>& light);

// The tile face as an RGBA picture of side × side pixels: the template picture of the tile.
cv::Mat RenderTileFace(const TileSet& set, const TileSpec& tile, int side, bool reversed = false);

// Draws a plain cover card (the card a child lays over a page picture): the cover colour with
// a lighter inner square, so it is never taken for a page square or a tile.
void DrawCoverCard(cairo_t* cr, const ColourSpec& colour, double x, double y, double side);

}  // namespace tools
