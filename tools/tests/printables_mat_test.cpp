#include "tools/content_model.h"
#include "tools/jobs.h"
#include "tools/printables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

// The dark mat must show round the board on every side, or the board's edge is seen against the
// table after all. (Printing in a test process changes how cairo later rasterises tile glyphs, so
// this file sorts after built_content_test.cpp, whose tile pictures are compared byte for byte.)
namespace tools {
namespace {

constexpr double kMillimetresPerPoint = 25.4 / 72.0;
// The unprinted margin that the mat's dark field keeps from the sheet's edge (trimmed off).
constexpr double kPrintMargin = 8.0;

struct PageSize {
    double width, height;  // millimetres
};

std::vector<PageSize> PageSizes(const std::filesystem::path& pdf) {
    const std::string bytes = ReadFileBytes(pdf);
    const std::regex mediaBox(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    std::vector<PageSize> sizes;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), mediaBox); it != std::sregex_iterator();
         ++it) {
        sizes.push_back(
            {std::stod((*it)[1]) * kMillimetresPerPoint, std::stod((*it)[2]) * kMillimetresPerPoint});
    }
    return sizes;
}

TEST(PrintablesMatTest, TheMatIsLargerThanTheBoardOnEverySide) {
    const ContentModel model = LoadContentModel(std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content");
    const auto content = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content";
    const auto out =
        std::filesystem::temp_directory_path() / ("tilebook-mat-test-" + std::to_string(::getpid()));
    for (const Paper* paper : {&PaperA4(), &PaperLetter()}) {
        std::filesystem::remove_all(out);
        WritePrintables(model, content, *paper, out);
        const std::vector<PageSize> pages = PageSizes(out / "board.pdf");
        ASSERT_EQ(pages.size(), 3u) << paper->name << ": the board and the mat's two sheets";
        const PageSize board = pages[0];
        EXPECT_GT(board.width, board.height) << paper->name << ": the board is landscape";
        // The two sheets, trimmed, side by side along their long edges.
        const double matWidth = (pages[1].width - 2 * kPrintMargin) + (pages[2].width - 2 * kPrintMargin);
        const double matHeight = std::min(pages[1].height, pages[2].height) - 2 * kPrintMargin;
        EXPECT_GT(matWidth, board.width + 2 * 20.0) << paper->name;
        EXPECT_GT(matHeight, board.height + 2 * 20.0) << paper->name;
    }
    std::filesystem::remove_all(out);
}

// Every sheet says what it is and is printed at actual size: a title, the viewer's print scaling
// off, a cross-reference table where the file says it is (the scaling entry is written into
// cairo's output), and the index sheet to start from.
TEST(PrintablesMatTest, EveryFileHasItsTitleNoPrintScalingAndASoundLayout) {
    const ContentModel model = LoadContentModel(std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content");
    const auto content = std::filesystem::path(TILEBOOK_BINARY_DIR) / "content";
    const auto out =
        std::filesystem::temp_directory_path() / ("tilebook-sheets-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    const std::vector<std::filesystem::path> written = WritePrintables(model, content, PaperA4(), out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front().filename(), "index.pdf") << "the sheet to read first";
    EXPECT_TRUE(std::filesystem::exists(out / "tiles-colours-and-done.pdf"))
        << "the small sets share a sheet";
    for (const auto& file : written) {
        const std::string bytes = ReadFileBytes(file);
        EXPECT_NE(bytes.find("/Title ("), std::string::npos) << file;
        EXPECT_NE(bytes.find("/ViewerPreferences << /PrintScaling /None >>"), std::string::npos) << file;
        const std::size_t start = bytes.rfind("startxref\n");
        ASSERT_NE(start, std::string::npos) << file;
        const long offset = std::stol(bytes.substr(start + 10));
        EXPECT_EQ(bytes.compare(static_cast<std::size_t>(offset), 4, "xref"), 0)
            << file << ": startxref is off";
    }
    std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace tools
