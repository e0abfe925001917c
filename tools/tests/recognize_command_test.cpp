/*
 * Feeds drawn camera pictures to the `recognize` command and checks the JSON line it prints for
 * each image. The fixture writes a scratch scene and two tile templates, saves frames as PNG files
 * and passes their paths to RunTool; Lines then parses the captured output. The templates and the
 * tiles on the board come from the same TileFace drawing, so they differ in size and not in
 * design. The tests expect status 0 when the images could be read, 1 when one could not, and 2
 * when the options or the scene are unusable.
 */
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

// A straight-on camera frame (BGR, as image files hold it): a grey table, a white board with a dark
// outline, and what `draw` adds on the board.
template <typename Draw>
cv::Mat Frame(Draw draw, bool board = true) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(80, 85, 90));
    if (board) {
        cv::rectangle(frame, cv::Rect(60, 50, 520, 380), cv::Scalar(240, 242, 244), cv::FILLED);
        cv::rectangle(frame, cv::Rect(60, 50, 520, 380), cv::Scalar(40, 35, 35), 8);
    }
    draw(frame);
    return frame;
}

// A number tile as printed: a red face with a white glyph inside a white margin (BGR).
cv::Mat TileFace(int value, int side) {
    cv::Mat face(side, side, CV_8UC3, cv::Scalar(30, 20, 190));
    const std::string glyph = std::to_string(value);
    int baseline = 0;
    // Glyph size and stroke follow the side, so a 128 pixel template and a 64 pixel tile show
    // nearly the same picture: scale 3.37 and stroke 9 for the one, scale 1.68 and stroke 4 for
    // the other.
    const double scale = side / 38.0;
    const int thickness = std::max(2, side / 13);
    const cv::Size text = cv::getTextSize(glyph, cv::FONT_HERSHEY_DUPLEX, scale, thickness, &baseline);
    // putText takes the bottom left corner of the text, so centring adds the text height to the
    // side where it subtracts the width.
    cv::putText(face, glyph, {(side - text.width) / 2, (side + text.height) / 2}, cv::FONT_HERSHEY_DUPLEX,
                scale, cv::Scalar(255, 255, 255), thickness, cv::LINE_AA);
    return face;
}

// Gives each test its own scene folder, named after the test so that tests run at the same time in
// separate processes do not share files.
class RecognizeCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tilebook-recognize-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(folder / "scenes");
        fs::create_directories(folder / "tiles");
        nlohmann::json templates = nlohmann::json::array();
        for (int value : {3, 7}) {
            cv::imwrite((folder / "tiles" / (std::to_string(value) + ".png")).string(), TileFace(value, 128));
            nlohmann::json tile;
            tile["value"] = value;
            // Texture paths are relative to `folder`, the parent of the directory handed over as
            // --scene-dir.
            tile["texture"] = "tiles/" + std::to_string(value) + ".png";
            templates.push_back(tile);
        }
        nlohmann::json tileFields = nlohmann::json::parse(R"({"minColorRange": [165, 90, 40],
            "maxColorRange": [195, 255, 255], "threshold": 175, "minAreaPerc": 0.002, "maxAreaPerc": 0.06})");
        tileFields["templates"] = templates;
        nlohmann::json scene = nlohmann::json::parse(R"({"objects": [{"name": "Game", "children": [
            {"name": "Recognizer", "components": [
                {"type": "TemplateRecognizer"}, {"type": "DoneButtonRecogniser"},
                {"type": "ShapeRecognizer", "fields": {}}, {"type": "ButtonRecogniser", "fields": {"minAreaPerc": 0.05}}]}]}]})");
        // A reference into `scene`, so the fields set below end up in the file. The indexes follow
        // the component order in the text above: the tile recognizer is 0 and the done recognizer
        // 1.
        auto& components = scene["objects"][0]["children"][0]["components"];
        components[0]["fields"] = tileFields;
        components[1]["fields"] = tileFields;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a command reads it.
        std::ofstream(folder / "scenes" / "Game.json") << scene.dump(2);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Image(const std::string& name, const cv::Mat& frame) {
        const fs::path file = folder / name;
        cv::imwrite(file.string(), frame);
        return file.string();
    }
    int Run(const std::string& recognizer, const std::vector<std::string>& images) {
        std::vector<std::string> args{"recognize",
                                      "--recognizer",
                                      recognizer,
                                      "--scene",
                                      "Game",
                                      "--scene-dir",
                                      (folder / "scenes").string()};
        args.insert(args.end(), images.begin(), images.end());
        // Clearing both streams makes Lines and the message checks see this run alone.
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

    fs::path folder;
    std::ostringstream out, err;
};

void LayTile(cv::Mat& frame, int value, cv::Point topLeft) {
    const int side = 64, margin = 4;
    cv::rectangle(frame, cv::Rect(topLeft, cv::Size(side + 2 * margin, side + 2 * margin)),
                  cv::Scalar(60, 60, 60), 1);
    TileFace(value, side).copyTo(frame(cv::Rect(topLeft.x + margin, topLeft.y + margin, side, side)));
}

