/*
 * Drives the portrait menu as a chain of panels, from level to theme to activity type to activity,
 * with m_gameState telling where the user is. The click handlers fade the old panel out through
 * Close and the new one in through Open, and set the state; BackButton walks the chain backwards
 * and re-enters the same handlers with backClicked set. m_fades holds the latest fade of a panel,
 * and SetPanelOpacity hides whether a panel fades by its group or by cover images. OnStart must
 * collect those covers before it shows a panel.
 */
#include "app/screens/main_menu2.h"

#include "app/game_state_manager.h"
#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "app/sound_manager.h"
#include "platform/clock.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

constexpr const char* kChildNameKey = "ChildName";
constexpr const char* kAddChildKey = "AddChild";
constexpr const char* kClassicBackKey = "Zorbi1Back";
constexpr const char* kBackClickedKey = "BackClicked";
// A new panel waits this long before it fades in, while the old one fades out.
constexpr float kOpenDelay = 0.5f;
// The activity list scrolls at this many scroll-bar lengths per second, after this delay.
constexpr float kScrollSpeed = 0.4f;
constexpr float kScrollDelay = 1.0f;

platform::OpacityGroup* GroupOf(const platform::Object& screen) {
    return screen.GetComponentInChildren<platform::OpacityGroup>(true);
}

}  // namespace

platform::PreferenceStore* MainMenu2::Store() const {
    return runtime().preferences();
}

void MainMenu2::SetStored(const char* key, int value) {
    if (platform::PreferenceStore* store = Store()) {
        // A failed write is logged by the store; the menu goes on with what it has.
        (void)store->SetInt(key, value);
    }
}

bool MainMenu2::ServicesPresent() {
    if (PlayerPrefManager::GetInstance() && LevelManager::GetInstance())
        return true;
    if (!m_servicesReported) {
        spdlog::error(
            "Portrait menu '{}': the progress store and the level bookkeeping are missing "
            "(start the app from its first screen)",
            object().Path());
        m_servicesReported = true;
    }
    return false;
}

// Maps a position counted from 1 to a scroll value from 0 to 1: position 5 of 11 gives 4 / 10 =
// 0.4, and 11 of 12 gives about 0.91, which snaps to 1. Fewer than two entries return early, which
// also keeps the divisor from being 0.
float MainMenu2::ScrollTarget(int last, int count) {
    if (count < 2 || last < 2)
        return 0.0f;
    float s = static_cast<float>(last - 1) / static_cast<float>(count - 1);
    if (s >= 0.9f)
        s = 1.0f;
    if (s <= 0.0f)
        s = 0.0f;
    return s;
}

// Indexes count from 0, screen names from 1: level 0 with theme 2 gives "L1T3".
std::string MainMenu2::ActivityScreen(int level, int theme) {
    return "L" + std::to_string(level + 1) + "T" + std::to_string(theme + 1);
}

void MainMenu2::OnStart() {
    for (platform::Object* panel :
         {m_levelSelectionScreen, m_themeSelectionScreen, m_activityTypeSelectionScreen,
          m_activitySelectionScreen, m_addChildScreen, m_revisionPopUpScreen}) {
        if (panel) {
            panel->SetActive(false);
            // The covers are looked up once, here; the fade code later reads them from m_covers,
            // and a panel without any fades by its group instead.
            CollectCovers(*panel);
        }
    }
    platform::PreferenceStore* store = Store();
    m_childName = store ? store->GetString(kChildNameKey, "") : "";
    m_activitiesButtons.clear();
    if (m_activitiesButtonParent) {
        for (const auto& child : m_activitiesButtonParent->Children()) {
            if (child->GetComponent<platform::widgets::Button>())
                m_activitiesButtons.push_back(child.get());
        }
    }
    if (!ServicesPresent())
        return;
    ShowFirstPanel();
    // Has to follow ShowFirstPanel, because warming passes over panels that are already active or
    // have a fade running.
    WarmHiddenPanels();
}

