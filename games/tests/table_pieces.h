#pragma once

#include "platform/image_file.h"
#include "sim/table_scene.h"
#include "sim/virtual_table_pointer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tilebook::testing {

// Pieces for the game screens' virtual table, made from the content build's own tile faces and
// shape sizes, so that the recognizers see what the printed pieces look like.

// A printed number tile of `value` (36 mm with a 3 mm margin, as the screens lay them) at `centre`
// (board millimetres).
inline sim::Piece NumberTilePiece(int value, cv::Point2f centre, float rotation = 0.0f) {
    const auto file = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content" / "tiles" / "numbers" /
                      (std::to_string(value) + ".png");
    auto face = platform::ReadRgbaImage(file);
    EXPECT_TRUE(face.ok()) << file << " (build the content first)";
    sim::Piece tile;
    tile.kind = sim::PieceKind::Tile;
    tile.value = value;
    tile.label = std::to_string(value);
    tile.size = {36.0f, 36.0f};
    tile.centre = centre;
    tile.rotation = rotation;
    if (face.ok())
        tile.picture = sim::VirtualTablePointer::PrintedTile(face.value(), 3.0f / 36.0f);
    return tile;
}

// A cut-out shape piece of the named kind ("Triangle") at the board's centre, at the size the
// content prints it.
inline sim::Piece ShapePiece(const std::string& name, cv::Point2f centre = {0.0f, 0.0f}) {
    for (int i = 0; i < sim::kShapeKindCount; ++i) {
        const auto kind = static_cast<sim::ShapeKind>(i);
        if (sim::ShapeKindName(kind) == name) {
            // The printed sizes of content/shapes.json lie between 70 and 100 mm.
            return sim::MakeShapePiece(kind, 85.0f, centre, 10.0f, cv::Scalar(40, 70, 200));
        }
    }
    ADD_FAILURE() << "no shape piece '" << name << "'";
    return {};
}

}  // namespace tilebook::testing
