/*
 * Builds the ordered list of scene folders and derives the asset roots from it by taking each
 * folder's parent.
 */
#include "app/assembly/content_folders.h"

#include <sstream>
#include <string>

namespace tilebook {

std::vector<std::filesystem::path> SceneFolders(const std::vector<std::filesystem::path>& contentDirs) {
    std::vector<std::filesystem::path> folders;
    for (const auto& dir : contentDirs) folders.push_back(dir / "scenes");
    std::stringstream builtIn(TILEBOOK_SCENE_FOLDERS);
    // The built-in list is separated by colons: "a:b" adds a and then b, behind the caller's
    // folders.
    for (std::string folder; std::getline(builtIn, folder, ':');) folders.emplace_back(folder);
    return folders;
}

std::vector<std::filesystem::path> AssetRoots(const std::vector<std::filesystem::path>& sceneFolders) {
    std::vector<std::filesystem::path> roots;
    for (const auto& folder : sceneFolders) roots.push_back(folder.parent_path());
    return roots;
}

}  // namespace tilebook
