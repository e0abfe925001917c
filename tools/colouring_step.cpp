/*
 * Builds the colouring books: pages, sheets, masks, pictures and the clips that animate a captured
 * colouring. BuildColouring works in two passes over the themes. The first checks each icon,
 * writes its SVGs and queues the rasterising jobs, once per icon; after RunAll the second reads
 * the resulting PNGs and composes the files of each theme's pages. The triggers from
 * colouring.json tie the outputs together: pages take them in turn, and CutoutMoves makes a clip
 * for each.
 */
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

// Named by icon alone, so themes that share an icon share its drawing. The path is relative to the
// build's output folder.
std::string ColouringLinePath(const std::string& icon) {
    return ".work/colouring/" + icon + "-line.png";
}

namespace {

// Pairs that each begin with a string become a JSON object, while a value such as {0, -120, 0}
// becomes an array.
nlohmann::json Key(double time, nlohmann::json value) {
    return {{"time", time}, {"value", std::move(value)}};
}

nlohmann::json Track(const char* property, std::vector<nlohmann::json> keys) {
    return {{"target", ""}, {"property", property}, {"keys", std::move(keys)}};
}

// How a captured colouring comes alive: one looping clip per trigger of colouring.json, each a
// different motion a child can tell apart (the cut-out dances, jumps, spins, wobbles); a trigger
// this build does not know gets a gentle sway.
nlohmann::json CutoutMoves(const std::vector<std::string>& triggers) {
    // Clips are keyed by trigger, so a trigger listed twice still yields one clip.
    nlohmann::json clips = nlohmann::json::object(), names = nlohmann::json::object();
    for (const std::string& trigger : triggers) {
        // json::array, not braces: one braced track would be taken as the track itself.
        nlohmann::json tracks;
        if (trigger == "Dance") {
            tracks = nlohmann::json::array(
                {Track("rotation", {Key(0, 0), Key(0.3, 14), Key(0.6, 0), Key(0.9, -14), Key(1.2, 0)}),
                 Track("position", {Key(0, {0, 0, 0}), Key(0.3, {30, -20, 0}), Key(0.6, {0, 0, 0}),
                                    Key(0.9, {-30, -20, 0}), Key(1.2, {0, 0, 0})})});
        } else if (trigger == "Jump") {
            // Two hops, to -120 and then to -70. The cut-out is widest and flattest at 0.5 and
            // 1.1, just when y is back at 0, and y rests from 0.5 to 0.6 while the shape recovers.
            tracks = nlohmann::json::array(
                {Track("position", {Key(0, {0, 0, 0}), Key(0.25, {0, -120, 0}), Key(0.5, {0, 0, 0}),
                                    Key(0.6, {0, 0, 0}), Key(0.85, {0, -70, 0}), Key(1.1, {0, 0, 0})}),
                 Track("scale", {Key(0, {1, 1, 1}), Key(0.5, {1.1, 0.9, 1}), Key(0.6, {1, 1, 1}),
                                 Key(1.1, {1.1, 0.9, 1}), Key(1.2, {1, 1, 1})})});
        } else if (trigger == "Spin") {
            tracks = nlohmann::json::array({Track("rotation", {Key(0, 0), Key(1.2, 360)})});
        } else if (trigger == "Wobble") {
            // Width and height change in opposite directions, so the area stays nearly the same:
            // 1.15 × 0.85 is about 0.98.
            tracks = nlohmann::json::array(
                {Track("scale", {Key(0, {1, 1, 1}), Key(0.3, {1.15, 0.85, 1}), Key(0.6, {0.88, 1.12, 1}),
                                 Key(0.9, {1.1, 0.9, 1}), Key(1.2, {1, 1, 1})})});
        } else {
            tracks = nlohmann::json::array({Track("rotation", {Key(0, 0), Key(0.6, 8), Key(1.2, 0)})});
        }
        // Each track above ends in the pose it starts from (360 degrees looks like 0), so the loop
        // shows no jump. A new motion must do the same and fit into 1.2.
        clips[trigger] = {{"length", 1.2}, {"loop", true}, {"tracks", tracks}};
        names[trigger] = trigger;
    }
    return {{"clips", clips}, {"triggers", names}};
}

}  // namespace

