#include "tools/canvas.h"
#include "tools/colour_check.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/table.h"
#include "tools/tile_art.h"

#include <cmath>
#include <sstream>

namespace tools {
namespace {

// Template pictures are drawn at 128 pixels: four times the recognizers' comparison square, so
// that INTER_AREA down-sampling averages whole pixels.
constexpr int kTilePictureSide = 128;

// The simulated crops only approximate a camera (frames of the virtual table, recognised by the
// tile recognizer, are what decides); the build fails on gross confusions only: a crop closer to
// another tile's template by this many differing pixels.
constexpr double kMinimumMargin = -20;
// The recognizers turn a square away when it is as close to the blank face as to its best
// template: on the simulated crops every tile must lead the blank face clearly.
constexpr double kMinimumBlankLead = 15;

// JSON has no infinity: a set without a blank face records null.
nlohmann::json Finite(double value) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

std::string TilePicturePath(const std::string& set, const TileSpec& tile) {
    return "tiles/" + set + "/" + tile.Id() + ".png";
}

void BuildTiles(ContentBuild& build) {
    if (const auto faults = CheckColours(build.model); !faults.empty()) {
        std::string all;
        for (const auto& line : faults) all += "\n  " + line;
        throw ContentError((build.model.source / "colours.json").string(), 0, "",
                           "print colours do not suit the recognizers:" + all);
    }
    nlohmann::json sets = nlohmann::json::object();
    for (const auto& [name, set] : build.model.tileSets) {
        std::vector<cv::Mat> pictures;
        nlohmann::json templates = nlohmann::json::array();
        for (const auto& tile : set.tiles) {
            cv::Mat picture = RenderTileFace(set, tile, kTilePictureSide);
            const std::string png = EncodePng(picture);
            build.tileDigest = HexHash(build.tileDigest + png);
            WriteFileIfChanged(build.Path(TilePicturePath(name, tile)), png);
            pictures.push_back(picture);
            templates.push_back({{"value", tile.value},
                                 {"description", tile.Description()},
                                 {"texture", TilePicturePath(name, tile)}});
        }
        TileSetScores scores = ScoreTileSet(pictures);
        if (pictures.size() > 1 && scores.margin < kMinimumMargin) {
            std::ostringstream message;
            message << "tiles '" << set.tiles[scores.closestCrop].Id() << "' and '"
                    << set.tiles[scores.closestTemplate].Id()
                    << "' are too alike (a crop leads its own template by only " << scores.margin
                    << " pixels): make the glyphs differ more";
            throw ContentError((build.model.source / "tile_sets.json").string(), 0, name, message.str());
        }
        if (scores.closestToBlank >= 0 && scores.blankLead < kMinimumBlankLead) {
            std::ostringstream message;
            message << "tile '" << set.tiles[scores.closestToBlank].Id()
                    << "' comes too close to a blank face (its own template leads by only "
                    << scores.blankLead << " pixels): make its glyph heavier";
            throw ContentError((build.model.source / "tile_sets.json").string(), 0, name, message.str());
        }
        nlohmann::json record = {
            {"set", name},
            {"colour", set.colour.name},
            {"minColorRange", {set.colour.hueMin, set.colour.satMin, set.colour.valueMin}},
            {"maxColorRange", {set.colour.hueMax, 255, 255}},
            {"threshold", scores.threshold},
            {"worstOwnScore", scores.worstSelf},
            {"nearestOtherScore", scores.bestOther},
            {"margin", scores.margin},
            {"blankLead", Finite(scores.blankLead)},
            {"templates", templates}};
        WriteFileIfChanged(build.Path("tilesets/" + name + ".json"), record.dump(2) + "\n");
        sets[name] = {{"threshold", scores.threshold},
                      {"worstOwnScore", scores.worstSelf},
                      {"nearestOtherScore", scores.bestOther},
                      {"margin", scores.margin}};
        if (build.log) {
            *build.log << "tile set " << name << ": " << set.tiles.size()
                       << " tiles, own score <= " << scores.worstSelf << ", nearest other "
                       << scores.bestOther << ", margin " << scores.margin << " ("
                       << set.tiles[std::max(0, scores.closestCrop)].Id() << " vs "
                       << set.tiles[std::max(0, scores.closestTemplate)].Id() << "), lead over a blank face "
                       << scores.blankLead << ", threshold " << scores.threshold << "\n";
        }
        build.tileScores[name] = std::move(scores);
    }
    build.index["tileSets"] = sets;
}

}  // namespace tools
