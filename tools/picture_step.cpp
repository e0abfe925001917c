/*
 * Collects the icons named by the lexicon and the UI table, writes an SVG for each and has
 * rsvg-convert turn them into 256 pixel PNGs. Names are checked while collecting, so an unknown
 * icon stops the step before a job is queued. The finished PNGs then feed the tile digest, and
 * ui/pictures.json maps UI names and theme keys to picture paths.
 */
#include "tools/canvas.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/picture_set.h"
#include "tools/table.h"

#include <set>

namespace tools {

std::string PicturePath(const std::string& icon) {
    return "pictures/" + icon + ".png";
}

// Rasterises every picture the tables use with rsvg-convert, in parallel, skipping pictures
// whose SVG did not change. Colouring drawings are done by the colouring step.
void BuildPictures(ContentBuild& build) {
    PictureSet noto(build.packages, "noto");
    std::set<std::string> icons;
    for (const auto& [icon, entry] : build.model.lexicon) {
        if (!noto.Has(icon)) {
            throw ContentError((build.model.source / "pictures.json").string(), entry.row, "icon",
                               "'" + icon + "' is not in the picture set " + noto.file().string());
        }
        // As a set, an icon used by both tables is drawn once, and the sorted order keeps the
        // digest below independent of table order.
        icons.insert(icon);
    }
    nlohmann::json ui = nlohmann::json::object();
    for (const auto& row : LoadTable(build.model.source / "ui.json")) {
        const std::string name = row.String("name"), icon = row.String("icon");
        if (!noto.Has(icon))
            row.Fail("icon", "'" + icon + "' is not in the picture set " + noto.file().string());
        if (ui.contains(name))
            row.Fail("name", "named twice");
        icons.insert(icon);
        ui[name] = PicturePath(icon);
    }
    nlohmann::json themes = nlohmann::json::object();
    // front() needs at least one picture in the theme. Only the path is recorded here; the PNG
    // comes from the icon's place in the lexicon or UI table.
    for (const auto& theme : build.model.themes) themes[theme.key] = PicturePath(theme.pictures.front());
    JobRunner runner(build.Path(".cache/pictures.json"), build.jobs);
    for (const auto& icon : icons) {
        const std::string svg = noto.Svg(icon);
        const auto svgPath = build.Path(".work/svg/noto/" + icon + ".svg");
        WriteFileIfChanged(svgPath, svg);
        const auto png = build.Path(PicturePath(icon));
        // The hashed text names the tool and size as well as the SVG, so a change to the arguments
        // needs a change to that prefix too.
        runner.Add({{"rsvg-convert", "-w", "256", "-h", "256", svgPath.string(), "-o", png.string()},
                    {png},
                    HexHash("rsvg 256\n" + svg),
                    "picture '" + icon + "'"});
    }
    runner.RunAll();
    for (const auto& icon : icons) {
        // Must follow RunAll, as it reads the PNGs. Each round hashes the previous digest with the
        // next file's bytes, so one changed picture changes the final value.
        build.tileDigest = HexHash(build.tileDigest + ReadFileBytes(build.Path(PicturePath(icon))));
    }
    WriteFileIfChanged(build.Path("ui/pictures.json"),
                       nlohmann::json{{"pictures", ui}, {"themes", themes}}.dump(1) + "\n");
    if (build.log)
        *build.log << "pictures: " << icons.size() << " (" << runner.ran() << " rasterised)\n";
    build.index["pictures"] = static_cast<int>(icons.size());
}

}  // namespace tools
