/*
 * Loads the content tables and plans books from them, without reading anything the build wrote.
 * The first tests hold the real tables, shared through Model(), to the rules of a book: theme
 * order, page counts, answers that point at a picture. The BrokenContentTest tests copy the tables
 * to a temporary directory, spoil one of them with Edit and compare the message from LoadError
 * word for word, so a change in wording or in a table's row order can show up here too.
 */
#include "tools/content_model.h"
#include "tools/book_plan.h"
#include "tools/table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace tools {
namespace {

const std::filesystem::path kSource = std::filesystem::path(TILEBOOK_SOURCE_DIR) / "content";

const ContentModel& Model() {
    static const ContentModel model = LoadContentModel(kSource);
    return model;
}

TEST(ContentModelTest, BothLevelsHaveTheirTenThemesWithTheActivityCounts) {
    const std::vector<int> expected{16, 16, 16, 16, 19, 19, 19, 19, 16, 16,
                                    16, 16, 19, 19, 19, 16, 16, 16, 16, 12};
    ASSERT_EQ(Model().themes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& theme = Model().themes[i];
        EXPECT_EQ(theme.activityCount, expected[i]) << theme.key;
        // Ten themes per level, in table order: index 12 gives 12 / 10 + 1 = 2 and 12 % 10 + 1 =
        // 3, so L2T3 with 19 activities; index 19 gives L2T10 with 12.
        EXPECT_EQ(theme.key, "L" + std::to_string(i / 10 + 1) + "T" + std::to_string(i % 10 + 1));
    }
}

TEST(ContentModelTest, EveryBookHasOnePagePerActivityWithValidAnswers) {
    for (const auto& theme : Model().themes) {
        const auto pages = PlanBook(Model(), theme);
        ASSERT_EQ(static_cast<int>(pages.size()), theme.activityCount) << theme.key;
        for (const auto& page : pages) {
            const std::string where = theme.key + " page " + std::to_string(page.index + 1);
            EXPECT_GE(page.pictures.size(), 2u) << where;
            EXPECT_LE(page.pictures.size(), 4u) << where;
            EXPECT_GE(page.questions.size(), 1u) << where;
            // The pattern repeats along the book: with four letters in it, page index 5 takes
            // letter 1, the second.
            EXPECT_EQ(page.type, theme.pattern[page.index % theme.pattern.size()]) << where;
            std::set<int> answers;
            for (const auto& question : page.questions) {
                EXPECT_GE(question.answer, 0) << where;
                EXPECT_LT(question.answer, static_cast<int>(page.pictures.size())) << where;
                answers.insert(question.answer);
                const auto& picture = page.pictures[question.answer];
                if (page.type == 'N') {
                    EXPECT_EQ(picture.tile.glyph, std::to_string(question.count)) << where;
                }
                if (page.type == 'A' || page.type == 'S') {
                    // The right square carries the first letter of the word asked about.
                    const char first = Model().lexicon.at(question.pictureIcon).word[0];
                    EXPECT_EQ(std::toupper(static_cast<unsigned char>(picture.tile.glyph[0])),
                              std::toupper(static_cast<unsigned char>(first)))
                        << where;
                    // S pages need a small letter here and A pages one that is not small. islower
                    // returns some non-zero int for yes, hence the cast before comparing with a
                    // bool.
                    EXPECT_EQ(
                        page.type == 'S',
                        static_cast<bool>(std::islower(static_cast<unsigned char>(picture.tile.glyph[0]))))
                        << where;
                }
                if (page.type == 'I') {
                    EXPECT_EQ(picture.icon, question.pictureIcon) << where;
                }
            }
            // The set drops repeats: answers 0, 2, 2 leave two entries for three questions and
            // fail.
            EXPECT_EQ(answers.size(), page.questions.size())
                << where << ": questions ask for distinct pictures";
        }
    }
}

TEST(ContentModelTest, BooksArePlannedTheSameEveryTime) {
    const auto& theme = Model().themes[4];
    // Two calls on the same input must agree, so a choice made at random in the planner has to
    // come from a fixed seed.
    const auto a = PlanBook(Model(), theme), b = PlanBook(Model(), theme);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].pictures.size(), b[i].pictures.size());
        for (std::size_t k = 0; k < a[i].pictures.size(); ++k) {
            EXPECT_EQ(a[i].pictures[k].icon, b[i].pictures[k].icon);
            EXPECT_EQ(a[i].pictures[k].tile.glyph, b[i].pictures[k].tile.glyph);
        }
    }
}

