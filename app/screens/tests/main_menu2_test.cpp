/*
 * Walks the portrait menu through its panels: name entry, levels, themes, activity types and
 * activities. Most tests store "AddChild" = 1 first to get past the name entry, then press buttons
 * by path and compare the menu's state, the visible panels and the texts. Progress is written
 * through PlayerPrefManager before the panel that shows it is opened, since the buttons are
 * compared after that opening. Levels, themes and activities count from 0 in the code but from 1
 * in object names, captions and book names, so level 0, theme 2 is "Theme3" and opens "L1T3". The
 * state changes at once, while the panels need frames to fade.
 */
#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "app/screens/tests/portrait_menu_fixture.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/text.h"
#include "platform/widgets/text_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tilebook {
namespace {

using States = MainMenu2::States;

TEST_F(PortraitMenuTest, ANewUserNamesTheChildOnceSkippingAsksAgainAtTheNextStart) {
    Restart();
    EXPECT_TRUE(Shown(kNamePanel)) << "a new user sees the name entry";
    EXPECT_FALSE(Shown(kLevelPanel));
    // The name entry has no state of its own here: the menu already reports the level selection
    // while the name panel covers it.
    EXPECT_EQ(Menu().State(), States::LevelSelection);
    SaveScreenshot("name-entry");

    ASSERT_TRUE(m_screen.Press("Canvas/NamePanel/Card/Skip"));
    EXPECT_TRUE(Shown(kLevelPanel));
    EXPECT_FALSE(Shown(kNamePanel));
    // StoredInt gives -1 for a key that was never written, so this tells "not stored" from a
    // stored 0.
    EXPECT_EQ(StoredInt("AddChild"), -1) << "skipping stores nothing";

    Restart();
    EXPECT_TRUE(Shown(kNamePanel)) << "after a skip the next start asks again";

    // The keys show capitals; the name comes out as it is written.
    for (const char* key : {"KeyM", "KeyI", "KeyA"})
        ASSERT_TRUE(m_screen.Press(std::string("Canvas/NamePanel/Card/Keyboard/") + key));
    EXPECT_EQ(m_screen.Text("Canvas/NamePanel/Card/Entry"), "Mia");
    ASSERT_TRUE(m_screen.Press("Canvas/NamePanel/Card/Confirm"));
    // Confirming stores two things: the marker that stops the question at later starts and the
    // name that the level panel greets with.
    EXPECT_EQ(StoredInt("AddChild"), 1);
    EXPECT_EQ(m_screen.Preferences()->GetString("ChildName", ""), "Mia");

    Restart();
    EXPECT_FALSE(Shown(kNamePanel)) << "a named child goes straight to the levels";
    EXPECT_TRUE(Shown(kLevelPanel));
    EXPECT_EQ(m_screen.Text("Canvas/LevelPanel/Hello/ChildName"), "Mia");
    SaveScreenshot("levels");
}

// Loads the menu directly rather than through OpenMenu, with no earlier screen to bring the
// managers. They must exist afterwards and work, which the press on the first level shows.
TEST_F(PortraitMenuTest, OpenedAsTheFirstScreenItBringsTheServicesItNeeds) {
    ASSERT_TRUE(m_screen.Load(kMenu));
    m_screen.Step(kPanelChangeFrames);
    EXPECT_NE(PlayerPrefManager::GetInstance(), nullptr);
    ASSERT_NE(LevelManager::GetInstance(), nullptr);
    EXPECT_TRUE(Shown(kNamePanel));
    ASSERT_TRUE(m_screen.Press("Canvas/NamePanel/Card/Skip"));
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level1"));
    EXPECT_EQ(Menu().State(), States::ThemeSelection);

    // Loaded again (from the splash, or back from a game), its own copies give way.
    const LevelManager* bookkeeping = LevelManager::GetInstance();
    // The second load brings another set of managers. The earlier LevelManager must remain the
    // instance, compared here by address, and the new screen's "ProgressStore" object must be gone
    // altogether.
    ASSERT_TRUE(m_screen.Load(kMenu));
    EXPECT_EQ(LevelManager::GetInstance(), bookkeeping);
    EXPECT_EQ(m_screen.runtime().screens().ScreenRoot().Find("ProgressStore"), nullptr)
        << "a second progress store holder goes whole";
}

TEST_F(PortraitMenuTest, TheNameCanBeTypedOnAKeyboardAndEnterConfirmsIt) {
    OpenMenu();
    ASSERT_TRUE(Shown(kNamePanel));
    // Typed without pressing the box first, with a slip put right by backspace.
    m_screen.window()->QueueText("Tox\bm");
    m_screen.Step();
    EXPECT_EQ(m_screen.Text("Canvas/NamePanel/Card/Entry"), "Tom");
    // Enter arrives as text too. It must confirm the name and not become part of it, as the stored
    // "Tom" shows.
    m_screen.window()->QueueText("\n");
    m_screen.Step();
    EXPECT_TRUE(Shown(kLevelPanel));
    EXPECT_EQ(m_screen.Preferences()->GetString("ChildName", ""), "Tom");
    EXPECT_EQ(m_screen.Text("Canvas/LevelPanel/Hello/ChildName"), "Tom");
}

TEST_F(PortraitMenuTest, ComingBackFromTheClassicMenuSkipsTheNameEntry) {
    // The marker that the classic menu's back button stores. "AddChild" is left unset on purpose,
    // so only this marker can be the reason that the name entry stays away.
    ASSERT_TRUE(m_screen.Preferences()->SetInt("Zorbi1Back", 1).ok());
    OpenMenu();
    EXPECT_FALSE(Shown(kNamePanel));
    EXPECT_TRUE(Shown(kLevelPanel));
}

// A panel change: the old panel fades out over 0.5 s; the new one waits 0.5 s, then fades in over
// 0.5 s. On the screen a half-faded white card shows halfway between white and the background.
TEST_F(PortraitMenuTest, APanelChangeFadesTheOldPanelOutWhileTheNewOneWaitsThenFadesIn) {
    // With this marker stored the menu opens on the levels, not on the name entry.
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    platform::Object& levels = *m_screen.Find(kLevelPanel);
    platform::Object& themes = *m_screen.Find(kThemePanel);
    ASSERT_TRUE(m_screen.Press("Canvas/LevelPanel/Level1"));  // released in the second frame
    // The press takes two frames and the change begins with the release in the second, so time
    // zero is one frame before the count reached now.
    const int start = m_screen.FramesRun() - 1;
    // Steps to a moment counted from the release, not by a length of time, so the steps don't add
    // up errors. For 0.25 s the goal is frame start + 15, and one of those frames has already run,
    // which leaves 14 steps.
    auto stepTo = [&](float seconds) {
        m_screen.Step(start + static_cast<int>(seconds * 60.0f) - m_screen.FramesRun());
    };

    stepTo(0.25f);
    EXPECT_NEAR(Menu().PanelOpacity(levels), 0.5f, 0.05f);
    EXPECT_FALSE(themes.IsActiveSelf()) << "the new panel waits";
    const platform::Vec2 card = m_screen.WindowCentre("Canvas/LevelPanel/Hello");
    // Blue is the channel that tells the two colours apart: red is 255 in both and green differs
    // by 11 only. The middle is 234.5, and the 12 allowed either way reach from 222.5 to 246.5,
    // which excludes the plain background (214) as well as full white (255).
    const cv::Vec4b pixel = m_screen.Pixel(card);
    // White (255, 255, 255) over the background (255, 244, 214), half and half.
    EXPECT_NEAR(pixel[2], (255 + 214) / 2.0, 12) << "blue channel of a half-faded white card";

    // Just after 0.5 s both changes are due: the old panel has finished fading and the new one has
    // finished waiting.
    stepTo(0.55f);
    EXPECT_FALSE(levels.IsActiveSelf()) << "the old panel is hidden once faded out";
    EXPECT_TRUE(themes.IsActiveSelf());
    // The new panel has waited 0.5 s and faded for 0.25 s of its 0.5 s, so its opacity is about
    // one half.
    stepTo(0.75f);
    EXPECT_NEAR(Menu().PanelOpacity(themes), 0.5f, 0.05f);
    stepTo(1.05f);
    EXPECT_EQ(Menu().PanelOpacity(themes), 1.0f);
}

// The theme buttons of the first level: the stored theme states choose the picture, the icon and
// the star; the captions count the completed activities.
TEST_F(PortraitMenuTest, ThemeButtonsShowTheirStateAndHowManyActivitiesAreCompleted) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    PlayerPrefManager& progress = *PlayerPrefManager::GetInstance();
    // The arguments are level, theme, activity and state, where 2 means completed. Sixteen
    // completed activities finish theme 1, while five in theme 3 give the caption "5/16". Both are
    // saved before the level is opened.
    for (int activity = 0; activity < 16; ++activity) progress.SaveActivityState(0, 1, activity, 2);
    for (int activity = 0; activity < 5; ++activity) progress.SaveActivityState(0, 3, activity, 2);
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level1"));
    EXPECT_EQ(Menu().State(), States::ThemeSelection);
    EXPECT_EQ(m_screen.Text("Canvas/ThemePanel/Header/Level"), "LEVEL - 1");
    EXPECT_FALSE(Shown(kLevelPanel));

