/*
 * Writes the scenes folder of the build tree. For each row of the screens table a base scene is
 * chosen, the recognizer and the data of the screen's games are merged into it, and the result is
 * written, once per theme for book and colouring screens. The tile scores and the generated JSON
 * for tile sets, words, books and colouring pages are read from the build, so they must exist
 * before BuildScenes is called. The names of written screens are collected on the way, and the
 * closing pass over the hand-written scenes skips them.
 */
#include "tools/book_plan.h"
#include "tools/camera_model.h"
#include "tools/content_build.h"
#include "tools/jobs.h"
#include "tools/scene_merge.h"
#include "tools/table.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tools {
namespace {

// Outlines measured on edge images come out somewhat smaller or larger than the printed square;
// the band leaves this much room at both ends of the distance range. The upper end stays below
// the cover card's area at the farthest distance.
constexpr double kMinAreaSlack = 2.0;
// Multiplies the area at the nearest distance, while the slack above divides the area at the
// farthest one; both widen the band.
constexpr double kMaxAreaSlack = 1.6;
// A colouring page is at least this fraction of the frame (its outline must be above it), far
// below the page's own area at the farthest distance.
constexpr double kColouringPageFraction = 0.1;

double Rounded(double value, double step) {
    return std::round(value / step) * step;
}

// A square looks smallest at the farthest distance, so that distance sets the lower bound and the
// nearest sets the upper. If the square filled 0.01 of the frame far away and 0.05 close by, the
// band would be 0.005 to 0.08.
nlohmann::json TileAreaFields() {
    const double side = PageGeometry::kSquareSide;
    return {
        {"minAreaPerc",
         Rounded(CameraModel::AreaFraction(side, CameraModel::kFarthestMillimetres) / kMinAreaSlack, 0.0001)},
        {"maxAreaPerc",
         Rounded(CameraModel::AreaFraction(side, CameraModel::kNearestMillimetres) * kMaxAreaSlack, 0.0001)}};
}

// The first channel gets its own bound and the other two share one: Range(20, 255) gives [20, 255,
// 255].
nlohmann::json Range(int hue, int rest) {
    return {hue, rest, rest};
}

// The way the transition screen's monster walks from one page number to the other between them:
// a few hops along a gentle arc, in layout pixels, relative to where the monster stands.
nlohmann::json TransitionPath() {
    constexpr int kHops = 4;
    constexpr double kLength = 260, kHopHeight = 50, kArc = 40;
    nlohmann::json points = nlohmann::json::array();
    // Two steps make a hop, so four hops give nine points, both ends included. Even points lie on
    // the arc and odd ones get the hop height as well: point 1 is at x 32.5 and y -65.3 (-15.3
    // from the arc, -50 from the hop), point 4 at 130 and -40, and point 8 at 260 and height 0.
    for (int i = 0; i <= 2 * kHops; ++i) {
        const double t = static_cast<double>(i) / (2 * kHops);
        const double arc = -kArc * std::sin(t * 3.14159265358979);
        const double hop = i % 2 == 1 ? -kHopHeight : 0.0;
        points.push_back({Rounded(kLength * t, 0.1), Rounded(arc + hop, 0.1), 0});
    }
    return points;
}

nlohmann::json LoadGenerated(const ContentBuild& build, const std::string& relative) {
    return LoadJsonFile(build.Path(relative));
}

// The word games' content: the spelling words for the spelling and fill-in games, the letters or
// colours a recognition game asks for, and the tile set a debug tile screen names.
void AddWordGameData(const ContentBuild& build, const std::string& tiles, nlohmann::json& scene) {
    const auto spelling = LoadGenerated(build, "words/spelling.json")["spellingLevelSets"];
    // Both managers are tried on each tile screen. AddSpellingWords leaves a scene without the
    // manager or a "Words" object alone, so its false result is expected here and not checked.
    for (const char* manager : {"WordGameManager", "EnglishGameManager"})
        AddSpellingWords(scene, manager, spelling);
    // Only these two tile sets have a list of things to ask for; with other sets the recognition
    // game's fields stay as the base scene has them.
    if (tiles == "capitals" || tiles == "colours") {
        const auto entries =
            LoadGenerated(build, tiles == "capitals" ? "words/letters.json" : "words/colours.json");
        MergeComponentFields(scene, "RecognisationGameManager", {{"recognisationData", entries["entries"]}},
                             false);
    }
    // With create false, a scene without this component is not given one, so the call needs no
    // test of the kind of screen.
    MergeComponentFields(scene, "DebugTileScreen", {{"tileSet", tiles}}, false);
}

// The typing screen's words: every spelling word with its picture and spoken word.
void AddTypingWords(const ContentBuild& build, nlohmann::json& scene) {
    nlohmann::json words = nlohmann::json::array();
    // The document is kept in a variable because the loop refers into it. Looping directly over a
    // member of the returned temporary would, before C++23, leave the loop with a dangling
    // reference.
    const auto spelling = LoadGenerated(build, "words/spelling.json");
    for (const auto& set : spelling["spellingLevelSets"])
        for (const auto& level : set["levels"]) words.push_back(level);
    MergeComponentFields(scene, "TypingGame", {{"words", words}}, false);
}

// The cut-out shape pieces of a shape screen, as printed, for the virtual table to lay round
// the board.
nlohmann::json ShapePieceFields(const ContentModel& model, const std::string& screen) {
    // Three lists that run in step: index i is the same piece in each, so a shape must be added to
    // all of them or to none.
    nlohmann::json names = nlohmann::json::array(), sizes = nlohmann::json::array(),
                   colours = nlohmann::json::array();
    for (const auto& shape : model.shapes) {
        if (std::find(shape.screens.begin(), shape.screens.end(), screen) == shape.screens.end())
            continue;
        names.push_back(shape.type);
        sizes.push_back(shape.size);
        // at() throws for a colour the model does not have, so a wrong colour name stops the
        // build.
        colours.push_back(model.colours.at(shape.colour).rgb);
    }
    return {{"shapeNames", names}, {"shapeSizes", sizes}, {"shapeColours", colours}};
}

}  // namespace

