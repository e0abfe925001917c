/*
 * Drags scene pieces by the point under the pointer on the board plane, and builds centred tile
 * grids. Press stores an index and a board point, which Move advances. Turn shares the index, and
 * without a pick neither does anything.
 */
#include "sim/piece_pointer.h"

#include "sim/virtual_table.h"

#include <algorithm>

namespace sim {

bool PiecePointer::Press(TableScene& scene, cv::Point2f pixel) {
    m_picked.reset();
    const auto index = VirtualTable::PieceAt(scene, pixel);
    const auto board = VirtualTable::ImageToBoard(scene.camera, pixel);
    if (!index || !board)
        return false;
    // Lift it to the top of the pile.
    std::rotate(scene.pieces.begin() + *index, scene.pieces.begin() + *index + 1, scene.pieces.end());
    // With five pieces and index 1 the order becomes 0, 2, 3, 4, 1, so the picked index is now 4.
    m_picked = static_cast<int>(scene.pieces.size()) - 1;
    m_lastBoardPoint = *board;
    return true;
}

void PiecePointer::Move(TableScene& scene, cv::Point2f pixel) {
    if (!m_picked || *m_picked >= static_cast<int>(scene.pieces.size()))
        return;
    const auto board = VirtualTable::ImageToBoard(scene.camera, pixel);
    if (!board)
        return;
    // Adding the step since the last point, not the point itself, keeps the grip where the piece
    // was pressed.
    scene.pieces[*m_picked].centre += *board - m_lastBoardPoint;
    m_lastBoardPoint = *board;
}

void PiecePointer::Turn(TableScene& scene, float degrees) {
    if (!m_picked || *m_picked >= static_cast<int>(scene.pieces.size()))
        return;
    scene.pieces[*m_picked].rotation += degrees;
}

std::vector<Piece> LayOutTiles(const std::vector<cv::Mat>& pictures, const std::vector<int>& values,
                               float tileSize, float gap, cv::Size2f area) {
    std::vector<Piece> tiles;
    const float pitch = tileSize + gap;
    // One gap is added because n tiles need n - 1 gaps: (260 + 14) / 46 gives 5.
    const int perRow = std::max(1, static_cast<int>((area.width + gap) / pitch));
    const int rows = (static_cast<int>(pictures.size()) + perRow - 1) / perRow;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int row = static_cast<int>(i) / perRow;
        const int column = static_cast<int>(i) % perRow;
        const int inRow = std::min(perRow, static_cast<int>(pictures.size()) - row * perRow);
        Piece tile;
        tile.kind = PieceKind::Tile;
        tile.picture = pictures[i];
        tile.value = i < values.size() ? values[i] : static_cast<int>(i);
        tile.size = {tileSize, tileSize};
        // With 12 tiles, five per row, the last row holds two, at x = -23 and 23.
        tile.centre = {(column - (inRow - 1) / 2.0f) * pitch, (row - (rows - 1) / 2.0f) * pitch};
        tiles.push_back(tile);
    }
    return tiles;
}

}  // namespace sim
