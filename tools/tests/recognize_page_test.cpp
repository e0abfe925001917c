/*
 * Checks the `page` recognizer of the `recognize` command, which reports for an image whether a
 * board and a page were found, the sum of the worths read and the answer index. PageFrame draws a
 * book page with cards over chosen pictures; the fixture writes a scene of two four-picture pages
 * with their textures, and the tests run the command on saved frames. Picture k is worth 2k + 1,
 * so an uncovered page sums to 1 + 3 + 5 + 7 = 16 and gives index 5, while one covered picture
 * lowers the sum by its worth and gives its own index.
 */
#include "book/template_recognizer_p.h"
#include "testing/book/book_pages.h"
#include "tools/subcommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace book_pages;

// A straight-on camera frame (BGR, as image files hold it): a grey table, a white board, and on it
// a book page of `spec` 300 pixels wide with cover cards over the pictures of `covered`.
cv::Mat PageFrame(const PageSpec& spec, const std::vector<int>& covered) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(80, 85, 90));
    cv::rectangle(frame, cv::Rect(40, 20, 560, 440), cv::Scalar(240, 242, 244), cv::FILLED);
    cv::Mat page;
    cv::resize(PagePicture(spec), page, cv::Size(300, 300), 0, 0, cv::INTER_AREA);
    // Picture centres and the card side are in units of kPageSide. The cards are drawn after the
    // page has been shrunk, so both must be scaled to its 300 pixels.
    const double scale = 300.0 / kPageSide;
    for (int k : covered) {
        const cv::Point2f centre = PictureCentres(spec.count)[static_cast<std::size_t>(k)];
        const int side = cvRound(kCoverSide * scale);
        cv::rectangle(
            page,
            cv::Rect(cvRound(centre.x * scale) - side / 2, cvRound(centre.y * scale) - side / 2, side, side),
            kCoverColour, cv::FILLED);
    }
    cv::Mat bgr;
    // The page and the card colour are in RGBA order and the frame is BGR, so the cards have to be
    // drawn before this conversion.
    cv::cvtColor(page, bgr, cv::COLOR_RGBA2BGR);
    // Placed at (170, 90), the page has its centre at (320, 240), which is also the centre of the
    // board and of the frame.
    bgr.copyTo(frame(cv::Rect(170, 90, 300, 300)));
    return frame;
}

class RecognizePageCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tilebook-recognize-page-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(folder / "scenes");
        fs::create_directories(folder / "pictures");
        nlohmann::json pages = nlohmann::json::array();
        // The order here sets the numbers that --page takes: 0 is the picture page and 1 the
        // number page.
        for (const PageSpec& spec : {pictures, numbers}) {
            nlohmann::json textures = nlohmann::json::array();
            const auto sheet = Sheet(spec);
            // A picture's place in this list decides its worth, so the textures are listed in
            // sheet order.
            for (std::size_t k = 0; k < sheet.texture.size(); ++k) {
                const std::string name = "pictures/" + std::string(Orvo::OpenCV::GameTypeName(spec.type)) +
                                         std::to_string(k) + ".png";
                cv::Mat bgra;
                // imwrite expects blue first; writing the RGBA pixels unchanged would swap red and
                // blue in the textures.
                cv::cvtColor(sheet.texture[k]->Pixels(), bgra, cv::COLOR_RGBA2BGRA);
                cv::imwrite((folder / name).string(), bgra);
                textures.push_back(name);
            }
            pages.push_back({{"m_gameType", std::string(Orvo::OpenCV::GameTypeName(spec.type))},
                             {"m_answers", nlohmann::json::array({0})},
                             {"texture", textures},
                             {"m_threshold", kPageThreshold}});
        }
        // The template values 1, 3, 5 and 7 are the worths of the four pictures on a page.
        nlohmann::json fields = {
            {"sheetTemplate", pages},
            {"templates", nlohmann::json::parse(R"([{"value": 1}, {"value": 3}, {"value": 5},
                                     {"value": 7}])")},
            {"minAreaPerc", 0.003},
            {"maxAreaPerc", 0.03}};
        nlohmann::json recognizer = nlohmann::json::object();
        recognizer["type"] = "TemplateRecognizerP";
        recognizer["fields"] = fields;
        nlohmann::json book = nlohmann::json::object();
        book["name"] = "Book";
        book["components"] = nlohmann::json::array({recognizer});
        nlohmann::json scene = nlohmann::json::object();
        scene["objects"] = nlohmann::json::array({book});
        std::ofstream(folder / "scenes" / "L1T1.json") << scene.dump(2);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Image(const std::string& name, const cv::Mat& frame) {
        const fs::path file = folder / name;
        cv::imwrite(file.string(), frame);
        return file.string();
    }
    // Runs the command on scene L1T1, with the options ahead of the image paths. The scene name is
    // fixed, so a test of another scene calls RunTool itself.
    int Run(const std::vector<std::string>& options, const std::vector<std::string>& images) {
        std::vector<std::string> args{"recognize",
                                      "--recognizer",
                                      "page",
                                      "--scene",
                                      "L1T1",
                                      "--scene-dir",
                                      (folder / "scenes").string()};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), images.begin(), images.end());
        out.str("");
        err.str("");
        return tools::RunTool(args, out, err);
    }
    std::vector<nlohmann::json> Lines() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    const PageSpec pictures{GameType::Image, 4, 0, {}, {}};
    const PageSpec numbers{GameType::Numbers, 4, 0, {}, {}};
    fs::path folder;
    std::ostringstream out, err;
};