    struct Case {
        int theme;
        std::string picture;
        bool icon;
        bool star;
        std::string caption;  // empty: hidden
    };
    // One row for each kind of button: started without any saved activity, finished, locked and
    // partly done. The theme index counts from 0, so row 0 is the button named "Theme1".
    const std::vector<Case> cases{
        {0, "pictures/play-button.png", true, false, ""},  // first theme: started from the first start
        {1, "pictures/check-mark-button.png", false, true, "All Activities Completed"},
        {2, "pictures/locked.png", false, false, ""},
        {3, "pictures/play-button.png", true, false, "5/16 Activities Completed"},
        {4, "pictures/locked.png", false, false, ""},
    };
    for (const Case& c : cases) {
        // The index in the row becomes the button's number by adding 1.
        const std::string button = "Canvas/ThemePanel/Themes/Theme" + std::to_string(c.theme + 1);
        auto* badge = m_screen.Get<platform::widgets::Image>(button + "/Badge");
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->picture, c.picture) << "theme " << c.theme;
        EXPECT_EQ(Shown(button + "/Icon"), c.icon) << "theme " << c.theme;
        EXPECT_EQ(Shown(button + "/Star"), c.star) << "theme " << c.theme;
        EXPECT_EQ(Shown(button + "/Caption"), !c.caption.empty()) << "theme " << c.theme;
        if (!c.caption.empty()) {
            EXPECT_EQ(m_screen.Text(button + "/Caption"), c.caption) << "theme " << c.theme;
        }
    }
    EXPECT_EQ(m_screen.Get<platform::widgets::Image>("Canvas/ThemePanel/Themes/Theme1/Icon")->picture,
              "pictures/cow-face.png");
    SaveScreenshot("themes");
}