void MainMenu2::ShowFirstPanel() {
    platform::PreferenceStore* store = Store();
    if (store && store->GetInt(kBackClickedKey, 0) == 1) {
        LevelManager* bookkeeping = LevelManager::GetInstance();
        m_level = bookkeeping->Level();
        m_theme = bookkeeping->Theme();
        ShowChildName();
        // The stored marker must still be 1 in this call: it tells OnThemeButtonClicked not to
        // close the theme panel, which CloseScreen would first switch on and then fade out. The
        // call also sets m_gameState, so this path returns before the assignment at the end.
        OnThemeButtonClicked(m_theme);
        SetStored(kBackClickedKey, 0);
        return;
    }
    const bool named =
        store && (store->GetInt(kAddChildKey, 0) != 0 || store->GetInt(kClassicBackKey, 0) != 0);
    if (named) {
        ShowChildName();
        ShowAtOnce(m_levelSelectionScreen);
    } else {
        ShowAtOnce(m_addChildScreen);
    }
    // The add-child panel shares this state, so the back key quits from it too.
    m_gameState = States::LevelSelection;
}

void MainMenu2::WarmHiddenPanels() {
    // The theme buttons as the first level shows them, so that their state pictures are made too.
    if (m_themeSelectionScreen && !m_themeSelectionScreen->IsActiveSelf())
        DrawThemeButtons(0);
    std::vector<platform::Object*> warmed;
    for (platform::Object* panel :
         {m_levelSelectionScreen, m_themeSelectionScreen, m_activityTypeSelectionScreen,
          m_activitySelectionScreen, m_addChildScreen}) {
        const auto* covers = panel ? CoversOf(*panel) : nullptr;
        const auto fade = m_fades.find(panel);
        // A panel without covers could not be drawn unseen, and one with a running fade belongs to
        // that fade. On a return from an activity this spares the activity type panel, whose
        // fade-in is still waiting.
        if (!covers || panel->IsActiveSelf() || (fade != m_fades.end() && IsRoutineRunning(fade->second)))
            continue;
        // Drawn whole under opaque covers: invisible, but every texture of it is made.
        panel->SetActive(true);
        if (platform::OpacityGroup* group = GroupOf(*panel))
            group->alpha = 1.0f;
        // SetPanelOpacity with 0 would not do here: it sets the group's alpha to 0, and then
        // nothing of the panel is drawn.
        for (platform::widgets::Image* cover : *covers) {
            cover->color.a = 1.0f;
            cover->object().SetActive(true);
        }
        warmed.push_back(panel);
    }
    if (!warmed.empty())
        StartRoutine(HideWarmedPanels(std::move(warmed)));
}

platform::Routine MainMenu2::HideWarmedPanels(std::vector<platform::Object*> panels) {
    co_await platform::EndOfFrame();
    for (platform::Object* panel : panels) {
        // A panel that a fade has taken over since is the fade's to show or hide.
        if (auto running = m_fades.find(panel); running != m_fades.end() && IsRoutineRunning(running->second))
            continue;
        panel->SetActive(false);
        // Takes the opaque covers away again, so that the panel is not left hidden behind them.
        SetPanelOpacity(*panel, 1.0f);
    }
}

void MainMenu2::OnFrame() {
    if (runtime().input().BackPressed())
        BackButton();
}

void MainMenu2::OnQuit() {
    SetStored(kBackClickedKey, 0);
}

void MainMenu2::ShowChildName() {
    if (m_childNameText)
        m_childNameText->SetText(m_childName);
}

void MainMenu2::ChildNameEnter(const std::string& name) {
    m_childName = name;
}

void MainMenu2::ShowLevelPanel() {
    ShowAtOnce(m_levelSelectionScreen);
    Hide(m_addChildScreen);
    m_gameState = States::LevelSelection;
}

void MainMenu2::AddChildButton() {
    SetStored(kAddChildKey, 1);
    if (platform::PreferenceStore* store = Store())
        (void)store->SetString(kChildNameKey, m_childName);
    ShowChildName();
    ShowLevelPanel();
    PlayButtonSound();
}

