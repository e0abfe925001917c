/*
 * Turns three preprocessor constants into the paths that the options fall back on when not given.
 */
#include "tools/default_paths.h"

namespace tools {

std::filesystem::path DefaultSourceContent() {
    return TILEBOOK_TOOL_SOURCE_CONTENT;
}

std::filesystem::path DefaultBuiltContent() {
    return TILEBOOK_TOOL_BUILT_CONTENT;
}

std::filesystem::path DefaultPicturePackages() {
    return TILEBOOK_TOOL_PICTURE_PACKAGES;
}

}  // namespace tools