// Level 1, theme 3 ("Colours", 16 activities, no colouring book), the activity list for each
// furthest activity opened: the marker above it, the buttons up to it pressable, the list scrolled
// to the target.
TEST_F(PortraitMenuTest, TheActivityListMarksAndScrollsToTheFurthestActivityOpened) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    PlayerPrefManager& progress = *PlayerPrefManager::GetInstance();
    // Activities 0 to 8 are completed and 9 is playable, the rest have no stored state. This stays
    // the same for the four cases below; only the furthest activity opened changes.
    for (int activity = 0; activity < 9; ++activity) progress.SaveActivityState(0, 2, activity, 2);
    progress.SaveActivityState(0, 2, 9, 1);
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level1"));

    struct Case {
        int last;
        float target;
    };
    // The stored furthest activity only rises, so the cases go up.
    for (const Case c : {Case{0, 0.0f}, Case{1, 0.0f}, Case{10, 0.6f}, Case{15, 1.0f}}) {
        SCOPED_TRACE("furthest activity " + std::to_string(c.last));
        // Saved before the theme is pressed, so the list opens with the new value.
        progress.SaveLevel1ThemeData(2, c.last);
        ASSERT_TRUE(PressAndSettle("Canvas/ThemePanel/Themes/Theme3"));
        EXPECT_EQ(Menu().State(), States::ActivitytypeSelection);
        EXPECT_EQ(m_screen.Text("Canvas/ActivityTypePanel/Header/Theme"), "THEME 3");
        EXPECT_EQ(m_screen.Text("Canvas/ActivityTypePanel/Header/Name"), "Colours");
        EXPECT_EQ(m_screen.Text("Canvas/ActivityTypePanel/Header/Level"), "LEVEL - 1");
        EXPECT_FALSE(Shown("Canvas/ActivityTypePanel/Colouring")) << "Colours has no colouring book";
        EXPECT_EQ(LevelManager::GetInstance()->Theme(), 2);

        // Pressed without waiting for the panel change, because the steps further down count the
        // list's scrolling from this moment.
        ASSERT_TRUE(m_screen.Press("Canvas/ActivityTypePanel/BookActivities"));
        EXPECT_EQ(Menu().State(), States::ActivitySelection);
        EXPECT_NEAR(Menu().FinalScrollValue(), c.target, 1e-6);
        const auto* marker = m_screen.Find("Canvas/ActivityPanel/List/Content/Marker");
        const auto* furthest = m_screen.Find(ActivityButton(c.last));
        ASSERT_NE(marker, nullptr);
        ASSERT_NE(furthest, nullptr);
        EXPECT_EQ(marker->layout().position.x, furthest->layout().position.x);
        // The marker shares its button's column and sits above it by the menu's own lift, which is
        // read here and not written out as a number.
        EXPECT_EQ(marker->layout().position.y, furthest->layout().position.y - Menu().m_monsterLift);
        for (int j = 0; j < 16; ++j) {
            // Either reason is enough. With 0 as the furthest activity, buttons 0 to 9 are
            // pressable through their stored states; with 15, buttons 10 to 15 are pressable as
            // well, though nothing is stored for them.
            const bool pressable = j <= c.last || j <= 9;  // 0..8 completed and 9 playable
            EXPECT_EQ(m_screen.Get<platform::widgets::Button>(ActivityButton(j))->interactable, pressable)
                << "activity " << j;
        }
        // The list rests at its target: 1 s, then 0.4 of the bar a second.
        auto* bar = m_screen.Get<platform::widgets::ScrollBar>("Canvas/ActivityPanel/ScrollBar");
        // For a target of 0.6 this is 60 frames of waiting, 0.6 / 0.4 = 1.5 s or 90 frames of
        // scrolling, and 3 to spare: 153 steps. A target of 0 needs only the first 60 and the 3.
        m_screen.Step(60 + static_cast<int>(c.target / 0.4f * 60.0f) + 3);
        EXPECT_GE(bar->value, c.target);
        // The bar moves in steps of 0.4 / 60, about 0.0067, so it may pass its target by up to one
        // step; the last term allows for rounding.
        EXPECT_LE(bar->value, c.target + 0.4f / 60.0f + 1e-5f);
        if (c.last == 10) {
            m_screen.Step(kPanelChangeFrames);
            SaveScreenshot("activities");
        }
        PressBackKey();  // to the activity types
        m_screen.Step(kPanelChangeFrames);
        PressBackKey();  // to the themes
        m_screen.Step(kPanelChangeFrames);
        // The next case starts by pressing a theme button, so both back steps must have arrived
        // here.
        ASSERT_EQ(Menu().State(), States::ThemeSelection);
    }
}