void MainMenu2::ChildSkip() {
    // Unlike AddChildButton this stores nothing, so skipping alone lets the add-child panel come
    // up again at the next start.
    ShowLevelPanel();
    PlayButtonSound();
}

void MainMenu2::OnLevelButtonClicked(int i) {
    if (!ServicesPresent())
        return;
    // BackButton has swapped the panels itself and comes here for the redraw and the bookkeeping;
    // another swap would fade out the level panel, which is not in front.
    if (backClicked) {
        backClicked = false;
    } else {
        Close(m_levelSelectionScreen);
        Open(m_themeSelectionScreen);
    }
    DrawThemeButtons(i);
    if (m_levelText)
        m_levelText->SetText("LEVEL - " + std::to_string(i + 1));
    m_level = i;
    LevelManager::GetInstance()->SetLevel(i);
    themeData = PlayerPrefManager::GetInstance()->GetIsThemePlayedData(i);
    m_gameState = States::ThemeSelection;
    PlayButtonSound();
}

void MainMenu2::OnThemeButtonClicked(int i) {
    if (!ServicesPresent())
        return;
    platform::PreferenceStore* store = Store();
    // On both ways back, from an activity and by the back button, the theme panel is not in front,
    // so only a forward click closes it. The flags are used up here, so that the next click counts
    // as forward again.
    if ((store && store->GetInt(kBackClickedKey, 0) == 1) || backClicked) {
        SetStored(kBackClickedKey, 0);
        backClicked = false;
    } else {
        Close(m_themeSelectionScreen);
    }
    Open(m_activityTypeSelectionScreen);

    LevelManager* bookkeeping = LevelManager::GetInstance();
    m_theme = i;
    bookkeeping->SetTheme(i);
    const std::string levelCaption = "LEVEL - " + std::to_string(bookkeeping->Level() + 1);
    const std::string themeCaption = "THEME " + std::to_string(i + 1);
    // Levels after the first use the second name list, unless it is empty. An index outside the
    // chosen list gives an empty caption.
    const std::vector<std::string>& names =
        bookkeeping->Level() == 0 || m_themeNamesL2.empty() ? m_themeNames : m_themeNamesL2;
    const std::string name = i >= 0 && i < static_cast<int>(names.size()) ? names[i] : "";
    for (auto [text, value] : {std::pair{m_activitySelectionlevelText, levelCaption},
                               {m_levelText1, levelCaption},
                               {m_themeText, themeCaption},
                               {m_themeText1, themeCaption},
                               {m_themeNameText, name},
                               {m_themeNameText1, name}}) {
        if (text)
            text->SetText(value);
    }
    DrawActivityList();
    m_gameState = States::ActivitytypeSelection;
    PlayButtonSound();
}

void MainMenu2::OnActivityTypeButtonClicked() {
    Close(m_activityTypeSelectionScreen);
    Open(m_activitySelectionScreen);
    m_gameState = States::ActivitySelection;
    // A scroll left over from an earlier visit would move the same bar at the same time.
    if (m_scroll)
        StopRoutine(m_scroll);
    m_scroll = StartRoutine(changeScroll());
    PlayButtonSound();
}

platform::Routine MainMenu2::changeScroll() {
    co_await platform::Seconds(kScrollDelay);
    if (!m_verticalScrollbar)
        co_return;
    m_verticalScrollbar->SetValue(0.0f);
    // At 0.4 lengths a second a target of 0.4 takes about one second. The test comes before the
    // step, so the bar may pass the target by part of a frame's step, and a target of 0 leaves it
    // at the start.
    while (m_verticalScrollbar->value < m_finalScrollValue) {
        co_await platform::EndOfFrame();
        m_verticalScrollbar->SetValue(m_verticalScrollbar->value +
                                      kScrollSpeed * static_cast<float>(runtime().clock().FrameTime()));
    }
}

void MainMenu2::ActivityButton(int activity) {
    if (!ServicesPresent())
        return;
    spdlog::info("Activity: {}", activity);
    // The screen name carries only level and theme, so the chosen activity is recorded before the
    // screen opens.
    LevelManager::GetInstance()->ChangeLastActivityPlayed(m_level, m_theme, activity);
    Go(ActivityScreen(m_level, m_theme));
    PlayButtonSound();
}

