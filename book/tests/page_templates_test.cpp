// Opening a book page on the page and tile recognizer: the page's pictures become the first
// templates, the others are emptied, and the colour band follows the page type.

#include "book/page_templates.h"

#include "book/template_recognizer_p.h"
#include "platform/runtime.h"
#include "recognition/picture_matrix.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace book_pages;
using Orvo::OpenCV::ColourBandFor;
using Orvo::OpenCV::OpenBookPage;
using Orvo::OpenCV::SheetTemplate;
using Orvo::OpenCV::TemplateRecognizerP;

// A number page whose pictures are the answer-square symbols `symbols` (indices into Symbol()).
SheetTemplate NumberPage(const std::vector<int>& symbols) {
    SheetTemplate page;
    page.m_gameType = GameType::Numbers;
    for (int symbol : symbols) {
        page.texture.push_back(Orvo::OpenCV::MakePicture(
            SymbolFace(Symbol(symbol), ColourOf(GameType::Numbers).rgb, 128, true)));
    }
    return page;
}

class PageTemplatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recognizer = &runtime.CreateObject("Recognizer").AddComponent<TemplateRecognizerP>();
        recognizer->minAreaPerc = 0.003f;
        recognizer->maxAreaPerc = 0.03f;
        for (int k = 0; k < 4; ++k) recognizer->templates.emplace_back(2 * k + 1, "");
        SheetTemplate picturePage;
        picturePage.m_gameType = GameType::Image;
        picturePage.texture.push_back(Orvo::OpenCV::MakePicture(PictureIcon(0, 57)));
        picturePage.texture.push_back(Orvo::OpenCV::MakePicture(PictureIcon(1, 57)));
        // Page 0 prints symbols 0-3; page 1 reuses symbol 0 as its first picture; page 2 is a
        // picture page.
        recognizer->sheetTemplate = {NumberPage({0, 1, 2, 3}), NumberPage({0, 6, 7}), picturePage};
    }

    // The answer to one frame of a printed four-picture number page (symbols 0-3, nothing covered)
    // seen straight down.
    int AnswerToFirstPagePrinted() {
        const PageSpec printed{GameType::Numbers, 4, 0, {}, {}};
        sim::TableFrame frame = table.Render(Scene(printed, View{}, {}, 77));
        recognizer->matchIndex = -1;
        recognizer->AnalyseFrame(frame.rgba);
        return recognizer->matchIndex;
    }

    platform::Runtime runtime;
    sim::VirtualTable table;
    TemplateRecognizerP* recognizer = nullptr;
};

TEST(PageColourBand, EachTilePageTypeHasItsBandAndPicturePagesNone) {
    struct Case {
        GameType type;
        float low, high;
    };
    for (const Case& c : {Case{GameType::Numbers, 150, 200}, Case{GameType::Alphabets, 80, 150},
                          Case{GameType::SmallAlphabets, 40, 100}}) {
        const auto band = ColourBandFor(c.type);
        ASSERT_TRUE(band) << Orvo::OpenCV::GameTypeName(c.type);
        EXPECT_EQ(band->minColorRange.x, c.low);
        EXPECT_EQ(band->maxColorRange.x, c.high);
        EXPECT_EQ(band->minColorRange.y, 0.0f);
        EXPECT_EQ(band->minColorRange.z, 0.0f);
        EXPECT_EQ(band->maxColorRange.y, 255.0f);
        EXPECT_EQ(band->maxColorRange.z, 255.0f);
    }
    EXPECT_FALSE(ColourBandFor(GameType::Image));
    EXPECT_FALSE(ColourBandFor(static_cast<GameType>(9)));
}

TEST_F(PageTemplatesTest, ThePagesPicturesBecomeTheFirstTemplatesAndTheOthersAreEmptied) {
    ASSERT_TRUE(OpenBookPage(*recognizer, 0).ok());
    ASSERT_TRUE(OpenBookPage(*recognizer, 1).ok());
    EXPECT_EQ(recognizer->sheetTemplateIndex, 1);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(recognizer->templates[k].texture, recognizer->sheetTemplate[1].texture[k]) << k;
        EXPECT_EQ(recognizer->templates[k].mat.size(), cv::Size(32, 32)) << k;
    }
    EXPECT_FALSE(recognizer->templates[3].texture);
    EXPECT_TRUE(recognizer->templates[3].mat.empty());
    EXPECT_EQ(recognizer->minColorRange.x, 150.0f);
    EXPECT_EQ(recognizer->maxColorRange.x, 200.0f);
}

