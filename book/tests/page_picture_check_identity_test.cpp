// The page check as it runs (the fixed-point blur, spectra reused, marks added to the scores)
// against its plain transcription (cv::GaussianBlur, then matchTemplate called search by search):
// on virtual-table frames over a sweep of poses and lighting, the two must agree in everything the
// check shows or sets: the straightened page, the image after each search and whether the picture
// was found, the sum, the answer and the count text.
//
// The content part needs the content build (the tilebook_content target); without it, it is
// skipped. The full sweep over every picture page of the content is opt-in
// (--gtest_also_run_disabled_tests).

#include "book/book_components.h"
#include "book/page_blur.h"
#include "book/picture_search.h"
#include "book/template_recognizer_p.h"
#include "platform/screen_manager.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace book_pages;
using Orvo::OpenCV::PageSnapshot;
using Orvo::OpenCV::SheetTemplate;
using Orvo::OpenCV::TemplateRecognizerP;

const fs::path kContent = fs::path(TILEBOOK_BINARY_DIR) / "content";

// What one check showed and set.
struct CheckRecord {
    std::optional<int> sum;
    int matchIndex = 0;
    std::string countText;
    cv::Mat square;
    cv::Mat matchView;
    // Each search of the chain that Pairmatch runs: the image it returned and what it found.
    std::vector<std::pair<cv::Mat, int>> searches;
};

class PageCheckIdentity : public ::testing::Test {
  protected:
    PageCheckIdentity() {
        auto& object = runtime.CreateObject("Book");
        countText = &object.AddChild("Count").AddComponent<platform::widgets::Text>();
        matchImg = &object.AddChild("Match").AddComponent<platform::RawImage>();
        recognizer = &object.AddComponent<TemplateRecognizerP>();
        recognizer->m_matchResult = countText;
        recognizer->m_matchImg = matchImg;
    }

    CheckRecord Run(const PageSnapshot& snapshot, bool direct) {
        CheckRecord record;
        recognizer->UseDirectPictureSearch(direct);
        recognizer->matchIndex = -7;  // an answer left unchanged shows as -7
        countText->text.clear();
        matchImg->SetTexture(nullptr);
        recognizer->MyProcessCameraMat(snapshot);
        record.sum = recognizer->LastPageCheckSum();
        record.matchIndex = recognizer->matchIndex;
        record.countText = countText->text;
        if (recognizer->FinalTexture())
            record.square = recognizer->FinalTexture()->Pixels().clone();
        if (matchImg->GetTexture())
            record.matchView = matchImg->GetTexture()->Pixels().clone();
        if (!record.sum || !recognizer->FinalTexture())
            return record;
        // The same chain of searches, one by one, to see each intermediate image.
        const SheetTemplate& page = *recognizer->CurrentPage();
        std::shared_ptr<platform::Texture> image = recognizer->FinalTexture();
        for (std::size_t k = 0; k < page.texture.size(); ++k) {
            auto [marked, found] =
                recognizer->FindMatch(image, *page.texture[k], 2 * static_cast<int>(k) + 1);
            record.searches.emplace_back(marked->Pixels().clone(), found);
            image = marked;
        }
        return record;
    }

    static bool Same(const cv::Mat& a, const cv::Mat& b) {
        if (a.empty() || b.empty())
            return a.empty() && b.empty();
        return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
    }

    // Runs one frame both ways and compares; `name` says which frame it was.
    // Searches decided without matchTemplate, and with it, since the test began.
    std::pair<long, long> Searches() const {
        const auto now = Orvo::OpenCV::PagePictureSearch::AllSearches();
        return {now.first - m_searchesAtStart.first, now.second - m_searchesAtStart.second};
    }

    void Compare(cv::Mat frame, const std::string& name) {
        recognizer->AnalyseFrame(frame);
        const auto snapshot = recognizer->LatestSnapshot();
        ASSERT_TRUE(snapshot) << name;
        const CheckRecord direct = Run(*snapshot, true);
        const CheckRecord fast = Run(*snapshot, false);
        ++frames;
        if (direct.sum)
            ++checked;
        EXPECT_EQ(fast.sum, direct.sum) << name;
        EXPECT_EQ(fast.matchIndex, direct.matchIndex) << name;
        EXPECT_EQ(fast.countText, direct.countText) << name;
        EXPECT_TRUE(Same(fast.square, direct.square)) << "straightened page differs: " << name;
        EXPECT_TRUE(Same(fast.matchView, direct.matchView)) << "match view differs: " << name;
        ASSERT_EQ(fast.searches.size(), direct.searches.size()) << name;
        for (std::size_t k = 0; k < direct.searches.size(); ++k) {
            EXPECT_EQ(fast.searches[k].second, direct.searches[k].second) << "picture " << k << ": " << name;
            EXPECT_TRUE(Same(fast.searches[k].first, direct.searches[k].first))
                << "image after picture " << k << " differs: " << name;
        }
        if (direct.matchIndex == ExpectedIndex)
            ++right;
    }

