#pragma once

#include "tools/content_model.h"

#include <string>
#include <vector>

namespace tools {

// OpenCV 8-bit HSV of an RGB colour (hue 0-180).
std::array<int, 3> HsvOf(const std::array<int, 3>& rgb);
// The grey a camera frame gives the colour (RGB to grey with the usual weights).
int GreyOf(const std::array<int, 3>& rgb);

// Checks the print colours against the recognizers' needs and returns one line per fault (empty
// when all is well): every tile and page colour lies inside its hue band with room for camera
// drift, the cover card's hue is in none of the page bands, the band of each tile set that is not
// a page square's keeps every other tile and page colour out, a tile's glyph is far from the tile
// in grey, and shape pieces are far from the grey of paper.
std::vector<std::string> CheckColours(const ContentModel& model);

}  // namespace tools
