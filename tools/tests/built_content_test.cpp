/*
 * Compares what the content build wrote under the binary directory with the model loaded from the
 * source tables. The model says which themes, pages, drawings and tiles to expect; the JSON and
 * PNG files under kBuilt show what came out, and picture and sound paths inside that JSON are
 * relative to kBuilt. The tile tests render again and compare bytes, while the printing and
 * picture-step tests run build code themselves and write to temporary directories. A change in the
 * source tables therefore needs a fresh content build before the comparisons hold.
 */
#include "platform/screen_manager.h"
#include "tools/camera_model.h"
#include "tools/canvas.h"
#include "tools/colouring_art.h"
#include "tools/content_build.h"
#include "tools/content_model.h"
#include "tools/jobs.h"
#include "tools/printables.h"
#include "tools/table.h"
#include "tools/tile_art.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <opencv2/core.hpp>

#include <filesystem>

// These tests read the content that the build made (the tests depend on the content target).
namespace tools {
namespace {

const std::filesystem::path kBuilt = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content";
const std::filesystem::path kSource = std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content";

// Loaded on the first call, inside a running test, so a ContentError from a bad table fails that
// test instead of ending the program during static initialisation. Later calls share the one const
// model.
const ContentModel& Model() {
    static const ContentModel model = LoadContentModel(kSource);
    return model;
}

nlohmann::json Scene(const std::string& name) {
    return LoadJsonFile(kBuilt / "scenes" / (name + ".json"));
}

// The component is returned by reference, not copied, so callers keep the scene in a local
// variable for as long as they use the result.
const nlohmann::json& Recognizer(const nlohmann::json& scene, const std::string& type) {
    static const nlohmann::json kNone = {{"type", ""}, {"fields", nlohmann::json::object()}};
    // A generated scene has its recognizer first, a hand-written one may hold it deeper.
    const auto* found = platform::FindSceneComponent(scene["objects"], type);
    // kNone has an empty type, which equals no recognizer name, so a missing component shows as a
    // failed type comparison and not as a null pointer.
    return found ? *found : kNone;
}

TEST(BuiltContentTest, EveryCameraScreenStartsWithItsRecognizer) {
    struct Case {
        std::string screen, recognizer;
    };
    std::vector<Case> cases{{"NumbersGamePortrait", "TemplateRecognizer"},
                            {"AdditionGamePortrait", "TemplateRecognizer"},
                            {"LetterRecognisationGamePortrait", "TemplateRecognizer"},
                            {"SpellingGamePortrait", "TemplateRecognizer"},
                            {"ColorRecognisationGamePortrait", "TemplateRecognizer"},
                            {"ShapeRecognisationGamePortrait", "ShapeRecognizer"},
                            {"ShapeIdentificationGamePortrait", "ShapeRecognizer"},
                            {"DeviceAdjustmentLandscape", "TemplateRecognizer"}};
    // The theme key doubles as the name of its book scene, and the key with a C added names the
    // colouring scene: L1T1 gives L1T1 and, if the theme has colouring, L1T1C.
    for (const auto& theme : Model().themes) {
        cases.push_back({theme.key, "TemplateRecognizerP"});
        if (theme.hasColouring)
            cases.push_back({theme.key + "C", "ButtonRecogniser"});
    }
    for (const auto& c : cases) {
        const auto scene = Scene(c.screen);
        const auto* component = &Recognizer(scene, c.recognizer);
        EXPECT_EQ((*component)["type"], c.recognizer) << c.screen;
        const auto& fields = (*component)["fields"];
        if (c.recognizer == "TemplateRecognizer" || c.recognizer == "TemplateRecognizerP") {
            EXPECT_LT(fields["minAreaPerc"].get<double>(), fields["maxAreaPerc"].get<double>()) << c.screen;
            EXPECT_FALSE(fields["templates"].empty()) << c.screen;
            for (const auto& t : fields["templates"]) {
                EXPECT_TRUE(std::filesystem::exists(kBuilt / t["texture"].get<std::string>()))
                    << c.screen << " " << t;
            }
        }
        if (c.recognizer == "TemplateRecognizer") {
            EXPECT_GT(fields["threshold"].get<int>(), 0) << c.screen;
        }
        if (c.recognizer == "ButtonRecogniser") {
            EXPECT_GT(fields["minAreaPerc"].get<double>(), 0) << c.screen;
        }
    }
}

TEST(BuiltContentTest, BookScreensCarryTheirPagesWithAnswerWorths) {
    for (const auto& theme : Model().themes) {
        const auto scene = Scene(theme.key);
        const auto& fields = Recognizer(scene, "TemplateRecognizerP")["fields"];
        const auto& pages = fields["sheetTemplate"];
        ASSERT_EQ(static_cast<int>(pages.size()), theme.activityCount) << theme.key;
        // Template k is worth 2k + 1, and there are enough of them for the largest page.
        const auto& templates = fields["templates"];
        ASSERT_GE(templates.size(), 4u);
        // With four templates the worths are 1, 3, 5 and 7, 16 in all. Covering one picture leaves
        // 15, 13, 11 or 9, so the sum alone tells which picture is hidden.
        for (std::size_t k = 0; k < templates.size(); ++k)
            EXPECT_EQ(templates[k]["value"], 2 * static_cast<int>(k) + 1);
        for (std::size_t p = 0; p < pages.size(); ++p) {
            const auto& page = pages[p];
            const std::string where = theme.key + " page " + std::to_string(p + 1);
            // Texts, audios and answers run in parallel, one entry per question, so a shorter list
            // would leave a question without its words, sound or answer.
            EXPECT_EQ(page["m_questionText"].size(), page["m_answers"].size()) << where;
            EXPECT_EQ(page["m_questionAudios"].size(), page["m_answers"].size()) << where;
            for (const auto& audio : page["m_questionAudios"]) {
                EXPECT_TRUE(std::filesystem::exists(kBuilt / audio.get<std::string>()))
                    << where << " " << audio;
            }
            EXPECT_TRUE(std::filesystem::exists(kBuilt / page["m_bookImage"].get<std::string>())) << where;
            for (const auto& picture : page["texture"]) {
                const cv::Mat stored = ReadPngRgba(kBuilt / picture.get<std::string>());
                // The page check searches pictures unscaled on the 256-pixel straightened page.
                EXPECT_LT(stored.cols, 256) << where;
                EXPECT_LT(stored.rows, 256) << where;
            }
        }
    }
}

TEST(BuiltContentTest, ColouringMasksMatchTheStraightenedPage) {
    for (const auto& theme : Model().themes) {
        if (!theme.hasColouring)
            continue;
        const auto book = LoadJsonFile(kBuilt / "colouring" / (theme.key + ".json"));
        ASSERT_EQ(book["m_imageMasks"].size(), theme.colouring.size()) << theme.key;
        ASSERT_EQ(book["m_animTrigger"].size(), theme.colouring.size()) << theme.key;
        for (const auto& mask : book["m_imageMasks"]) {
            const cv::Mat m = ReadPngRgba(kBuilt / mask.get<std::string>());
            EXPECT_EQ(m.cols, 256);
            EXPECT_EQ(m.rows, 256);
            // The drawing fills a good part of the page, and none of its dark frame.
            cv::Mat channels[4];
            cv::split(m, channels);
            // The page has 65536 pixels, so the two bounds below ask for 6554 to 52428 filled
            // ones.
            const double filled = cv::countNonZero(channels[0]) / (256.0 * 256.0);
            EXPECT_GT(filled, 0.1) << mask;
            EXPECT_LT(filled, 0.8) << mask;
            // The two probes lie near the top left and bottom right corners, where the frame would
            // be; a non-zero value there means the frame got into the mask.
            EXPECT_EQ(channels[0].at<uchar>(4, 4), 0) << mask;
            EXPECT_EQ(channels[0].at<uchar>(250, 250), 0) << mask;
        }
    }
}

// Every tile picture made now is byte for byte the one the content build wrote.
void ExpectTheBuiltTilePictures() {
    for (const auto& [name, set] : Model().tileSets) {
        for (const auto& tile : set.tiles) {
            const auto path = kBuilt / "tiles" / name / (tile.Id() + ".png");
            // Bytes are compared, not pixels, so the size of 128 and the PNG encoding must equal
            // those of the build. EXPECT lets the loop go on, so one run can list several
            // differing tiles.
            EXPECT_EQ(EncodePng(RenderTileFace(set, tile, 128)), ReadFileBytes(path)) << path;
        }
    }
}

// Printing tiles in the same process first (a PDF surface has other font options than an image
// surface, and cairo keeps the options a font was first used with) must not change the pictures.
// No test before this one in the file draws a glyph, so in file order the PDF is the first use.
TEST(BuiltContentTest, TilePicturesDoNotDependOnWhatWasPrintedBefore) {
    cairo_surface_t* pdf = cairo_pdf_surface_create(nullptr, 595, 842);  // no output
    cairo_t* cr = cairo_create(pdf);
    for (const auto& [name, set] : Model().tileSets) {
        for (const auto& tile : set.tiles) DrawTileFace(cr, set, tile, 40, 40, 85);
    }
    cairo_destroy(cr);
    // Finishing completes the PDF, including font work that cairo leaves until the end, before the
    // pictures are rendered for comparison.
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
    ExpectTheBuiltTilePictures();
}

TEST(BuiltContentTest, TilePicturesAreMadeTheSameEveryTime) {
    ExpectTheBuiltTilePictures();
}

TEST(BuiltContentTest, MenuPicturesExistForEveryThemeAndMark) {
    const auto ui = LoadJsonFile(kBuilt / "ui" / "pictures.json");
    for (const char* name :
         {"activityUnplayed", "activityPlayable", "activityCompleted", "star", "rightMark", "wrongMark"}) {
        // ui is const, and nlohmann json does not allow a missing key to be indexed on a const
        // object, so the name is asserted before it is used.
        ASSERT_TRUE(ui["pictures"].contains(name)) << name;
        EXPECT_TRUE(std::filesystem::exists(kBuilt / ui["pictures"][name].get<std::string>())) << name;
    }
    for (const auto& theme : Model().themes) {
        EXPECT_TRUE(std::filesystem::exists(kBuilt / ui["themes"][theme.key].get<std::string>()))
            << theme.key;
    }
}

TEST(CameraModelTest, TheButtonAndTilesFitTheRecognizersAtEveryDistance) {
    for (double distance = CameraModel::kNearestMillimetres; distance <= CameraModel::kFarthestMillimetres;
         distance += 10) {
        // Millimetres divided by millimetres per pixel give pixels: a radius of 9 mm at 0.5 mm per
        // pixel would be 18, inside the 15 to 20 allowed.
        const double radius = ColouringGeometry::kButtonRadius / CameraModel::MillimetresPerPixel(distance);
        EXPECT_GE(radius, 15) << distance << " mm";
        EXPECT_LE(radius, 20) << distance << " mm";
        const auto scene = Scene("NumbersGamePortrait");
        const auto fields = Recognizer(scene, "TemplateRecognizer")["fields"];
        // The area limits come from the built numbers scene, so a change to the camera model or to
        // those limits can fail this test. Both comparisons are strict.
        const double tile = CameraModel::AreaFraction(30, distance);
        EXPECT_GT(tile, fields["minAreaPerc"].get<double>()) << distance << " mm";
        EXPECT_LT(tile, fields["maxAreaPerc"].get<double>()) << distance << " mm";
        // The cover card is larger than any tile the recognizers accept.
        EXPECT_GT(CameraModel::AreaFraction(52, distance), fields["maxAreaPerc"].get<double>())
            << distance << " mm";
    }
}

TEST(PrintablesTest, PdfsAreWrittenAndRepeatable) {
    const auto out =
        std::filesystem::temp_directory_path() / ("tilebook-print-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    const auto first = WritePrintables(Model(), kBuilt, PaperLetter(), out / "one");
    const auto second = WritePrintables(Model(), kBuilt, PaperLetter(), out / "two");
    ASSERT_EQ(first.size(), second.size());
    int books = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string bytes = ReadFileBytes(first[i]);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the book- check below does the same.
        EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u) << first[i];
        // The two runs write to different directories at different moments, so a time stamp, a
        // random id or an output path inside the PDF would show as a difference.
        EXPECT_EQ(bytes, ReadFileBytes(second[i])) << first[i];
        if (first[i].filename().string().rfind("book-", 0) == 0)
            ++books;
    }
    EXPECT_EQ(books, static_cast<int>(Model().themes.size()));
    std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace tools

namespace tools {
namespace {

TEST(PictureStepTest, AnIconMissingFromThePictureSetNamesItsRow) {
    ContentBuild build;
    build.model = LoadContentModel(kSource);
    // The extra lexicon row exists only in this build's model, not in the tables, and its last
    // value, 7, is the row the error must report.
    build.model.lexicon["no-such-icon"] = {"no-such-icon", "thing", "things", 7};
    build.out = std::filesystem::temp_directory_path() / ("tilebook-pictures-" + std::to_string(::getpid()));
    build.packages = std::filesystem::path(TILEBOOK_BINARY_DIR) / "npm" / "node_modules";
    try {
        BuildPictures(build);
        FAIL() << "a missing picture must fail the build";
    } catch (const ContentError& error) {
        EXPECT_EQ(error.row(), 7);
        EXPECT_EQ(error.field(), "icon");
        EXPECT_NE(std::string(error.what()).find("'no-such-icon' is not in the picture set"),
                  std::string::npos);
    }
    std::filesystem::remove_all(build.out);
}

}  // namespace
}  // namespace tools