// Each activity button's picture, star and caption follow the stored state of its activity.
TEST_F(PortraitMenuTest, ActivityButtonsShowTheStoredStateOfTheirActivity) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    PlayerPrefManager& progress = *PlayerPrefManager::GetInstance();
    // Three neighbours in three states: activity 0 is completed (2), activity 1 is playable (1)
    // and activity 2 has nothing stored, which shows as locked.
    progress.SaveActivityState(0, 0, 0, 2);
    progress.SaveActivityState(0, 0, 1, 1);
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level1"));
    ASSERT_TRUE(PressAndSettle("Canvas/ThemePanel/Themes/Theme1"));
    EXPECT_TRUE(Shown("Canvas/ActivityTypePanel/Colouring")) << "Animals has a colouring book";
    ASSERT_TRUE(PressAndSettle("Canvas/ActivityTypePanel/BookActivities"));
    struct Case {
        int activity;
        std::string picture;
        bool done;
    };
    for (const Case& c :
         {Case{0, "pictures/check-mark-button.png", true}, Case{1, "pictures/play-button.png", false},
          Case{2, "pictures/locked.png", false}}) {
        const std::string button = ActivityButton(c.activity);
        EXPECT_EQ(m_screen.Get<platform::widgets::Image>(button + "/Picture")->picture, c.picture)
            << c.activity;
        // The star and the "Done" caption belong to completed activities only; a playable one has
        // neither.
        EXPECT_EQ(Shown(button + "/Star"), c.done) << c.activity;
        EXPECT_EQ(Shown(button + "/Done"), c.done) << c.activity;
    }
}

