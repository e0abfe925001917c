#pragma once

#include "sim/table_scene.h"

#include <optional>

namespace sim {

// Picks up, moves, turns and puts down the pieces of a scene with a pointer given in frame pixels
// (the app maps its window's pointer onto the shown camera frame). A picked piece comes to the top
// of the pile, as a lifted card would. Main thread only; the scene must outlive the drag.
class PiecePointer {
  public:
    // Picks the topmost piece under `pixel`; false (nothing picked) when there is none.
    bool Press(TableScene& scene, cv::Point2f pixel);
    // Moves the picked piece along with the pointer, in board millimetres.
    void Move(TableScene& scene, cv::Point2f pixel);
    // Turns the picked piece clockwise by `degrees`.
    void Turn(TableScene& scene, float degrees);
    void Release() { m_picked.reset(); }
    // Index of the picked piece in scene.pieces.
    std::optional<int> Picked() const { return m_picked; }

  private:
    std::optional<int> m_picked;
    cv::Point2f m_lastBoardPoint;
};

// Number tiles, letter tiles or any set of pictures laid out in rows over the board's middle, left
// to right and top to bottom, `gap` millimetres apart. values[i] (or i when values is shorter)
// becomes each tile's value.
std::vector<Piece> LayOutTiles(const std::vector<cv::Mat>& pictures, const std::vector<int>& values,
                               float tileSize = 32.0f, float gap = 14.0f, cv::Size2f area = {260.0f, 170.0f});

}  // namespace sim