void MainMenu2::ResumelastActivityButton() {
    Go(ActivityScreen(m_level, m_theme));
    PlayButtonSound();
}

void MainMenu2::ColorButton() {
    Go(ActivityScreen(m_level, m_theme) + "C");
    PlayButtonSound();
}

void MainMenu2::RevisionPopUp() {
    // The pop-up does not change m_gameState, so the back key still acts on the panel beneath it.
    Open(m_revisionPopUpScreen);
}

void MainMenu2::CloseRevisionPopUp() {
    Close(m_revisionPopUpScreen);
}

void MainMenu2::RevisionMenu() {
    Go("MainMenuPortrait");
    PlayButtonSound();
}

void MainMenu2::BackButton() {
    // Tells the handlers called below that this is a step back; they clear it once they have read
    // it.
    backClicked = true;
    LevelManager* bookkeeping = LevelManager::GetInstance();
    switch (m_gameState) {
        case States::LevelSelection:
            runtime().Quit();
            break;
        case States::ThemeSelection:
            Close(m_themeSelectionScreen);
            Open(m_levelSelectionScreen);
            // No handler runs in this step, so the flag is cleared here; left set, the next level
            // click would take itself for a step back and open no theme panel.
            backClicked = false;
            m_gameState = States::LevelSelection;
            break;
        case States::ActivitytypeSelection:
            Close(m_activityTypeSelectionScreen);
            Open(m_themeSelectionScreen);
            if (bookkeeping) {
                if (m_levelText)
                    m_levelText->SetText("LEVEL - " + std::to_string(bookkeeping->Level() + 1));
                OnLevelButtonClicked(bookkeeping->Level());
            } else {
                backClicked = false;
            }
            m_gameState = States::ThemeSelection;
            // OnLevelButtonClicked played the sound already.
            return;
        case States::ActivitySelection:
            // The activity list is going away, and changeScroll would otherwise go on moving its
            // bar.
            if (m_scroll)
                StopRoutine(m_scroll);
            Close(m_activitySelectionScreen);
            Open(m_activityTypeSelectionScreen);
            if (bookkeeping) {
                // Opens the type panel a second time; Open stops the first fade-in, so just one
                // runs. The button sound comes from this call too.
                OnThemeButtonClicked(bookkeeping->Theme());
            } else {
                backClicked = false;
            }
            m_gameState = States::ActivitytypeSelection;
            return;
        default:
            backClicked = false;
            break;
    }
    PlayButtonSound();
}

void MainMenu2::Go(const std::string& screen) {
    if (Orvo::GameStateManager* state = Orvo::GameStateManager::GetInstance()) {
        state->GotoActivityScene(screen);
    } else {
        // A failed load is logged by the screen manager and the menu stays.
        (void)runtime().screens().Load(screen);
    }
}

void MainMenu2::PlayButtonSound() {
    if (SoundManager::m_instance)
        SoundManager::m_instance->ButtonSound();
}

void MainMenu2::Open(platform::Object* screen) {
    if (!screen)
        return;
    // A panel may have one fade at a time: an unfinished Close would pull the opacity down and
    // switch the panel off while this one raises it.
    if (auto running = m_fades.find(screen); running != m_fades.end())
        StopRoutine(running->second);
    m_fades[screen] = StartRoutine(OpenScreen(screen, duration));
}

void MainMenu2::Close(platform::Object* screen) {
    if (!screen)
        return;
    if (auto running = m_fades.find(screen); running != m_fades.end())
        StopRoutine(running->second);
    m_fades[screen] = StartRoutine(CloseScreen(screen, duration));
}

void MainMenu2::Hide(platform::Object* screen) {
    if (!screen)
        return;
    // A fade-in still in its delay would otherwise switch the panel on again afterwards.
    if (auto running = m_fades.find(screen); running != m_fades.end())
        StopRoutine(running->second);
    screen->SetActive(false);
}

