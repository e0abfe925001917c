#pragma once

#include "tools/content_model.h"
#include "tools/tile_score.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace tools {

// Where the content build reads and writes, and what the steps hand each other. Every path
// written into the generated JSON is relative to `out` (the content folder of the build tree).
struct ContentBuild {
    ContentModel model;
    std::filesystem::path out;
    std::filesystem::path packages;  // node_modules holding the picture sets
    int jobs = 4;
    std::ostream* log = nullptr;

    // Filled by the picture and tile steps: a hash of every tile and picture-set picture, so that
    // later steps can tell whether what they drew from has changed.
    std::string tileDigest;
    // Filled by the tile step: per tile set, its threshold and score margins.
    std::map<std::string, TileSetScores> tileScores;
    // Filled by the audio step's planning: spoken text -> relative path of its WAV.
    std::map<std::string, std::string> prompts;
    // Summary written to content-index.json at the end.
    nlohmann::json index = nlohmann::json::object();

    std::filesystem::path Path(const std::string& relative) const { return out / relative; }
};

// The steps of `tilebook-tool content`, in the order they run. Each writes only files that
// changed and throws a ContentError on bad content.
void BuildTiles(ContentBuild& build);
void BuildPictures(ContentBuild& build);
void BuildBooks(ContentBuild& build);
// The book screens' own pictures (blank page, marks, cover card, tile hints).
void BuildBookScreen(ContentBuild& build);
void BuildColouring(ContentBuild& build);
void BuildWordData(ContentBuild& build);
void BuildAudio(ContentBuild& build);
void BuildScenes(ContentBuild& build);

// Relative paths of generated files, shared by the steps.
std::string TilePicturePath(const std::string& set, const TileSpec& tile);
std::string PicturePath(const std::string& icon);  // full picture, 256 × 256
std::string PromptKey(const std::string& spoken);

}  // namespace tools