// The list shows one button per activity of the theme and is laid out for its length.
TEST_F(PortraitMenuTest, TheListShowsAButtonPerActivityAndTakesTheLayoutOfItsLength) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    struct Case {
        const char* level;
        int theme;
        int count;
        float y;
        float height;
    };
    // Lists of three lengths, with 16 appearing in two themes to show that the length decides the
    // layout. The expected y follows the height, at about half of it less 809: 8174 / 2 - 809 =
    // 3278 and 9726 / 2 - 809 = 4054.
    const std::vector<Case> cases{
        {"Level1", 0, 16, 3278, 8174},
        {"Level1", 4, 19, 4054, 9726},
        {"Level1", 8, 16, 3278, 8174},
        {"Level2", 9, 12, 2275, 6167},
    };
    std::string openLevel;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " theme " + std::to_string(c.theme));
        // A level is opened only when it differs from the one before, so rows of the same level
        // stay together. Moving from "Level1" to "Level2" takes one more back step, from the
        // themes to the levels.
        if (openLevel != c.level) {
            if (!openLevel.empty()) {
                PressBackKey();
                m_screen.Step(kPanelChangeFrames);
            }
            ASSERT_TRUE(PressAndSettle(std::string("Canvas/LevelPanel/") + c.level));
            openLevel = c.level;
        }
        ASSERT_TRUE(PressAndSettle("Canvas/ThemePanel/Themes/Theme" + std::to_string(c.theme + 1)));
        // The menu has 19 buttons whatever the theme; a shorter theme hides the ones at the end.
        // For a count of 12, buttons 0 to 11 are active and 12 to 18 are not.
        ASSERT_EQ(Menu().ActivityButtons().size(), 19u);
        for (int j = 0; j < 19; ++j)
            EXPECT_EQ(Menu().ActivityButtons()[j]->IsActiveSelf(), j < c.count) << "button " << j;
        // The list's own panel is never opened in this test: choosing the theme is enough to lay
        // the list out.
        const auto& layout = m_screen.Find("Canvas/ActivityPanel/List/Content")->layout();
        EXPECT_EQ(layout.position.x, 0.0f);
        EXPECT_EQ(layout.position.y, c.y);
        EXPECT_EQ(layout.size.x, 1064.0f);
        EXPECT_EQ(layout.size.y, c.height);
        // Back from the activity types to the themes, where the next row begins.
        PressBackKey();
        m_screen.Step(kPanelChangeFrames);
    }
}

