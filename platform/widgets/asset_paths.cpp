/*
 * Finds asset files by trying a name under a shared list of root folders.
 */
#include "platform/widgets/asset_paths.h"

#include <system_error>

namespace platform {

namespace {
std::vector<std::filesystem::path>& Roots() {
    static std::vector<std::filesystem::path> roots;
    return roots;
}
}  // namespace

void SetAssetRoots(std::vector<std::filesystem::path> roots) {
    Roots() = std::move(roots);
}

const std::vector<std::filesystem::path>& AssetRoots() {
    return Roots();
}

std::filesystem::path ResolveAssetPath(const std::string& name) {
    if (name.empty())
        return {};
    std::error_code error;
    const std::filesystem::path path(name);
    // An absolute name skips the roots, and without roots a relative one is looked up from the
    // working directory.
    if (path.is_absolute() || Roots().empty()) {
        return std::filesystem::is_regular_file(path, error) ? path : std::filesystem::path();
    }
    for (const auto& root : Roots()) {
        std::filesystem::path candidate = root / path;
        // The first root holding the file wins; an error counts as not found instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

}  // namespace platform
