#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Where pictures, sounds, fonts and animation files named by scene files are looked up: a path is
// taken as it is when it is absolute, otherwise under each asset root in order (the content folder,
// then the generated assets in the build tree). Set once at start-up; main thread only.
void SetAssetRoots(std::vector<std::filesystem::path> roots);
const std::vector<std::filesystem::path>& AssetRoots();

// The file `name` refers to, or an empty path when no root has it.
std::filesystem::path ResolveAssetPath(const std::string& name);

}  // namespace platform