TEST_F(PageTemplatesTest, APicturePageOnlyMovesTheIndex) {
    ASSERT_TRUE(OpenBookPage(*recognizer, 0).ok());
    ASSERT_TRUE(OpenBookPage(*recognizer, 2).ok());
    EXPECT_EQ(recognizer->sheetTemplateIndex, 2);
    EXPECT_EQ(recognizer->templates[3].texture, recognizer->sheetTemplate[0].texture[3]);
}

// Preparing a page for the screen: a tile page stops the page check and drops the last answer; a
// picture page starts the check; a page that cannot be opened leaves the check as it was.
TEST_F(PageTemplatesTest, PreparingAPageStartsWhatItsKindIsAnsweredBy) {
    ASSERT_TRUE(Orvo::OpenCV::PrepareBookPage(*recognizer, 2).ok());
    EXPECT_EQ(recognizer->sheetTemplateIndex, 2);
    EXPECT_TRUE(recognizer->IsScheduled("StartCam")) << "a picture page is answered by the page check";
    recognizer->matchIndex = 5;
    ASSERT_TRUE(Orvo::OpenCV::PrepareBookPage(*recognizer, 1).ok());
    EXPECT_EQ(recognizer->sheetTemplateIndex, 1);
    EXPECT_FALSE(recognizer->IsScheduled("StartCam")) << "a tile page is answered by the worker alone";
    EXPECT_EQ(recognizer->matchIndex, -1) << "the picture page's answer is not this page's";
    EXPECT_EQ(recognizer->templates[0].texture, recognizer->sheetTemplate[1].texture[0]);
    ASSERT_TRUE(Orvo::OpenCV::PrepareBookPage(*recognizer, 2).ok());
    recognizer->matchIndex = 5;
    EXPECT_FALSE(Orvo::OpenCV::PrepareBookPage(*recognizer, 7).ok());
    EXPECT_TRUE(recognizer->IsScheduled("StartCam"));
    EXPECT_EQ(recognizer->matchIndex, 5);
    EXPECT_EQ(recognizer->sheetTemplateIndex, 2);
}

TEST_F(PageTemplatesTest, BadPagesAndTemplatesFailAndChangeNothing) {
    ASSERT_TRUE(OpenBookPage(*recognizer, 0).ok());
    const auto kept = recognizer->templates[3].texture;
    struct Case {
        const char* what;
        std::function<void(TemplateRecognizerP&)> setUp;
        int page;
    };
    const Case cases[] = {
        {"index below the pages", [](TemplateRecognizerP&) {}, -1},
        {"index beyond the pages", [](TemplateRecognizerP&) {}, 3},
        {"more pictures than templates", [](TemplateRecognizerP& r) { r.templates.resize(2); }, 1},
        {"a template without its worth", [](TemplateRecognizerP& r) { r.templates[1].value = 2; }, 1},
    };
    for (const Case& c : cases) {
        TemplateRecognizerP& r = *recognizer;
        const std::vector<Orvo::OpenCV::Template> before = r.templates;
        c.setUp(r);
        const platform::Status status = OpenBookPage(r, c.page);
        EXPECT_FALSE(status.ok()) << c.what;
        EXPECT_FALSE(status.message().empty()) << c.what;
        EXPECT_EQ(r.sheetTemplateIndex, 0) << c.what;
        if (r.templates.size() == 4) {
            EXPECT_EQ(r.templates[3].texture, kept) << c.what;
        }
        r.templates = before;
    }
}

// The previous page still lies open under the camera after the screen has moved on to a page of
// three pictures whose first picture is the previous page's first. Left as they were, the
// templates beyond the new page's pictures still hold the previous page's pictures: its squares
// 0 and 3 are read as worths 1 and 7, which sum to 8, answer 0 - a covered picture the child did
// not cover. With the unused templates emptied only worth 1 is read, and the answer is -1.
TEST_F(PageTemplatesTest, TemplatesLeftFromTheLastPageGiveAWrongPictureAndEmptiedOnesDoNot) {
    ASSERT_TRUE(OpenBookPage(*recognizer, 0).ok());
    EXPECT_EQ(AnswerToFirstPagePrinted(), 5);

    // The page's pictures into the first templates only, the rest kept.
    recognizer->sheetTemplateIndex = 1;
    for (std::size_t k = 0; k < recognizer->sheetTemplate[1].texture.size(); ++k)
        recognizer->templates[k].texture = recognizer->sheetTemplate[1].texture[k];
    recognizer->TemplateInitializer();
    EXPECT_EQ(AnswerToFirstPagePrinted(), 0);
    EXPECT_EQ(recognizer->currSum, 8);

    ASSERT_TRUE(OpenBookPage(*recognizer, 0).ok());
    ASSERT_TRUE(OpenBookPage(*recognizer, 1).ok());
    EXPECT_EQ(AnswerToFirstPagePrinted(), -1);
    EXPECT_EQ(recognizer->currSum, 1);
}

}  // namespace
