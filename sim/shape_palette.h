#pragma once

#include "sim/table_scene.h"

#include <vector>

namespace sim {

// Lays cut-out shape pieces on the table round the board, where the camera sees them but clear
// of the board's edge, so that the board keeps its closed outline and the shape search (which
// looks on the board only) does not see them until one is moved onto it. The pieces lie in four
// strips: a column left and right of the board (the deepest pieces) and a row above and below it,
// each turned a quarter when that makes it slimmer across its strip, spread evenly along the strip
// and overlapping only when a strip is too short for its pieces. A piece deeper than its strip
// hangs over the frame's edge rather than over the board. `pieces` keep their kind, outline,
// colour and value; their centre and rotation are set. `clearance` is the gap to the board's edge
// in millimetres. When the frame shows no table beside the board the pieces lie just outside it.
std::vector<Piece> LayOutShapePalette(std::vector<Piece> pieces, const TableScene& scene,
                                      float clearance = 5.0f);

}  // namespace sim