    std::pair<long, long> m_searchesAtStart = Orvo::OpenCV::PagePictureSearch::AllSearches();
    int ExpectedIndex = 0;
    int frames = 0;
    int checked = 0;
    int right = 0;
    platform::Runtime runtime;
    sim::VirtualTable table;
    TemplateRecognizerP* recognizer = nullptr;
    platform::widgets::Text* countText = nullptr;
    platform::RawImage* matchImg = nullptr;
};

TEST_F(PageCheckIdentity, DrawnPagesOverTheSweep) {
    std::mt19937 random(77);
    std::uint64_t seed = 7000;
    for (int count = 2; count <= 4; ++count) {
        for (const bool turned : {false, true}) {
            // Turned: the pictures printed a quarter turn (or more) from how they are stored.
            PageSpec printed{GameType::Image, count, count - 2, {}, {}};
            if (turned) {
                printed.turns = {1, 3, 2, 1};
                printed.turns.resize(static_cast<std::size_t>(count));
            }
            ConfigureFor(*recognizer, PageSpec{GameType::Image, count, count - 2, {}, {}});
            for (int coveredPicture = -1; coveredPicture < count; ++coveredPicture) {
                const std::vector<int> covered =
                    coveredPicture < 0 ? std::vector<int>{} : std::vector<int>{coveredPicture};
                ExpectedIndex = ExpectedAnswer(covered);
                for (int v = 0; v < 2; ++v, ++seed) {
                    const View view = RandomView(random);
                    Compare(table.Render(Scene(printed, view, covered, seed)).rgba,
                            Describe(printed, view, covered, seed) + (turned ? ", pictures turned" : ""));
                }
            }
        }
    }
    EXPECT_EQ(frames, 2 * 2 * (3 + 4 + 5));
    // Nearly every frame is checked and answered right (the sweep's edge may lose a page outline).
    EXPECT_GE(checked, frames * 9 / 10);
    EXPECT_GE(right, frames * 8 / 10);
    std::printf("drawn pages: %d frames, %d checked, %d right; searches %ld decided, %ld by matchTemplate\n",
                frames, checked, right, Searches().first, Searches().second);
}

// ---- The pages of the built content ----

// Reads the recognizer's configured values from the book's scene file, as the screen loader does
// (widget references left out).
std::string Configure(TemplateRecognizerP& recognizer, const std::string& key) {
    std::ifstream input(kContent / "scenes" / (key + ".json"));
    const nlohmann::json scene = nlohmann::json::parse(input, nullptr, false);
    if (scene.is_discarded())
        return key + ": scene file missing or bad";
    const nlohmann::json objects = scene.value("objects", nlohmann::json::array());
    const nlohmann::json* entry = platform::FindSceneComponent(objects, "TemplateRecognizerP");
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
        // Widgets, the camera and the preview are objects of the screen, not read here.
        if (reader == info->fields.end() || (value.is_string() && name.rfind("m_", 0) == 0) ||
            name == "cameraHelper" || name == "CameraFeedRaw") {
            continue;
        }
        if (!reader->second(recognizer, value, ctx))
            return ctx.error();
    }
    return "";
}

// Where picture k sits on the printed page (millimetres), found by matching the picture scaled to
// the printed page's resolution; and the printed picture's side.
std::vector<cv::Point2f> PrintedCentres(const SheetTemplate& page, float& side) {
    const cv::Mat& printed = page.m_bookImage->Pixels();
    const double pixelsPerMm = printed.cols / kPageSide;
    std::vector<cv::Point2f> centres;
    for (const auto& picture : page.texture) {
        const int size = cvRound(picture->Width() * printed.cols / 256.0);
        cv::Mat scaled, scores;
        cv::resize(picture->Pixels(), scaled, cv::Size(size, size), 0, 0, cv::INTER_AREA);
        cv::matchTemplate(printed, scaled, scores, cv::TM_CCOEFF_NORMED);
        cv::Point at;
        cv::minMaxLoc(scores, nullptr, nullptr, nullptr, &at);
        centres.emplace_back(static_cast<float>((at.x + size / 2.0) / pixelsPerMm),
                             static_cast<float>((at.y + size / 2.0) / pixelsPerMm));
        side = static_cast<float>(size / pixelsPerMm);
    }
    return centres;
}

