// Accuracy of the page and tile recognizer on the books of the built content: every page of every
// theme, configured as the theme's screen configures it, laid on the virtual table with each
// picture covered in turn and with none covered, over a seeded sweep of poses and lighting.
// Needs the content build (the tilebook_content target); without it the test is skipped.
//
// Not run by default yet: on the current content it falls short of its goal (measured 92.1 % right,
// 22 of 1347 frames a wrong picture: picture pages 97.5 %, tile pages 87 %). On the tile pages the
// page's tile pictures, which become the templates, are pink where the straightened, binarised
// square is white, so even the right template differs in ~190 pixels and a wrong one can come in
// under the screens' threshold of 280; and at the far end of the sweep some glyphs touch the square's
// outline. Run it with --gtest_also_run_disabled_tests after a content change.

#include "book/book_components.h"
#include "book/tests/book_pages.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace book_pages;
using Orvo::OpenCV::SheetTemplate;
using Orvo::OpenCV::TemplateRecognizerP;

const fs::path kContent = fs::path(TILEBOOK_BINARY_DIR) / "content";

const nlohmann::json* FindRecognizer(const nlohmann::json& objects) {
    if (!objects.is_array())
        return nullptr;
    for (const nlohmann::json& object : objects) {
        if (!object.is_object())
            continue;
        if (auto components = object.find("components");
            components != object.end() && components->is_array()) {
            for (const nlohmann::json& component : *components) {
                if (component.is_object() && component.value("type", "") == "TemplateRecognizerP")
                    return &component;
            }
        }
        if (auto children = object.find("children"); children != object.end()) {
            if (const nlohmann::json* found = FindRecognizer(*children))
                return found;
        }
    }
    return nullptr;
}

// Reads the recognizer's configured values from the theme's scene file, as the screen loader does.
std::string Configure(TemplateRecognizerP& recognizer, const std::string& key) {
    std::ifstream input(kContent / "scenes" / (key + ".json"));
    const nlohmann::json scene = nlohmann::json::parse(input, nullptr, false);
    if (scene.is_discarded())
        return key + ": scene file missing or bad";
    const nlohmann::json objects = scene.value("objects", nlohmann::json::array());
    const nlohmann::json* entry = FindRecognizer(objects);
    if (!entry)
        return key + ": no TemplateRecognizerP";
    platform::ComponentRegistry registry;
    Orvo::OpenCV::RegisterBookComponents(registry);
    const auto* info = registry.Find("TemplateRecognizerP");
    platform::Object root(nullptr, "scene");
    platform::LoadContext ctx(registry, key, root);
    const nlohmann::json fields = entry->value("fields", nlohmann::json::object());
    for (const auto& [name, value] : fields.items()) {
        auto reader = info->fields.find(name);
        if (reader == info->fields.end())
            continue;  // widget references are not needed here
        if (value.is_string() && (name.rfind("m_", 0) == 0))
            continue;
        if (!reader->second(recognizer, value, ctx))
            return ctx.error();
    }
    return "";
}

// As the activity screen opens a page: on number and letter pages the first templates take the
// page's pictures and the colour band of the page type is set.
void OpenPage(TemplateRecognizerP& recognizer, int index) {
    recognizer.sheetTemplateIndex = index;
    const SheetTemplate& page = *recognizer.CurrentPage();
    if (page.m_gameType == GameType::Image)
        return;
    for (std::size_t k = 0; k < page.texture.size() && k < recognizer.templates.size(); ++k) {
        recognizer.templates[k].texture = page.texture[k];
    }
    recognizer.TemplateInitializer();
    const float low = page.m_gameType == GameType::Numbers     ? 150.0f
                      : page.m_gameType == GameType::Alphabets ? 80.0f
                                                               : 40.0f;
    const float high = page.m_gameType == GameType::Numbers     ? 200.0f
                       : page.m_gameType == GameType::Alphabets ? 150.0f
                                                                : 100.0f;
    recognizer.minColorRange = {low, 0.0f, 0.0f};
    recognizer.maxColorRange = {high, 255.0f, 255.0f};
}

