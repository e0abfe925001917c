#include "tools/book_plan.h"
#include "tools/canvas.h"
#include "tools/colouring_art.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/picture_set.h"
#include "tools/table.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>
#include <set>

namespace tools {

std::string ColouringLinePath(const std::string& icon) {
    return ".work/colouring/" + icon + "-line.png";
}

void BuildColouring(ContentBuild& build) {
    PictureSet flat(build.packages, "fluent-emoji-flat");
    std::vector<std::string> triggers;
    for (const auto& row : LoadTable(build.model.source / "colouring.json"))
        triggers.push_back(row.String("trigger"));
    if (triggers.empty())
        throw ContentError((build.model.source / "colouring.json").string(), 0, "trigger", "no triggers");

    JobRunner runner(build.Path(".cache/colouring.json"), build.jobs);
    std::set<std::string> icons;
    for (const auto& theme : build.model.themes) {
        if (!theme.hasColouring)
            continue;
        for (std::size_t i = 0; i < theme.colouring.size(); ++i) {
            const std::string& icon = theme.colouring[i];
            if (!flat.Has(icon)) {
                throw ContentError((build.model.source / "books.json").string(), theme.planRow,
                                   "colouring[" + std::to_string(i) + "]",
                                   "'" + icon + "' is not in the flat picture set");
            }
            if (!icons.insert(icon).second)
                continue;
            const std::string line = LineDrawingSvg(flat, icon), colour = flat.Svg(icon);
            const auto lineSvg = build.Path(".work/svg/flat/" + icon + "-line.svg");
            const auto colourSvg = build.Path(".work/svg/flat/" + icon + ".svg");
            WriteFileIfChanged(lineSvg, line);
            WriteFileIfChanged(colourSvg, colour);
            const auto linePng = build.Path(ColouringLinePath(icon));
            const auto colourPng = build.Path("colouring/pictures/" + icon + ".png");
            runner.Add(
                {{"rsvg-convert", "-w", "1024", "-h", "1024", lineSvg.string(), "-o", linePng.string()},
                 {linePng},
                 HexHash("rsvg 1024\n" + line),
                 "colouring drawing '" + icon + "'"});
            runner.Add(
                {{"rsvg-convert", "-w", "256", "-h", "256", colourSvg.string(), "-o", colourPng.string()},
                 {colourPng},
                 HexHash("rsvg 256\n" + colour),
                 "colouring picture '" + icon + "'"});
        }
    }
    runner.RunAll();

    nlohmann::json books = nlohmann::json::array();
    for (const auto& theme : build.model.themes) {
        if (!theme.hasColouring)
            continue;
        nlohmann::json masks = nlohmann::json::array(), pages = nlohmann::json::array(),
                       pictures = nlohmann::json::array(), animTriggers = nlohmann::json::array();
        for (std::size_t i = 0; i < theme.colouring.size(); ++i) {
            const std::string& icon = theme.colouring[i];
            const cv::Mat line = ReadPngRgba(build.Path(ColouringLinePath(icon)));
            const std::string base = "colouring/" + theme.key + "/" + std::to_string(i + 1);
            const std::string caption = theme.name + "  -  " + std::to_string(i + 1);
            WritePng(build.Path(base + "-page.png"), RenderToMat(512, 512, [&](cairo_t* cr) {
                         cairo_scale(cr, 512 / PageGeometry::kSide, 512 / PageGeometry::kSide);
                         DrawColouringPage(cr, line, caption);
                     }));
            cv::Mat mask = ColouringMask(line), maskRgba;
            cv::cvtColor(mask, maskRgba, cv::COLOR_GRAY2RGBA);
            WritePng(build.Path(base + "-mask.png"), maskRgba);
            masks.push_back(base + "-mask.png");
            pages.push_back(base + "-page.png");
            pictures.push_back("colouring/pictures/" + icon + ".png");
            animTriggers.push_back(triggers[i % triggers.size()]);
        }
        nlohmann::json book = {{"theme", theme.key},
                               {"m_imageMasks", masks},
                               {"m_bookImages", pages},
                               {"m_screenImages", pictures},
                               {"m_animTrigger", animTriggers}};
        WriteFileIfChanged(build.Path("colouring/" + theme.key + ".json"), book.dump(1) + "\n");
        books.push_back(theme.key);
    }
    build.index["colouringBooks"] = books;
    if (build.log)
        *build.log << "colouring books: " << books.size() << " (" << runner.ran()
                   << " drawings rasterised)\n";
}

}  // namespace tools
