/*
 * Loads one icon collection from its JSON file and turns its entries into SVG text. The
 * constructor fills two maps, one from icon name to SVG body and one from alias to parent name,
 * and nothing changes them afterwards. Both Svg and LineDrawingSvg get their drawing through Body,
 * so an unknown name is reported there, with the collection's file in the error.
 */
#include "tools/picture_set.h"

#include "tools/table.h"

#include <regex>

namespace tools {

PictureSet::PictureSet(const std::filesystem::path& packages, const std::string& collection)
    : m_collection(collection), m_file(packages / "@iconify-json" / collection / "icons.json") {
    const auto document = LoadJsonFile(m_file);
    if (!document.contains("icons") || !document["icons"].is_object()) {
        throw ContentError(m_file.string(), 0, "icons", "not an icon collection");
    }
    // Without a top-level "width" the grid is 16. The one number serves as both sides of the
    // viewBox.
    m_grid = document.value("width", 16);
    for (const auto& [name, icon] : document["icons"].items()) {
        if (icon.contains("body") && icon["body"].is_string())
            m_bodies[name] = icon["body"].get<std::string>();
    }
    if (document.contains("aliases") && document["aliases"].is_object()) {
        for (const auto& [name, alias] : document["aliases"].items()) {
            if (alias.contains("parent") && alias["parent"].is_string())
                m_aliases[name] = alias["parent"].get<std::string>();
        }
    }
}

bool PictureSet::Has(const std::string& icon) const {
    // An alias is followed one step only, so an alias of an alias counts as absent. Body resolves
    // names the same way: where Has is true, Body does not throw.
    return m_bodies.count(icon) || (m_aliases.count(icon) && m_bodies.count(m_aliases.at(icon)));
}

std::string PictureSet::Body(const std::string& icon) const {
    auto it = m_bodies.find(icon);
    if (it == m_bodies.end()) {
        auto alias = m_aliases.find(icon);
        if (alias != m_aliases.end())
            it = m_bodies.find(alias->second);
    }
    if (it == m_bodies.end())
        throw ContentError(m_file.string(), 0, icon, "no such picture in " + m_collection);
    return it->second;
}

std::string PictureSet::Svg(const std::string& icon) const {
    const std::string grid = std::to_string(m_grid);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "viewBox=\"0 0 " +
           grid + " " + grid + "\">" + Body(icon) + "</svg>\n";
}

std::string LineDrawingSvg(const PictureSet& set, const std::string& icon) {
    std::string body = set.Body(icon);
    // Every colour becomes white paper; gradients and clip paths keep their geometry.
    static const std::regex fill(R"(fill="(?!none)[^"]*")");
    // The lookahead spares fill="none", so open strokes do not turn into white patches.
    body = std::regex_replace(body, fill, "fill=\"#fff\"");
    static const std::regex stopColour(R"(stop-color="[^"]*")");
    body = std::regex_replace(body, stopColour, "stop-color=\"#fff\"");
    const std::string grid = std::to_string(set.GridSize());
    // The line width grows with the grid to stay the same share of the drawing: 0.45 on a 32 grid,
    // 0.225 on a 16 grid.
    const double width = set.GridSize() * 0.45 / 32.0;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + grid + " " + grid +
           "\"><g stroke=\"#000\" stroke-width=\"" + std::to_string(width) + "\" stroke-linejoin=\"round\">" +
           body + "</g></svg>\n";
}

}  // namespace tools