TEST_F(RecognizePageCommand, PicturePageSumsWhatThePictureCheckFinds) {
    const std::string all = Image("all.png", PageFrame(pictures, {}));
    // The card hides picture 2, worth 5, so the sum is 16 - 5 = 11 and the index 2.
    const std::string second = Image("second.png", PageFrame(pictures, {2}));
    // A bare table is not an error: the status stays 0, the sum is null rather than 0, and the
    // index is -1.
    const std::string table = Image("table.png", cv::Mat(480, 640, CV_8UC3, cv::Scalar(80, 85, 90)));
    ASSERT_EQ(Run({"--page", "0"}, {all, second, table}), 0) << err.str();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    nlohmann::json expected =
        nlohmann::json::parse(R"({"board": true, "page": true, "sum": 16, "matchIndex": 5})");
    // The path depends on the temporary directory, so it is added after parsing. Comparing whole
    // objects also fails on a key too many.
    expected["image"] = all;
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(lines[1]["sum"], 11);
    EXPECT_EQ(lines[1]["matchIndex"], 2);
    EXPECT_FALSE(lines[2]["board"].get<bool>());
    EXPECT_TRUE(lines[2]["sum"].is_null());
    EXPECT_EQ(lines[2]["matchIndex"], -1);
}

TEST_F(RecognizePageCommand, NumberPageSumsTheIdentifiedSquares) {
    // The card hides square 1, worth 3, which leaves 16 - 3 = 13.
    const std::string covered = Image("covered.png", PageFrame(numbers, {1}));
    ASSERT_EQ(Run({"--page", "1"}, {covered}), 0) << err.str();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["sum"], 13) << lines[0].dump();
    EXPECT_EQ(lines[0]["matchIndex"], 1);
}

TEST_F(RecognizePageCommand, BadPagesScenesAndImagesGetClearErrors) {
    const std::string all = Image("all.png", PageFrame(pictures, {}));
    struct Case {
        std::vector<std::string> options;
        const char* message;
    };
    // Pages count from 0, so with two pages in the scene the 2 of the last case is the first
    // number past the end.
    const Case cases[] = {
        {{}, "needs --page N"},
        {{"--page", "x"}, "needs --page N"},
        {{"--page", "-1"}, "needs --page N"},
        {{"--page", "2"}, "has 2 pages"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.options, {all}), 2) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    std::ofstream(folder / "scenes" / "Broken.json") << "{ not json";
    std::vector<std::string> broken{"recognize", "--recognizer", "page",
                                    "--scene",   "Broken",       "--page",
                                    "0",         "--scene-dir",  (folder / "scenes").string(),
                                    all};
    EXPECT_EQ(tools::RunTool(broken, out, err), 2);
    // Run empties `out`, so the lines read below belong to this call alone; the missing file comes
    // first, and the good page after it still gives 5.
    EXPECT_EQ(Run({"--page", "0"}, {(folder / "missing.png").string(), all}), 1);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].contains("error"));
    EXPECT_EQ(lines[1]["matchIndex"], 5);
}

}  // namespace
