#include "app/level_manager.h"
#include "book/coloring_game_manager.h"
#include "book/image_processor.h"
#include "platform/animation/animator.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/screen_manager.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/raw_image.h"
#include "recognition/button_recogniser.h"
#include "sim/virtual_table_pointer.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tilebook::testing::ScreenHarness;

const fs::path kContent = fs::path(TILEBOOK_BINARY_DIR) / "content";
const std::string kLower = "Canvas/Background/LowerHalf";
const std::string kPicture = "Canvas/Background/Picture Screen";
const std::string kTransition = "Canvas/Background/Page Transition";
const std::string kEnd = "Canvas/Background/GO TO Level Selection";

void SaveShot(ScreenHarness& screen, const std::string& what) {
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(screen.SaveScreenshot(folder / ("ColouringBook-" + what + ".png")));
}

// The colouring screen of the first theme that has a colouring book, with the level bookkeeping
// at that theme, as the menu leaves it.
class ColouringScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream index(kContent / "content-index.json");
        const nlohmann::json built = nlohmann::json::parse(index, nullptr, false);
        ASSERT_TRUE(built.contains("colouringBooks") && !built["colouringBooks"].empty())
            << "the content build writes the colouring books";
        m_key = built["colouringBooks"][0].get<std::string>();
        ASSERT_TRUE(screen.Load(m_key + "C"));
        ASSERT_NE(LevelManager::GetInstance(), nullptr);
        m_level = m_key[1] - '1';
        m_theme = std::stoi(m_key.substr(3)) - 1;
        LevelManager::GetInstance()->ChangeLastActivityPlayed(m_level, m_theme, 0);
        ASSERT_TRUE(screen.Load(m_key + "C"));
    }

    ColoringGameManager* Manager() { return screen.Get<ColoringGameManager>("Manager"); }
    sim::VirtualTablePointer* Pointer() { return screen.Get<sim::VirtualTablePointer>(kLower + "/Preview"); }
    bool Shown(const std::string& path) {
        platform::Object* object = screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    int Captures() { return m_captures; }
    bool Interactable(const std::string& button) {
        auto* found = screen.Get<platform::widgets::Button>(kLower + "/" + button);
        return found && found->interactable;
    }
    // Lays the sheet of the current page on the virtual table as a child does (a tap on the
    // preview) and waits for the captured colouring to show.
    ::testing::AssertionResult LayTheSheetAndWaitForTheCapture() {
        auto table = screen.StepUntil([&] { return screen.Table() != nullptr; }, 240, "the camera opened");
        if (!table)
            return table;
        screen.Step(130);  // the page is prepared 2 s after a turn
        if (!screen.Press(kLower + "/Preview"))
            return ::testing::AssertionFailure() << "the preview cannot be pressed";
        if (!Pointer()->SheetLaid())
            return ::testing::AssertionFailure() << "the tap did not lay the sheet";
        return screen.StepUntil([&] { return Shown(kPicture); }, 300, "the captured colouring shown");
    }

    ScreenHarness screen;
    std::string m_key;
    int m_level = 0;
    int m_theme = 0;
    int m_captures = 0;
};