// Compares the check on picture pages of the content: `pagesPerCount` pages of each picture count
// (every page when 0), one of each count per book, each with every picture covered in turn and
// with none.
class ContentPageCheckIdentity : public PageCheckIdentity {
  protected:
    void Sweep(int pagesPerCount) {
        if (!fs::exists(kContent / "content-index.json"))
            GTEST_SKIP() << "the content is not built (tilebook_content)";
        std::ifstream indexFile(kContent / "content-index.json");
        const nlohmann::json index = nlohmann::json::parse(indexFile);
        platform::SetAssetRoots({kContent, fs::path(TILEBOOK_SOURCE_DIR) / "content"});
        std::mt19937 random(2025);
        std::uint64_t seed = 60000;
        int taken[5] = {0, 0, 0, 0, 0};
        for (const nlohmann::json& book : index["books"]) {
            const std::string key = book["key"];
            recognizer->sheetTemplate.clear();
            ASSERT_EQ(Configure(*recognizer, key), "") << key;
            for (int p = 0; p < static_cast<int>(recognizer->sheetTemplate.size()); ++p) {
                const SheetTemplate& page = recognizer->sheetTemplate[static_cast<std::size_t>(p)];
                const int count = static_cast<int>(page.texture.size());
                if (page.m_gameType != GameType::Image || count < 2 || count > 4 || !page.m_bookImage)
                    continue;
                if (pagesPerCount > 0 && taken[count] >= pagesPerCount)
                    continue;
                // Spread the sample over the books: one page of each count per book.
                if (pagesPerCount > 0 && p > 0 &&
                    std::any_of(recognizer->sheetTemplate.begin(), recognizer->sheetTemplate.begin() + p,
                                [count](const SheetTemplate& earlier) {
                                    return earlier.m_gameType == GameType::Image &&
                                           static_cast<int>(earlier.texture.size()) == count;
                                })) {
                    continue;
                }
                ++taken[count];
                recognizer->sheetTemplateIndex = p;
                float side = 0.0f;
                const std::vector<cv::Point2f> centres = PrintedCentres(page, side);
                for (int coveredPicture = -1; coveredPicture < count; ++coveredPicture, ++seed) {
                    const std::vector<int> covered =
                        coveredPicture < 0 ? std::vector<int>{} : std::vector<int>{coveredPicture};
                    ExpectedIndex = ExpectedAnswer(covered);
                    const View view = RandomView(random);
                    // The printed board is read from 35 to 45 cm.
                    const float distance = std::uniform_real_distribution<float>(350.0f, 450.0f)(random);
                    sim::TableFrame frame = table.Render(
                        PageScene(page.m_bookImage->Pixels(), centres, side, view, covered, seed, distance));
                    Compare(frame.rgba, key + " page " + std::to_string(p + 1) + ", " +
                                            std::to_string(count) + " pictures, covered " +
                                            std::to_string(coveredPicture) + ", seed " +
                                            std::to_string(seed) + ", tilt " + std::to_string(view.tilt));
                }
            }
        }
        std::printf(
            "content: %d frames, %d checked, %d right; pages of 2, 3, 4 pictures: %d, %d, %d; searches %ld "
            "decided, %ld by matchTemplate\n",
            frames, checked, right, taken[2], taken[3], taken[4], Searches().first, Searches().second);
        if (pagesPerCount > 0) {
            EXPECT_EQ(taken[2], pagesPerCount);
            EXPECT_EQ(taken[3], pagesPerCount);
            EXPECT_EQ(taken[4], pagesPerCount);
        }
        EXPECT_GE(checked, frames * 9 / 10);
    }
};

TEST_F(ContentPageCheckIdentity, SampledPicturePagesOverTheSweep) {
    Sweep(4);
}

TEST_F(ContentPageCheckIdentity, DISABLED_EveryPicturePage) {
    Sweep(0);
}

}  // namespace