void MainMenu2::ShowAtOnce(platform::Object* screen) {
    if (!screen)
        return;
    if (auto running = m_fades.find(screen); running != m_fades.end())
        StopRoutine(running->second);
    screen->SetActive(true);
    SetPanelOpacity(*screen, 1.0f);
}

void MainMenu2::CollectCovers(platform::Object& screen) {
    std::vector<platform::widgets::Image*>& covers = m_covers[&screen];
    covers.clear();
    if (fadeCoverName.empty())
        return;
    // Walks the tree with a stack instead of recursion. A cover's own children are not searched,
    // while an object with the cover's name but no image is searched like the rest.
    std::vector<platform::Object*> pending{&screen};
    while (!pending.empty()) {
        platform::Object* object = pending.back();
        pending.pop_back();
        for (const auto& child : object->Children()) {
            auto* image = child->GetComponent<platform::widgets::Image>();
            if (child->Name() == fadeCoverName && image) {
                covers.push_back(image);
            } else {
                pending.push_back(child.get());
            }
        }
    }
}

const std::vector<platform::widgets::Image*>* MainMenu2::CoversOf(const platform::Object& screen) const {
    // No entry and an empty list both give null, so callers need one test and PanelOpacity can
    // take front() of what it gets.
    const auto found = m_covers.find(&screen);
    return found != m_covers.end() && !found->second.empty() ? &found->second : nullptr;
}

void MainMenu2::SetPanelOpacity(platform::Object& screen, float opacity) {
    platform::OpacityGroup* group = GroupOf(screen);
    const auto* covers = CoversOf(screen);
    if (!covers) {
        if (group)
            group->alpha = opacity;
        return;
    }
    // Fully transparent, the panel is not drawn at all; in between, the covers hide part of it.
    if (group)
        group->alpha = opacity > 0.0f ? 1.0f : 0.0f;
    // At opacity 0.25 the group is at 1 and the covers at 0.75. At 1 the covers are switched off;
    // at 0 they are too, as the group already hides the panel, but without a group they stay on at
    // full alpha to do the hiding.
    for (platform::widgets::Image* cover : *covers) {
        cover->color.a = 1.0f - opacity;
        cover->object().SetActive(opacity < 1.0f && (opacity > 0.0f || !group));
    }
}

float MainMenu2::PanelOpacity(const platform::Object& panel) const {
    const platform::OpacityGroup* group = GroupOf(panel);
    const auto* covers = CoversOf(panel);
    if (!covers)
        return group ? group->alpha : 1.0f;
    // Must be tested before the covers: at opacity 0 they are switched off just as at 1, and the
    // panel would read as fully shown.
    if (group && group->alpha <= 0.0f)
        return 0.0f;
    const platform::widgets::Image* cover = covers->front();
    return cover->object().IsActiveSelf() ? 1.0f - cover->color.a : 1.0f;
}

platform::Routine MainMenu2::OpenScreen(platform::Object* screen, float fadeDuration) {
    co_await platform::Seconds(kOpenDelay);
    // The first pass sets opacity 0 before it waits, so the panel is not drawn whole for a frame
    // when it is switched on.
    screen->SetActive(true);
    for (float t = 0.0f; t <= fadeDuration; t += runtime().clock().FrameTime()) {
        SetPanelOpacity(*screen, fadeDuration > 0.0f ? t / fadeDuration : 1.0f);
        co_await platform::EndOfFrame();
    }
    SetPanelOpacity(*screen, 1.0f);
}

platform::Routine MainMenu2::CloseScreen(platform::Object* screen, float fadeDuration) {
    screen->SetActive(true);
    for (float t = 0.0f; t <= fadeDuration; t += runtime().clock().FrameTime()) {
        SetPanelOpacity(*screen, fadeDuration > 0.0f ? 1.0f - t / fadeDuration : 0.0f);
        co_await platform::EndOfFrame();
    }
    SetPanelOpacity(*screen, 0.0f);
    screen->SetActive(false);
}