TEST_F(RecognizeCommand, TilesFromLeftToRightWithTheirCentresAndTheDoneFlag) {
    const std::string tiles = Image("tiles.png", Frame([](cv::Mat& f) {
                                        // The 7 is drawn first but lies to the right, so finding
                                        // the 3 first in the result shows that the order follows
                                        // position.
                                        LayTile(f, 7, {400, 200});
                                        LayTile(f, 3, {150, 180});
                                    }));
    // Without a board the image still gets its line, with an empty tile list, and the status stays
    // 0.
    const std::string empty = Image("empty.png", Frame([](cv::Mat&) {}, false));
    ASSERT_EQ(Run("tile", {tiles, empty}), 0) << err.str();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["image"], tiles);
    EXPECT_TRUE(lines[0]["board"].get<bool>());
    ASSERT_EQ(lines[0]["tiles"].size(), 2u) << lines[0].dump();
    EXPECT_EQ(lines[0]["tiles"][0]["value"], 3);
    EXPECT_EQ(lines[0]["tiles"][0]["description"], "3");
    EXPECT_NEAR(lines[0]["tiles"][0]["center"][0].get<double>(), 150 + 36, 3.0);
    EXPECT_NEAR(lines[0]["tiles"][0]["center"][1].get<double>(), 180 + 36, 3.0);
    EXPECT_EQ(lines[0]["tiles"][1]["value"], 7);
    EXPECT_FALSE(lines[1]["board"].get<bool>());
    EXPECT_TRUE(lines[1]["tiles"].empty());

    ASSERT_EQ(Run("done", {tiles}), 0) << err.str();
    EXPECT_FALSE(Lines()[0]["done"].get<bool>()) << "no tile of value 1";
}

TEST_F(RecognizeCommand, ShapesAndTheButton) {
    const std::string square =
        Image("square.png", Frame([](cv::Mat& f) {
                  cv::rectangle(f, cv::Rect(260, 180, 110, 110), cv::Scalar(170, 70, 30), cv::FILLED);
              }));
    ASSERT_EQ(Run("shape", {square}), 0) << err.str();
    auto line = Lines()[0];
    EXPECT_TRUE(line["board"].get<bool>());
    ASSERT_EQ(line["shapes"].size(), 1u) << line.dump();
    EXPECT_EQ(line["shapes"][0]["type"], "Square");
    EXPECT_EQ(line["shapes"][0]["corners"].size(), 4u);

    // The colouring board is plain paper: a page with a frame line and the round button beside it.
    cv::Mat colouring(480, 640, CV_8UC3, cv::Scalar(80, 85, 90));
    cv::rectangle(colouring, cv::Rect(60, 50, 520, 380), cv::Scalar(240, 242, 244), cv::FILLED);
    cv::rectangle(colouring, cv::Rect(100, 80, 230, 310), cv::Scalar(30, 30, 30), 4);
    cv::circle(colouring, {460, 240}, 18, cv::Scalar(30, 30, 30), cv::FILLED);
    const std::string button = Image("button.png", colouring);
    ASSERT_EQ(Run("button", {button}), 0) << err.str();
    line = Lines()[0];
    EXPECT_TRUE(line["board"].get<bool>());
    EXPECT_TRUE(line["page"].get<bool>());
    ASSERT_TRUE(line["circle"].is_array()) << line.dump();
    // `circle` holds x, y and radius, hence index 2 for the 18 pixels.
    EXPECT_NEAR(line["circle"][0].get<double>(), 460, 3.0);
    EXPECT_NEAR(line["circle"][2].get<double>(), 18, 3.0);
}

TEST_F(RecognizeCommand, AnUnreadableImageIsReportedAndTheOthersGoOn) {
    const std::string broken = (folder / "broken.png").string();
    std::ofstream(broken) << "not a picture";
    const std::string good = Image("good.png", Frame([](cv::Mat&) {}));
    // One file that exists but does not decode and one that does not exist, both ahead of the good
    // image: a run that stopped at a failure would lack the third line.
    EXPECT_EQ(Run("tile", {broken, (folder / "missing.png").string(), good}), 1);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].contains("error"));
    EXPECT_TRUE(lines[1].contains("error"));
    EXPECT_TRUE(lines[2]["board"].get<bool>());
}

TEST_F(RecognizeCommand, BadOptionsAndScenesFailWithAMessage) {
    // `page` is a known recognizer, but it needs a --page option, which this call lacks.
    EXPECT_EQ(tools::RunTool({"recognize", "--recognizer", "page", "--scene", "Game", "x.png"}, out, err), 2);
    EXPECT_NE(err.str().find("--recognizer"), std::string::npos);
    EXPECT_EQ(tools::RunTool({"recognize", "--recognizer", "tile", "--scene", "../etc", "x.png"}, out, err),
              2);
    EXPECT_EQ(Run("tile", {}), 2);
    std::ofstream(folder / "scenes" / "Bad.json") << "{ not json";
    // x.png is never written, yet the status is 2 and not the 1 of an unreadable image: the bad
    // scene decides the outcome.
    EXPECT_EQ(tools::RunTool({"recognize", "--recognizer", "tile", "--scene", "Bad", "--scene-dir",
                              (folder / "scenes").string(), "x.png"},
                             out, err),
              2);
    EXPECT_NE(err.str().find("bad JSON"), std::string::npos);
}

}  // namespace
