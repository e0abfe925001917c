/*
 * Turns tile names into printed pieces for the virtual table, loading every picture before the
 * scene is touched, so that a failed call leaves the earlier pieces lying.
 */
#include "games/tests/tile_table.h"

#include "platform/image_file.h"
#include "platform/widgets/asset_paths.h"
#include "sim/piece_pointer.h"
#include "sim/virtual_table_pointer.h"

#include <gtest/gtest.h>

namespace games_test {

namespace {
// The printed size of the app's tiles on the virtual table, as the screens' pointer lays them.
constexpr float kTileSize = 36.0f;
constexpr float kTileMargin = 3.0f;
}  // namespace

bool LayTiles(sim::VirtualTableSource& table, const std::string& set, const std::vector<std::string>& names) {
    std::vector<cv::Mat> pictures;
    std::vector<int> values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = "tiles/" + set + "/" + names[i] + ".png";
        const auto path = platform::ResolveAssetPath(name);
        if (path.empty()) {
            // ADD_FAILURE records the failure but does not leave the function, hence the explicit
            // return.
            ADD_FAILURE() << "tile picture " << name << " is not among the assets";
            return false;
        }
        auto face = platform::ReadRgbaImage(path);
        if (!face.ok()) {
            ADD_FAILURE() << "tile picture " << name << " cannot be read";
            return false;
        }
        // The margin goes in as a share of the tile's side, 3 / 36 or one twelfth.
        pictures.push_back(sim::VirtualTablePointer::PrintedTile(face.value(), kTileMargin / kTileSize));
        // The value is the position in `names`, so the two O tiles of "DOOR" get 1 and 2 but share
        // a label.
        values.push_back(static_cast<int>(i));
    }
    auto& pieces = table.Scene().pieces;
    pieces = sim::LayOutTiles(pictures, values, kTileSize);
    // Labels go on by index, which relies on the pieces keeping the order of `names`.
    for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i].label = names[i];
    return true;
}

std::vector<std::string> Letters(const std::string& word) {
    std::vector<std::string> letters;
    // The count-and-character constructor makes a string of one `c`.
    for (char c : word) letters.emplace_back(1, c);
    return letters;
}

}  // namespace games_test