TEST_F(PortraitMenuTest, AnActivityOpensItsThemesBookAndTheBookComesBackToItsTheme) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    // No activity is completed here; a furthest activity of 10 alone makes button 5 pressable and
    // sends the list towards 0.6.
    PlayerPrefManager::GetInstance()->SaveLevel1ThemeData(2, 10);
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level1"));
    ASSERT_TRUE(PressAndSettle("Canvas/ThemePanel/Themes/Theme3"));
    ASSERT_TRUE(m_screen.Press("Canvas/ActivityTypePanel/BookActivities"));
    // The list scrolls towards activity 10 (to 0.6 in 1 s + 1.5 s); the child scrolls back up a bit.
    m_screen.Step(160);
    auto* bar = m_screen.Get<platform::widgets::ScrollBar>("Canvas/ActivityPanel/ScrollBar");
    ASSERT_NEAR(bar->value, 0.6f, 0.01f);
    // Moves the list by its bar, as a child would, after the automatic scrolling has come to rest.
    bar->SetValue(0.3f);
    m_screen.Step();
    ASSERT_TRUE(m_screen.Press(ActivityButton(5)));
    // The chosen place is kept as indexes from 0. Level 0 and theme 2 become the book "L1T3", each
    // raised by 1.
    EXPECT_EQ(LevelManager::GetInstance()->Level(), 0);
    EXPECT_EQ(LevelManager::GetInstance()->Theme(), 2);
    EXPECT_EQ(LevelManager::GetInstance()->Activity(), 5);
    EXPECT_EQ(PlayerPrefManager::GetInstance()->Level1ThemeData[2], 10)
        << "opening an earlier page lowers nothing";
    ASSERT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == "L1T3"; }, 60,
                                   "the book of level 1 theme 3"));

    // The book's back button stores "BackClicked" = 1 and opens the menu.
    ASSERT_TRUE(m_screen.Preferences()->SetInt("BackClicked", 1).ok());
    ASSERT_TRUE(m_screen.Load(kMenu));
    // Read before any frame is stepped: the load itself already chose the activity types of the
    // theme that was left.
    EXPECT_EQ(Menu().State(), States::ActivitytypeSelection);
    EXPECT_EQ(Menu().ShownTheme(), 2);
    // The marker is used up by this return, so a later start doesn't open here again.
    EXPECT_EQ(StoredInt("BackClicked"), 0);
    m_screen.Step(kPanelChangeFrames);
    EXPECT_TRUE(Shown(kTypePanel));
    EXPECT_FALSE(Shown(kThemePanel));
    EXPECT_FALSE(Shown(kNamePanel));
    EXPECT_EQ(m_screen.Text("Canvas/ActivityTypePanel/Header/Name"), "Colours");

    // Resume opens the page last opened; the colouring button a theme's colouring book.
    ASSERT_TRUE(m_screen.Press("Canvas/ActivityTypePanel/Resume"));
    ASSERT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == "L1T3"; }, 60, "the book again"));
    // Resume goes by the page opened last, 5, and not by the furthest one, which is still 10.
    EXPECT_EQ(LevelManager::GetInstance()->Activity(), 5);
}

TEST_F(PortraitMenuTest, TheColouringButtonOpensTheThemesColouringBook) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level1"));
    ASSERT_TRUE(PressAndSettle("Canvas/ThemePanel/Themes/Theme1"));
    // Theme 1 of level 1 has a colouring book, whose screen carries the book's name with a "C" at
    // the end.
    ASSERT_TRUE(m_screen.Press("Canvas/ActivityTypePanel/Colouring"));
    EXPECT_TRUE(
        m_screen.StepUntil([&] { return m_screen.ScreenName() == "L1T1C"; }, 60, "the colouring book"));
}

TEST_F(PortraitMenuTest, TheRevisionPopUpLeadsToTheClassicMenu) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Revision"));
    EXPECT_TRUE(Shown("Canvas/RevisionPopUp"));
    ASSERT_TRUE(PressAndSettle("Canvas/RevisionPopUp/Card/Close"));
    EXPECT_FALSE(Shown("Canvas/RevisionPopUp"));
    // Opened a second time, so closing must have left the pop-up able to come back before its "Go"
    // button is tried.
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Revision"));
    ASSERT_TRUE(m_screen.Press("Canvas/RevisionPopUp/Card/Go"));
    EXPECT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == "MainMenuPortrait"; }, 60,
                                   "the classic menu"));
}

