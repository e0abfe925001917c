#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace tools {

// One icon collection of the iconify JSON form (npm @iconify-json/*): SVG bodies on a square
// grid, with aliases. Read once; lookups are by icon name.
class PictureSet {
  public:
    // Reads <packages>/@iconify-json/<collection>/icons.json; throws a ContentError naming the file.
    PictureSet(const std::filesystem::path& packages, const std::string& collection);

    const std::string& collection() const { return m_collection; }
    bool Has(const std::string& icon) const;
    // A standalone SVG document of the icon; throws a ContentError when it is not in the set.
    std::string Svg(const std::string& icon) const;
    // The SVG body alone (inside the <svg> element) and the grid size.
    std::string Body(const std::string& icon) const;
    int GridSize() const { return m_grid; }
    const std::filesystem::path& file() const { return m_file; }

  private:
    std::string m_collection;
    std::filesystem::path m_file;
    int m_grid = 0;
    std::map<std::string, std::string> m_bodies;
    std::map<std::string, std::string> m_aliases;
};

// The line drawing of a flat icon for a colouring page: every fill white, black outlines.
std::string LineDrawingSvg(const PictureSet& set, const std::string& icon);

}  // namespace tools