void BuildColouring(ContentBuild& build) {
    PictureSet flat(build.packages, "fluent-emoji-flat");
    std::vector<std::string> triggers;
    for (const auto& row : LoadTable(build.model.source / "colouring.json"))
        triggers.push_back(row.String("trigger"));
    // An empty list must stop the build here, because the pages below pick their trigger modulo
    // the number of triggers.
    if (triggers.empty())
        throw ContentError((build.model.source / "colouring.json").string(), 0, "trigger", "no triggers");

    JobRunner runner(build.Path(".cache/colouring.json"), build.jobs);
    std::set<std::string> icons;
    for (const auto& theme : build.model.themes) {
        if (!theme.hasColouring)
            continue;
        for (std::size_t i = 0; i < theme.colouring.size(); ++i) {
            const std::string& icon = theme.colouring[i];
            // Checked for every entry before duplicates are skipped. The error gives the theme's
            // row and the zero-based position in its list, whereas the page files count from 1.
            if (!flat.Has(icon)) {
                throw ContentError((build.model.source / "books.json").string(), theme.planRow,
                                   "colouring[" + std::to_string(i) + "]",
                                   "'" + icon + "' is not in the flat picture set");
            }
            // An icon used by several themes is queued once; a second pair of jobs would write the
            // same PNG files.
            if (!icons.insert(icon).second)
                continue;
            const std::string line = LineDrawingSvg(flat, icon), colour = flat.Svg(icon);
            const auto lineSvg = build.Path(".work/svg/flat/" + icon + "-line.svg");
            const auto colourSvg = build.Path(".work/svg/flat/" + icon + ".svg");
            // Both SVG files are written before the jobs run, since rsvg-convert reads them from
            // disk.
            WriteFileIfChanged(lineSvg, line);
            WriteFileIfChanged(colourSvg, colour);
            const auto linePng = build.Path(ColouringLinePath(icon));
            const auto colourPng = build.Path("colouring/pictures/" + icon + ".png");
            // The hash covers the output size as well as the SVG text, so changing either gives a
            // new hash. Keep the number in the hash text in step with the -w and -h arguments.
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
    // The second pass reads the PNGs that these jobs produce, so they must all be done first.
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
            // Files are numbered by position in the theme's list, so reordering the list changes
            // which icon a number stands for. The same icon in two themes gets separate pages,
            // because the caption carries the theme's name.
            const std::string base = "colouring/" + theme.key + "/" + std::to_string(i + 1);
            const std::string caption = theme.name + "  -  " + std::to_string(i + 1);
            WritePng(build.Path(base + "-page.png"), RenderToMat(512, 512, [&](cairo_t* cr) {
                         // Maps the page's side in millimetres to 512 pixels, so the drawing code
                         // can keep to millimetres.
                         cairo_scale(cr, 512 / PageGeometry::kSide, 512 / PageGeometry::kSide);
                         DrawColouringPage(cr, line, caption);
                     }));
            // The sheet as a child lays it on the table once coloured in, for the virtual table:
            // the whole printed sheet with the picture's own colours under the lines.
            const cv::Mat colours = ReadPngRgba(build.Path("colouring/pictures/" + icon + ".png"));
            // At 4 pixels per millimetre the 297 × 210 sheet becomes 1188 × 840 pixels.
            constexpr double kSheetPixelsPerMillimetre = 4.0;
            WritePng(build.Path(base + "-sheet.png"),
                     RenderToMat(
                         static_cast<int>(ColouringGeometry::kSheetWidth * kSheetPixelsPerMillimetre),
                         static_cast<int>(ColouringGeometry::kSheetHeight * kSheetPixelsPerMillimetre),
                         [&](cairo_t* cr) {
                             cairo_scale(cr, kSheetPixelsPerMillimetre, kSheetPixelsPerMillimetre);
                             cairo_set_source_rgb(cr, 1, 1, 1);
                             cairo_paint(cr);
                             const double top = (ColouringGeometry::kSheetHeight - PageGeometry::kSide) / 2;
                             cairo_save(cr);
                             cairo_translate(cr, ColouringGeometry::kPageLeft, top);
                             DrawColouringPage(cr, line, caption);
                             const double side = ColouringGeometry::kDrawingSide;
                             // Multiplying leaves black lines black and lets white paper take the
                             // picture's colour, so the colours can go on after the lines. The
                             // rectangle must equal the one in DrawColouringPage, or colours and
                             // lines drift apart.
                             cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
                             PaintMat(cr, colours, (PageGeometry::kSide - side) / 2,
                                      ColouringGeometry::kDrawingCentreY - side / 2, side, side);
                             // Ends both the shift to the page's corner and the multiply operator,
                             // so the button is placed in sheet coordinates and painted normally.
                             cairo_restore(cr);
                             DrawRoundButton(cr, ColouringGeometry::kButtonCentreX,
                                             ColouringGeometry::kSheetHeight / 2);
                         }));
            cv::Mat mask = ColouringMask(line), maskRgba;
            // EncodePng expects four channels. The mask becomes opaque white where the drawing is
            // and opaque black elsewhere.
            cv::cvtColor(mask, maskRgba, cv::COLOR_GRAY2RGBA);
            WritePng(build.Path(base + "-mask.png"), maskRgba);
            masks.push_back(base + "-mask.png");
            pages.push_back(base + "-page.png");
            pictures.push_back("colouring/pictures/" + icon + ".png");
            // Triggers repeat in table order: with four of them, the fifth page takes the first
            // again.
            animTriggers.push_back(triggers[i % triggers.size()]);
        }
        // The four lists run in parallel: entry i of each belongs to the same page, so they must
        // grow together.
        nlohmann::json book = {{"theme", theme.key},
                               {"m_imageMasks", masks},
                               {"m_bookImages", pages},
                               {"m_screenImages", pictures},
                               {"m_animTrigger", animTriggers}};
        WriteFileIfChanged(build.Path("colouring/" + theme.key + ".json"), book.dump(1) + "\n");
        books.push_back(theme.key);
    }
    build.index["colouringBooks"] = books;
    // One file serves all the books, and its clip names are the same trigger strings that the
    // books list in m_animTrigger.
    WriteFileIfChanged(build.Path("colouring/screen/moves.json"), CutoutMoves(triggers).dump(1) + "\n");
    if (build.log)
        *build.log << "colouring books: " << books.size() << " (" << runner.ran()
                   << " drawings rasterised)\n";
}

}  // namespace tools
