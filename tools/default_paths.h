#pragma once

#include <filesystem>

namespace tools {

// The folders this build of the tool works with unless told otherwise: the source tree's content
// tables, the build tree's built content and the picture packages installed there. They are fixed
// when the tool is built, so every subcommand works as written from any folder.
std::filesystem::path DefaultSourceContent();
std::filesystem::path DefaultBuiltContent();
std::filesystem::path DefaultPicturePackages();

}  // namespace tools