// A child colours each page, lays the sheet down, sees the colouring cut out and moving with that
// page's own trigger, and turns the page; after the last page the dialogue says "COLORING" and
// leads back to the menu.
TEST_F(ColouringScreen, EachPageIsCapturedOnceShownMovingAndTurned) {
    ColoringGameManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    const int pages = manager->PageCount();
    ASSERT_GE(pages, 2);
    EXPECT_FALSE(Interactable("Previous Page BTN")) << "page 0 has no page before it";
    EXPECT_TRUE(Interactable("Next Page BTN"));
    auto* processor = screen.Get<Vantor::ImageProcessor>("Manager");
    auto* cutout = screen.Get<platform::animation::Animator>(kPicture + "/Card/Upright/Cutout");
    ASSERT_TRUE(processor && cutout);
    std::vector<std::string> clips;
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        EXPECT_EQ(manager->BookPage(), page);
        const auto before = processor->LastCutout();
        ASSERT_TRUE(LayTheSheetAndWaitForTheCapture());
        EXPECT_EQ(screen.Text(kLower + "/Page Number/Text"), std::to_string(page + 1))
            << "the book has turned";
        ASSERT_NE(processor->LastCutout(), nullptr);
        EXPECT_NE(processor->LastCutout(), before) << "a new capture for the new page";
        // The cut-out moves with the page's own trigger; two frames of it differ.
        EXPECT_EQ(cutout->CurrentClip(), manager->m_animTrigger[page]);
        clips.push_back(cutout->CurrentClip());
        screen.Step(10);
        if (page == 0)
            SaveShot(screen, "cutout-a");
        const auto transformBefore = cutout->object().transform();
        screen.Step(17);
        if (page == 0)
            SaveShot(screen, "cutout-b");
        const auto transformAfter = cutout->object().transform();
        EXPECT_TRUE(transformBefore.position != transformAfter.position ||
                    transformBefore.rotation != transformAfter.rotation ||
                    transformBefore.scale != transformAfter.scale)
            << "the cut-out moves";
        // Leaving the sheet on the board does not capture it again.
        const auto shown = processor->LastCutout();
        screen.Step(60);
        EXPECT_EQ(processor->LastCutout(), shown) << "one capture per laying of the sheet";

        ASSERT_TRUE(screen.Press(kPicture + "/Card/Next"));
        EXPECT_FALSE(Shown(kPicture));
        if (page < pages - 1) {
            ASSERT_TRUE(Shown(kTransition));
            EXPECT_EQ(screen.Text(kTransition + "/Dialogue Box/Activity 1"), std::to_string(page + 1));
            EXPECT_EQ(screen.Text(kTransition + "/Dialogue Box/Activity 2"), std::to_string(page + 2));
            if (page == 0)
                SaveShot(screen, "transition");
            ASSERT_TRUE(screen.Press(kTransition + "/Button"));
            EXPECT_FALSE(Shown(kTransition));
            EXPECT_EQ(Interactable("Next Page BTN"), page + 1 < pages - 1);
            EXPECT_TRUE(Interactable("Previous Page BTN"));
        }
    }
    ASSERT_TRUE(Shown(kEnd));
    EXPECT_EQ(screen.Text(kEnd + "/Dialogue Box/Level Text"), "LEVEL " + std::to_string(m_level + 1));
    EXPECT_EQ(screen.Text(kEnd + "/Dialogue Box/Theme text"), "THEME " + std::to_string(m_theme + 1));
    EXPECT_EQ(screen.Text(kEnd + "/Dialogue Box/Activity"), "COLORING");
    SaveShot(screen, "end");
    if (clips.size() >= 2) {
        EXPECT_NE(clips[0], clips[1]) << "each page has its own motion";
    }

    ASSERT_TRUE(screen.Press(kEnd + "/Go To Level selection Button"));
    EXPECT_EQ(screen.Preferences()->GetInt("BackClicked"), 1);
    ASSERT_TRUE(screen.StepUntil([&] { return screen.ScreenName() == "MainMenuPortrait2.0"; }, 300,
                                 "the portrait menu loads"));
}

// The page buttons turn the book back and forth under their enabling rules; the picture of the
// new page and its mask are in place 2 s after the turn, before the camera plays again.
TEST_F(ColouringScreen, PageButtonsTurnTheBookAndPrepareThePageTwoSecondsLater) {
    ColoringGameManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    auto* processor = screen.Get<Vantor::ImageProcessor>("Manager");
    ASSERT_NE(processor, nullptr);
    const auto firstMask = processor->imageMaskTexture;
    ASSERT_NE(firstMask, nullptr) << "page 0's mask is handed over at the start";
    ASSERT_TRUE(screen.Press(kLower + "/Next Page BTN"));
    EXPECT_EQ(manager->BookPage(), 1);
    screen.Step(60);
    EXPECT_EQ(processor->imageMaskTexture, firstMask) << "not yet: the book is still turning";
    screen.Step(65);
    EXPECT_NE(processor->imageMaskTexture, firstMask);
    EXPECT_EQ(screen.Get<platform::widgets::Image>("Canvas/Background/UpperHalf/Question/Picture")->picture,
              manager->m_screenImages[1]);
    ASSERT_TRUE(screen.Press(kLower + "/Previous Page BTN"));
    EXPECT_EQ(manager->BookPage(), 0);
    EXPECT_FALSE(Interactable("Previous Page BTN"));
    EXPECT_TRUE(Interactable("Next Page BTN"));
    manager->PreviousPage();
    EXPECT_EQ(manager->BookPage(), 0) << "nothing before the first page";
    screen.Step(130);
    EXPECT_EQ(processor->imageMaskTexture, firstMask);
    SaveShot(screen, "page");
}

}  // namespace
