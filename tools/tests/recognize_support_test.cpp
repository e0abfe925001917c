/*
 * Checks that AnalyseEachImage keeps one picture's failure from touching the others. The test
 * saves four small pictures, passes an analysis that throws on its second and third call, and then
 * compares the number of calls, the returned status and the JSON line written for each path.
 */
#include "tools/recognize_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {
namespace {

namespace fs = std::filesystem;

TEST(AnalyseEachImage, EveryPictureGetsItsLineWhateverItsAnalysisThrows) {
    const fs::path folder = fs::temp_directory_path() / "tilebook-analyse-each-image";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const char* name : {"fine.png", "huge.png", "odd.png", "later.png"}) {
        paths.push_back((folder / name).string());
        ASSERT_TRUE(cv::imwrite(paths.back(), cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(90))));
    }
    std::ostringstream out;
    int analysed = 0;
    const int status = AnalyseEachImage(paths, out, [&](cv::Mat&, nlohmann::json& line) {
        // Counted before the throws, so the total tells attempts and not successes.
        ++analysed;
        // Running out of memory is reported in a fixed sentence, the other exception by its own
        // text.
        if (analysed == 2)
            throw std::bad_alloc();
        if (analysed == 3)
            throw std::runtime_error("something else went wrong");
        line["ok"] = true;
    });
    fs::remove_all(folder);

    EXPECT_EQ(status, 1) << "a failed picture makes the run fail";
    EXPECT_EQ(analysed, 4) << "the pictures after a failure are still analysed";
    std::istringstream lines(out.str());
    std::vector<nlohmann::json> parsed;
    for (std::string text; std::getline(lines, text);) parsed.push_back(nlohmann::json::parse(text));
    ASSERT_EQ(parsed.size(), 4u);
    // The fallback to false makes a missing `ok` fail this check instead of throwing.
    EXPECT_TRUE(parsed[0].value("ok", false));
    EXPECT_EQ(parsed[1]["error"], "not enough memory to analyse the image");
    EXPECT_EQ(parsed[2]["error"], "something else went wrong");
    EXPECT_TRUE(parsed[3].value("ok", false));
    for (std::size_t i = 0; i < parsed.size(); ++i) EXPECT_EQ(parsed[i]["image"], paths[i]);
}

}  // namespace
}  // namespace tools