// Writes the scene file of every camera screen into the build tree's scenes folder: the
// hand-written scene of the same name (or the screen kind's template) with the recognizer and
// its configured fields first. Other hand-written scenes are copied as they are.
void BuildScenes(ContentBuild& build) {
    const ContentModel& model = build.model;
    const auto sourceScenes = model.source / "scenes";
    // The screens written from the table. The copying pass at the end consults it, and being a set
    // it goes into the index in sorted order whatever the order of the rows.
    std::set<std::string> generated;
    nlohmann::json areas = TileAreaFields();

    auto baseScene = [&](const std::string& screen, const std::string& kind) {
        // Order matters: a scene with the screen's own name wins over the template of its kind.
        for (const auto& candidate :
             {sourceScenes / (screen + ".json"), sourceScenes / "templates" / (kind + ".json")}) {
            // Without a kind the second path would end in "templates/.json"; this test rules it
            // out, so only the scene of the same name is tried.
            if (!kind.empty() || candidate.filename() == screen + ".json") {
                if (std::filesystem::exists(candidate)) {
                    nlohmann::json scene = LoadJsonFile(candidate);
                    // The merging code writes into the scene as an object with a list of objects,
                    // so other shapes are turned down here, where the file can still be named.
                    if (!scene.is_object())
                        throw ContentError(candidate.string(), 0, "", "a scene file is a JSON object");
                    if (!scene.contains("objects"))
                        scene["objects"] = nlohmann::json::array();
                    if (!scene["objects"].is_array())
                        throw ContentError(candidate.string(), 0, "objects", "expected a list");
                    return scene;
                }
            }
        }
        // With neither file present the screen starts empty, and merging the recognizer with
        // create true adds its first object.
        return nlohmann::json{{"objects", nlohmann::json::array()}};
    };
    auto write = [&](const std::string& screen, const nlohmann::json& scene) {
        WriteFileIfChanged(build.Path("scenes/" + screen + ".json"), scene.dump(1) + "\n");
        // Noting the name keeps the copying pass from putting the hand-written scene of the same
        // name over this one.
        generated.insert(screen);
    };

    // The highest of the three thresholds, used for a book that brings no "thresholdT" of its own:
    // 0.70, 0.82 and 0.75 would give 0.82.
    const double bookThreshold = std::max({build.tileScores.at("book-numbers").threshold,
                                           build.tileScores.at("book-capitals").threshold,
                                           build.tileScores.at("book-small").threshold});
    for (const auto& row : LoadTable(model.source / "screens.json")) {
        const std::string screen = row.String("screen");
        const std::string recognizer = row.String("recognizer");
        const std::string perTheme = row.String("perTheme", "");
        const std::string kind = row.String("template", "");
        if (recognizer == "TemplateRecognizer") {
            const std::string tiles = row.String("tiles");
            // Checked before the set's file is opened, so that a misspelt name is reported against
            // its row and column in the table.
            if (!model.tileSets.count(tiles))
                row.Fail("tiles", "no tile set '" + tiles + "'");
            // The document is const, so looking up a key does not add it: each key used below has
            // to be in the generated file.
            const auto set = LoadGenerated(build, "tilesets/" + tiles + ".json");
            nlohmann::json fields = {{"templateSize", 32},
                                     {"minColorRange", set["minColorRange"]},
                                     {"maxColorRange", set["maxColorRange"]},
                                     {"templates", set["templates"]},
                                     {"threshold", set["threshold"]},
                                     {"minAreaPerc", areas["minAreaPerc"]},
                                     {"maxAreaPerc", areas["maxAreaPerc"]}};
            auto scene = baseScene(screen, kind);
            // Only the recognizer is merged with create true. The games' merges pass false and
            // fill in just those components that the base scene already has.
            MergeComponentFields(scene, recognizer, fields, true);
            if (tiles == "numbers") {
                MergeComponentFields(
                    scene, "NumberGameManager2",
                    {{"numberSounds", LoadGenerated(build, "words/numbers.json")["numberSounds"]}}, false);
            }
            AddWordGameData(build, tiles, scene);
            write(screen, scene);
        } else if (recognizer == "ShapeRecognizer") {
            auto scene = baseScene(screen, kind);
            // The empty field list makes sure that the component is there and changes none of the
            // values a hand-written scene gives it.
            MergeComponentFields(scene, recognizer, nlohmann::json::object(), true);
            const auto shapes = LoadGenerated(build, "words/shapes.json");
            // Not each shape screen needs an entry in the file, and a const document may not be
            // indexed by a missing key, so the key is tested first.
            if (shapes.contains(screen))
                MergeComponentFields(scene, "ShapeGameManager", {{"shapes", shapes[screen]}}, false);
            MergeComponentFields(scene, "VirtualTablePointer", ShapePieceFields(model, screen), false);
            write(screen, scene);
        } else if (recognizer == "TemplateRecognizerP") {
            if (perTheme != "book")
                row.Fail("perTheme", "the page recognizer runs on the book screens (\"book\")");
            const std::string tiles = row.String("tiles");
            const auto answers = LoadGenerated(build, "tilesets/" + tiles + ".json");
            const auto numbers = model.colours.at("book-numbers");
            for (const auto& theme : model.themes) {
                std::string screenName = screen;
                // "Book{key}" becomes "Bookfarm" for a theme with the key "farm"; 5 is the length
                // of the placeholder. The name in the table must contain it: without it find
                // returns npos and replace throws std::out_of_range.
                screenName.replace(screenName.find("{key}"), 5, theme.key);
                const auto book = LoadGenerated(build, "books/" + theme.key + ".json");
                // Hue bounds of 20 and 35 would give the ranges [20, 0, 0] and [35, 255, 255], so
                // only the first channel narrows the colours. The tile pictures come from the
                // row's tile set and the pages from the theme's book.
                nlohmann::json fields = {{"templateSize", PageGeometry::kStraightenedSide},
                                         {"buttonTemplateSize", 32},
                                         {"minColorRange", Range(numbers.hueMin, 0)},
                                         {"maxColorRange", Range(numbers.hueMax, 255)},
                                         {"sheetTemplate", book["sheetTemplate"]},
                                         {"templates", answers["templates"]},
                                         {"thresholdT", book.value("thresholdT", bookThreshold)},
                                         {"minAreaPerc", areas["minAreaPerc"]},
                                         {"maxAreaPerc", areas["maxAreaPerc"]},
                                         {"isTestingEditor", false}};
                // Looked up under the name with the key filled in, so one theme can have a
                // hand-written scene while the others share the template.
                auto scene = baseScene(screenName, kind);
                MergeComponentFields(scene, recognizer, fields, true);
                MergeComponentFields(scene, "RecognitionGameManagerP", {{"m_themeName", theme.name}}, false);
                nlohmann::json pagePictures = nlohmann::json::array();
                // Taken in the order of "sheetTemplate", so that a page has the same index in both
                // lists.
                for (const auto& sheet : book["sheetTemplate"]) pagePictures.push_back(sheet["m_bookImage"]);
                MergeComponentFields(scene, "VirtualTablePointer",
                                     {{"pagePictures", pagePictures},
                                      {"pageSlots", book["pageSlots"]},
                                      {"pageSize", book["pageSide"]},
                                      {"coverCardPicture", "books/screen/cover-card.png"},
                                      {"coverCardSize", PageGeometry::kCoverCardSide}},
                                     false);
                MergeComponentFields(scene, "PathFollower", {{"waypoints", TransitionPath()}}, false);
                write(screenName, scene);
            }
        } else if (recognizer == "ButtonRecogniser") {
            if (perTheme != "colouring")
                row.Fail("perTheme", "the button recognizer runs on the colouring screens (\"colouring\")");
            for (const auto& theme : model.themes) {
                // A theme without colouring pages gets no such screen, and its generated file is
                // not asked for.
                if (!theme.hasColouring)
                    continue;
                std::string screenName = screen;
                screenName.replace(screenName.find("{key}"), 5, theme.key);
                auto scene = baseScene(screenName, kind);
                MergeComponentFields(scene, recognizer, {{"minAreaPerc", kColouringPageFraction}}, true);
                auto colouring = LoadGenerated(build, "colouring/" + theme.key + ".json");
                // All that remains in this object is merged as fields of the game manager, so an
                // entry that is not one of its fields must be taken out first.
                colouring.erase("theme");
                // The coloured-in sheets that the virtual table lays, one per page.
                nlohmann::json sheets = nlohmann::json::array();
                // Sheet files are numbered from 1, hence the loop up to and including the size:
                // three pages give 1-sheet.png, 2-sheet.png and 3-sheet.png.
                for (std::size_t page = 1; page <= colouring["m_bookImages"].size(); ++page)
                    sheets.push_back("colouring/" + theme.key + "/" + std::to_string(page) + "-sheet.png");
                MergeComponentFields(scene, "ColoringGameManager", colouring, false);
                MergeComponentFields(scene, "VirtualTablePointer", {{"sheetPictures", sheets}}, false);
                MergeComponentFields(scene, "PathFollower", {{"waypoints", TransitionPath()}}, false);
                write(screenName, scene);
            }
        } else {
            row.Fail("recognizer", "unknown recognizer '" + recognizer + "'");
        }
    }
    // Hand-written scenes of other screens go along unchanged, so the build tree's scenes folder
    // is the one folder the app loads from.
    if (std::filesystem::exists(sourceScenes)) {
        // The iterator does not go into subfolders, and folders themselves are skipped, so the
        // scenes under "templates" are not copied as screens.
        for (const auto& entry : std::filesystem::directory_iterator(sourceScenes)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json")
                continue;
            const std::string screen = entry.path().stem().string();
            if (generated.count(screen))
                continue;
            // This screen gets its words here and not in the table loop. Given a row in the table
            // it would count as generated, be skipped just above and stay without them.
            if (screen == "TypingGamePortrait") {
                nlohmann::json scene = LoadJsonFile(entry.path());
                AddTypingWords(build, scene);
                WriteFileIfChanged(build.Path("scenes/" + entry.path().filename().string()),
                                   scene.dump(1) + "\n");
                continue;
            }
            // Copied as bytes, without parsing, so the file keeps its own formatting.
            WriteFileIfChanged(build.Path("scenes/" + entry.path().filename().string()),
                               ReadFileBytes(entry.path()));
        }
    }
    // Lists only the screens made from the table; the scenes copied above are not in it.
    build.index["scenes"] = generated;
    build.index["tileAreaFractions"] = areas;
    if (build.log) {
        *build.log << "scenes: " << generated.size() << " camera screens; tile area fractions "
                   << areas["minAreaPerc"] << " .. " << areas["maxAreaPerc"] << "\n";
    }
}

}  // namespace tools
