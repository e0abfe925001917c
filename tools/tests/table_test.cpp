/*
 * Checks how content tables are read from JSON: rows taken from a named list, typed fields with
 * ranges and fallbacks, and the exact wording of errors. Each test writes its own files into a
 * temporary folder that the fixture makes before the test and removes after it. Faults arrive as
 * ContentError, which ErrorOf turns into text to compare.
 */
#include "tools/table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tools {
namespace {

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time out of
        // each other's folders.
        m_dir = std::filesystem::temp_directory_path() /
                ("tilebook-table-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    // Runs after a failed ASSERT as well, since that only leaves the test body.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        const auto path = m_dir / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is handed to a loader.
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path m_dir;
};

// Gives the message of a ContentError, or an empty string when the action finishes without one.
// Another type of exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ContentError& error) {
        return error.what();
    }
    return "";
}

TEST_F(TableTest, ReadsRowsAndTypedFields) {
    const auto path =
        Write("t.json", R"({"about": "x", "rows": [{"name": "a", "n": 3, "on": true, "list": ["p", "q"]}]})");
    const auto rows = LoadTable(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].String("name"), "a");
    EXPECT_EQ(rows[0].Int("n", 0, 5), 3);
    EXPECT_TRUE(rows[0].Bool("on"));
    EXPECT_EQ(rows[0].StringList("list"), (std::vector<std::string>{"p", "q"}));
    // A fallback turns a missing column into a value; without one it is an error, as the next test
    // shows.
    EXPECT_EQ(rows[0].String("missing", "fallback"), "fallback");
    EXPECT_EQ(rows[0].row(), 1);
}

TEST_F(TableTest, FaultsNameTheFileRowAndField) {
    const auto path = Write(
        "faults.json", R"({"rows": [{"name": "a"}, {"name": 7, "n": 9, "tiles": [{"glyph": "A"}, {}]}]})");
    const auto rows = LoadTable(path);
    const std::string file = path.string();
    struct Case {
        std::string what;
        std::function<void()> action;
        std::string expected;
    };
    // Rows are counted from 1 in messages, so rows[1] is reported as row 2, while positions inside
    // a field count from 0, so the second tile is tiles[1].
    const std::vector<Case> cases{
        {"missing column", [&] { (void)rows[0].Int("n", 0, 5); },
         file + ": row 1: field 'n': missing column"},
        {"wrong type", [&] { (void)rows[1].String("name"); },
         file + ": row 2: field 'name': expected a string"},
        {"out of range", [&] { (void)rows[1].Int("n", 0, 5); },
         file + ": row 2: field 'n': value 9 is outside 0..5"},
        {"nested row", [&] { (void)rows[1].Rows("tiles")[1].String("glyph"); },
         file + ": row 2: field 'tiles[1].glyph': missing column"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.action), c.expected) << c.what;
}

TEST_F(TableTest, AFileNestedTooDeepFailsWithItsDepthAndNoRowIsCopied) {
    // The file's outer object, its "rows" list and the row object add three levels to these
    // arrays, which gives the 200003 in the message.
    constexpr int kArrays = 200000;
    const auto deep = Write("deep.json", R"({"rows": [{"set": "x", "words": )" + std::string(kArrays, '[') +
                                             std::string(kArrays, ']') + "}]}");
    EXPECT_EQ(ErrorOf([&] { LoadTable(deep); }),
              deep.string() + ": nested 200003 levels deep; at most 256 are read");
    EXPECT_EQ(ErrorOf([&] { LoadJsonFile(deep); }),
              deep.string() + ": nested 200003 levels deep; at most 256 are read");
    // As deep as is read: the rows and their nested records are the file's own.
    std::string nested = R"({"rows": [)";
    // Each pass opens an object and a list. With the outer object, the "rows" list and the leaf
    // that makes 2 + 2 * 126 + 1 = 255 levels; one more pass would make 257, over the limit of
    // 256.
    for (int level = 0; level < 126; ++level) nested += R"({"name": "n", "inner": [)";
    nested += R"({"name": "leaf"})";
    for (int level = 0; level < 126; ++level) nested += "]}";
    const auto allowed = Write("allowed.json", nested + "]}");
    auto rows = LoadTable(allowed);
    ASSERT_EQ(rows.size(), 1u);
    for (int level = 0; level < 126; ++level) {
        auto inner = rows[0].Rows("inner");
        // Checked before inner replaces rows, so that rows[0] exists on the next pass and after
        // the last one, when rows holds the leaf.
        ASSERT_EQ(inner.size(), 1u);
        rows = std::move(inner);
    }
    EXPECT_EQ(rows[0].String("name"), "leaf");
}

TEST_F(TableTest, BadFilesFailWithTheFileName) {
    const auto bad = Write("bad.json", "{ not json");
    const auto noRows = Write("norows.json", R"({"items": []})");
    // Only the start of the message is matched, because the rest is the JSON parser's own wording.
    EXPECT_NE(ErrorOf([&] { LoadTable(bad); }).find(bad.string() + ": bad JSON"), std::string::npos);
    // Valid syntax, but a number no double holds: the parser reports it as out of range.
    const auto huge = Write("huge.json", R"({"rows": [1e400]})");
    EXPECT_NE(ErrorOf([&] { LoadTable(huge); }).find(huge.string() + ": bad JSON"), std::string::npos);
    EXPECT_EQ(ErrorOf([&] { LoadTable(noRows); }),
              noRows.string() + ": field 'rows': expected an object with a list \"rows\"");
    EXPECT_EQ(ErrorOf([&] { LoadTable(m_dir / "absent.json"); }),
              (m_dir / "absent.json").string() + ": cannot open the file");
    // The same file loads once the list is named "items", and an empty list gives no rows rather
    // than an error.
    EXPECT_EQ(LoadTable(noRows, "items").size(), 0u);
}

}  // namespace
}  // namespace tools