// The back key on each panel, as the back table has it.
TEST_F(PortraitMenuTest, BackLeadsOnePanelUpAndQuitsFromTheLevels) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    // Goes down to the deepest panel first, so that the rows below can climb back one panel at a
    // time.
    ASSERT_TRUE(PressAndSettle("Canvas/LevelPanel/Level2"));
    ASSERT_TRUE(PressAndSettle("Canvas/ThemePanel/Themes/Theme4"));
    ASSERT_TRUE(PressAndSettle("Canvas/ActivityTypePanel/BookActivities"));

    struct Row {
        States from;
        States to;
        const char* shown;
    };
    // The rows form a chain: the state each one ends in is the state the next one starts from, and
    // the first check in the loop stops the test when the chain breaks.
    const std::vector<Row> rows{
        {States::ActivitySelection, States::ActivitytypeSelection, kTypePanel},
        {States::ActivitytypeSelection, States::ThemeSelection, kThemePanel},
        {States::ThemeSelection, States::LevelSelection, kLevelPanel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("back from state " + std::to_string(static_cast<int>(row.from)));
        ASSERT_EQ(Menu().State(), row.from);
        PressBackKey();
        // The state must change with the key press itself; the fading is waited for only
        // afterwards.
        EXPECT_EQ(Menu().State(), row.to);
        if (row.from == States::ActivitySelection) {
            // The theme panel is not faded in on the way.
            m_screen.Step(kPanelChangeFrames);
            EXPECT_FALSE(Shown(kThemePanel));
            EXPECT_EQ(m_screen.Text("Canvas/ActivityTypePanel/Header/Theme"), "THEME 4");
            EXPECT_EQ(m_screen.Text("Canvas/ActivityTypePanel/Header/Name"), "Words");
        } else {
            m_screen.Step(kPanelChangeFrames);
        }
        if (row.from == States::ActivitytypeSelection) {
            EXPECT_EQ(m_screen.Text("Canvas/ThemePanel/Header/Level"), "LEVEL - 2");
        }
        // Exactly one of the four panels may be visible once the change has settled.
        for (const char* panel : {kLevelPanel, kThemePanel, kTypePanel, kActivityPanel})
            EXPECT_EQ(Shown(panel), std::string(panel) == row.shown) << panel;
    }
    EXPECT_FALSE(m_screen.runtime().QuitRequested());
    // Set to 1 just before the last back press, so that the 0 below can only come from the way
    // out.
    ASSERT_TRUE(m_screen.Preferences()->SetInt("BackClicked", 1).ok());
    PressBackKey();
    EXPECT_TRUE(m_screen.runtime().QuitRequested()) << "back on the levels quits the app";
    EXPECT_EQ(StoredInt("BackClicked"), 0) << "stored on the way out";
}

TEST_F(PortraitMenuTest, TheGrownUpsPageExplainsTheSetUpAndLeadsBack) {
    ASSERT_TRUE(m_screen.Preferences()->SetInt("AddChild", 1).ok());
    OpenMenu();
    ASSERT_TRUE(m_screen.Press("Canvas/LevelPanel/GrownUps"));
    ASSERT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == "InstructionScreenPortrait"; }, 60,
                                   "the set-up page"));
    m_screen.Step(kPanelChangeFrames);
    const auto folder = std::filesystem::path(TILEBOOK_BINARY_DIR) / "screenshots";
    EXPECT_TRUE(m_screen.SaveScreenshot(folder / "InstructionScreenPortrait-page.png"));
    // The dash between the numbers is not an ASCII character, and find compares bytes, so this
    // text and the one on the screen must use the same dash and encoding.
    EXPECT_NE(m_screen.Text("Canvas/Camera/Words").find("35–45 cm"), std::string::npos);
    for (const char* step : {"Canvas/Print", "Canvas/Surface", "Canvas/Camera", "Canvas/Pieces"})
        EXPECT_TRUE(Shown(step)) << step;

    // The page is left twice, here by the back key and further down by its own button, and both
    // must lead to this menu.
    PressBackKey();
    ASSERT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == kMenu; }, 60, "the menu again"));
    m_screen.Step(kPanelChangeFrames);
    ASSERT_TRUE(m_screen.Press("Canvas/LevelPanel/GrownUps"));
    ASSERT_TRUE(m_screen.StepUntil([&] { return m_screen.ScreenName() == "InstructionScreenPortrait"; }, 60,
                                   "the set-up page again"));
    m_screen.Step(kPanelChangeFrames);
    ASSERT_TRUE(m_screen.Press("Canvas/Back"));
    EXPECT_TRUE(
        m_screen.StepUntil([&] { return m_screen.ScreenName() == kMenu; }, 60, "the menu by the button"));
}

}  // namespace
}  // namespace tilebook
