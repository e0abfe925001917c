#pragma once

#include <filesystem>
#include <vector>

namespace tilebook {

// The scene folders the app searches for a screen, in order: "scenes" inside each of
// `contentDirs` (the --content-dir options, in the order given), then the build's generated
// content/scenes, then the hand-written content/scenes of the source tree. A screen N is the file
// N.json of the first folder that has one; screens.json is taken from the first folder that has
// one. Folders that do not exist are kept (they are simply skipped when searched).
std::vector<std::filesystem::path> SceneFolders(const std::vector<std::filesystem::path>& contentDirs = {});

// The asset roots for `sceneFolders`: the content folder that holds each scene folder, in the same
// order, since pictures, sounds and animation files are named relative to a content folder.
std::vector<std::filesystem::path> AssetRoots(const std::vector<std::filesystem::path>& sceneFolders);

}  // namespace tilebook