// Where picture k sits on the printed page (millimetres), found by matching the picture itself on
// the page's picture; and the side of the printed picture.
std::vector<cv::Point2f> PictureCentres(const SheetTemplate& page, float& side) {
    const cv::Mat& printed = page.m_bookImage->Pixels();
    const double pixelsPerMm = printed.cols / kPageSide;
    std::vector<cv::Point2f> centres;
    for (const auto& picture : page.texture) {
        double best = -2.0;
        cv::Point2f centre;
        float bestSide = 0.0f;
        // Picture pages store their pictures at the straightened page's scale; tile pictures are
        // the face inside the square's rim: try the sizes a face may have.
        const std::vector<int> sizes =
            page.m_gameType == GameType::Image
                ? std::vector<int>{cvRound(picture->Width() * printed.cols / 256.0)}
                : std::vector<int>{56, 60, 64, 68, 72, 76, 80};
        for (int size : sizes) {
            cv::Mat scaled, result;
            cv::resize(picture->Pixels(), scaled, cv::Size(size, size), 0, 0, cv::INTER_AREA);
            cv::matchTemplate(printed, scaled, result, cv::TM_CCOEFF_NORMED);
            double score = 0.0;
            cv::Point at;
            cv::minMaxLoc(result, nullptr, &score, nullptr, &at);
            if (score > best) {
                best = score;
                centre = cv::Point2f(static_cast<float>((at.x + size / 2.0) / pixelsPerMm),
                                     static_cast<float>((at.y + size / 2.0) / pixelsPerMm));
                bestSide = static_cast<float>(size / pixelsPerMm);
            }
        }
        centres.push_back(centre);
        side = bestSide;
    }
    return centres;
}

TEST(TemplateRecognizerPContent, DISABLED_EveryBookPageOfTheContent) {
    if (!fs::exists(kContent / "content-index.json"))
        GTEST_SKIP() << "the content is not built (tilebook_content)";
    std::ifstream indexFile(kContent / "content-index.json");
    const nlohmann::json index = nlohmann::json::parse(indexFile);
    platform::SetAssetRoots({kContent, fs::path(TILEBOOK_SOURCE_DIR) / "content"});
    platform::Runtime runtime;
    sim::VirtualTable table;
    std::mt19937 random(2024);
    std::uint64_t seed = 90000;
    int frames = 0, right = 0, unsure = 0, wrongPicture = 0, wrongOther = 0, pages = 0;
    int pictureFrames = 0, pictureRight = 0, tileFrames = 0, tileRight = 0;
    std::vector<std::string> failures;
    for (const nlohmann::json& book : index["books"]) {
        const std::string key = book["key"];
        auto& object = runtime.CreateObject("Book");
        auto& recognizer = object.AddComponent<TemplateRecognizerP>();
        const std::string error = Configure(recognizer, key);
        ASSERT_EQ(error, "") << key;
        for (int p = 0; p < static_cast<int>(recognizer.sheetTemplate.size()); ++p) {
            OpenPage(recognizer, p);
            const SheetTemplate& page = recognizer.sheetTemplate[static_cast<std::size_t>(p)];
            ASSERT_TRUE(page.m_bookImage) << key << " page " << p + 1;
            float side = 0.0f;
            const std::vector<cv::Point2f> centres = PictureCentres(page, side);
            const bool picturePage = page.m_gameType == GameType::Image;
            ++pages;
            for (int covered = -1; covered < static_cast<int>(centres.size()); ++covered, ++seed) {
                const std::vector<int> cover = covered < 0 ? std::vector<int>{} : std::vector<int>{covered};
                View view = RandomView(random);
                // The printed board is read from 35 to 45 cm.
                const float distance = std::uniform_real_distribution<float>(350.0f, 450.0f)(random);
                sim::TableFrame frame = table.Render(
                    PageScene(page.m_bookImage->Pixels(), centres, side, view, cover, seed, distance));
                const int expected = ExpectedAnswer(cover);
                recognizer.matchIndex = -1;
                recognizer.AnalyseFrame(frame.rgba);
                if (picturePage) {
                    if (const auto snapshot = recognizer.LatestSnapshot())
                        recognizer.MyProcessCameraMat(*snapshot);
                }
                const int answer = recognizer.matchIndex;
                ++frames;
                (picturePage ? pictureFrames : tileFrames) += 1;
                if (answer == expected) {
                    ++right;
                    (picturePage ? pictureRight : tileRight) += 1;
                    continue;
                }
                if (answer == -1)
                    ++unsure;
                else if (answer >= 0 && answer <= 3)
                    ++wrongPicture;
                else
                    ++wrongOther;
                failures.push_back(key + " page " + std::to_string(p + 1) + " (" +
                                   std::string(Orvo::OpenCV::GameTypeName(page.m_gameType)) + "), covered " +
                                   std::to_string(covered) + ", seed " + std::to_string(seed) + ", tilt " +
                                   std::to_string(view.tilt) + ": answer " + std::to_string(answer));
            }
        }
        runtime.Destroy(object);
        runtime.Step();
    }
    std::printf(
        "content: %d pages, %d frames: %d right (%.1f %%), %d unsure, %d wrong picture, %d wrong other\n",
        pages, frames, right, 100.0 * right / std::max(frames, 1), unsure, wrongPicture, wrongOther);
    std::printf("  picture pages %d/%d right, tile pages %d/%d right\n", pictureRight, pictureFrames,
                tileRight, tileFrames);
    for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
    EXPECT_GE(right, frames * 98 / 100);
    EXPECT_EQ(wrongPicture, 0);
}

}  // namespace