TEST(ContentModelTest, ThemesWithColouringHaveDrawings) {
    int withColouring = 0;
    for (const auto& theme : Model().themes) {
        if (!theme.hasColouring)
            continue;
        ++withColouring;
        EXPECT_FALSE(theme.colouring.empty()) << theme.key;
    }
    // Without this count the test would pass with no theme checked at all if the loader stopped
    // setting hasColouring.
    EXPECT_GT(withColouring, 0);
}

// A copy of the content tables with one table edited, to check the build's error messages.
class BrokenContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("tilebook-content-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The copy below throws if a file is already there, so the directory is removed first;
        // this also lets a test call SetUp again for a fresh copy.
        std::filesystem::remove_all(m_dir);
        std::filesystem::copy(kSource, m_dir, std::filesystem::copy_options::recursive);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Replaces the first match only, and from must match the table byte for byte, spaces included;
    // if it is absent, the test fails.
    void Edit(const std::string& table, const std::string& from, const std::string& to) {
        std::ifstream in(m_dir / table);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(m_dir / table, std::ios::trunc) << text;
    }
    std::string LoadError() {
        try {
            LoadContentModel(m_dir);
        } catch (const ContentError& error) {
            return error.what();
        }
        return "";
    }
    std::filesystem::path m_dir;
};

TEST_F(BrokenContentTest, AMissingColumnNamesTableRowAndField) {
    Edit("colours.json", R"("name": "book-small", "rgb": [150, 240, 150],)", R"("name": "book-small",)");
    EXPECT_EQ(LoadError(), (m_dir / "colours.json").string() + ": row 4: field 'rgb': missing column");
}

TEST_F(BrokenContentTest, ABadValueNamesTableRowAndField) {
    Edit("books.json", R"("pictures": ["red-apple", "banana", "grapes")",
         R"("pictures": ["red-apple", "no-such-icon", "grapes")");
    // Rows count from 1 and list positions from 0, so banana, second in its list, is pictures[1].
    EXPECT_EQ(LoadError(), (m_dir / "books.json").string() +
                               ": row 2: field 'pictures[1]': icon 'no-such-icon' is not in pictures.json");
}

TEST_F(BrokenContentTest, AnUnknownGlyphMarkOrLayoutIsRefused) {
    struct Case {
        std::string from, to, error;
    };
    const std::vector<Case> cases{
        {R"("glyph": "9", "mark": "bar")", R"("glyph": "9", "mark": "dot")",
         ": row 1: field 'tiles[9].mark': expected \"bar\" or nothing"},
        {R"("glyph": "O", "mark": "bar", "dot": "top-right")", R"("glyph": "O", "mark": "bar", "dot": "top")",
         ": row 2: field 'tiles[14].dot': expected top-left, top-right, bottom-left, bottom-right or "
         "nothing"},
        {R"("font": "Andika", "glyphs": "one size")", R"("font": "Andika", "glyphs": "one")",
         ": row 2: field 'glyphs': expected \"fitted\", \"one size\" or \"one size over bars\""}};
    for (const auto& c : cases) {
        // Starts each case from an unspoiled copy; otherwise the edit of the case before would
        // still be in the table and could raise its error first.
        SetUp();
        Edit("tile_sets.json", c.from, c.to);
        EXPECT_EQ(LoadError(), (m_dir / "tile_sets.json").string() + c.error) << c.to;
    }
}

TEST_F(BrokenContentTest, AThemeWithoutBookPlanIsRefused) {
    Edit("books.json", R"("key": "L2T10")", R"("key": "L2T11")");
    // books.json was edited, but the error names themes.json, because it is the theme's row that
    // finds no plan; L2T10 is the twentieth theme.
    EXPECT_EQ(LoadError(), (m_dir / "themes.json").string() +
                               ": row 20: field 'theme': books.json has no book plan for L2T10");
}

}  // namespace
}  // namespace tools
