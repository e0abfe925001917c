#pragma once

#include "platform/component.h"
#include "platform/routine.h"

#include <map>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
class PreferenceStore;
namespace widgets {
class Image;
class ScrollBar;
class Text;
}  // namespace widgets
}  // namespace platform

// The portrait menu ("MainMenuPortrait2.0"): the child's name entry, then four panels walked one
// after the other: level, theme (each theme button drawn from its stored progress), activity type
// (the book's activities, the colouring book, resume) and activity (a button per page, the reached
// ones pressable, a marker above the furthest one opened, the list scrolled towards it). Picking an
// activity records it in the level bookkeeping and opens the theme's activity screen; activity
// screens come back with "BackClicked" = 1 and the menu reopens the theme just played.
//
// A panel change fades the old panel out over `duration` seconds while the new one waits 0.5 s and
// then fades in over `duration`. The back key acts as the back button. Needs the progress store and
// the level bookkeeping (the splash screen makes them); without them it logs once and does nothing.
// Main thread only.
class MainMenu2 : public platform::Component {
  public:
    enum class States {
        LevelSelection = 0,
        ThemeSelection = 1,
        ActivitytypeSelection = 2,
        ActivitySelection = 3
    };

    static constexpr int kThemes = 10;

    // Configured panels: objects with an opacity group, shown and hidden as a whole.
    platform::Object* m_levelSelectionScreen = nullptr;
    platform::Object* m_themeSelectionScreen = nullptr;
    platform::Object* m_activityTypeSelectionScreen = nullptr;
    platform::Object* m_activitySelectionScreen = nullptr;
    platform::Object* m_addChildScreen = nullptr;
    platform::Object* m_revisionPopUpScreen = nullptr;

    // Theme titles by theme: the first level's, and the second level's (the first level's are
    // used where the second list has none).
    std::vector<std::string> m_themeNames;
    std::vector<std::string> m_themeNamesL2;
    platform::Object* m_coloringActivityButton = nullptr;
    // The marker placed `m_monsterLift` layout pixels above the furthest activity opened.
    platform::Object* m_themeMonster = nullptr;
    float m_monsterLift = 280.0f;
    platform::widgets::ScrollBar* m_verticalScrollbar = nullptr;
    // The activity buttons are the children of this object that hold a Button, in order.
    platform::Object* m_activitiesButtonParent = nullptr;
    // The scrolled content that holds the buttons; laid out for 12, 16 and 19 activities.
    platform::Object* m_activityScreenViewPort = nullptr;

    platform::widgets::Text* m_childNameText = nullptr;
    platform::widgets::Text* m_themeText = nullptr;
    platform::widgets::Text* m_themeText1 = nullptr;
    platform::widgets::Text* m_themeNameText = nullptr;
    platform::widgets::Text* m_themeNameText1 = nullptr;
    platform::widgets::Text* m_levelText = nullptr;
    platform::widgets::Text* m_levelText1 = nullptr;
    platform::widgets::Text* m_activitySelectionlevelText = nullptr;

    // Per theme button, ten each: its state picture, icon, star and caption objects.
    std::vector<platform::widgets::Image*> m_themeImages;
    std::vector<platform::Object*> m_themeIcons;
    std::vector<platform::Object*> m_themeStars;
    std::vector<platform::widgets::Text*> m_themeTextInfo;
    // Icon pictures per theme of the first and second level.
    std::vector<std::string> m_themeIconsSpriteL1;
    std::vector<std::string> m_themeIconsSpriteL2;
    std::string m_themePlaySprite;
    std::string m_themeCompleteSprite;
    std::string m_themeUnPlayedSprite;

    // Per activity button, in button order: its state picture, completed caption and star.
    std::vector<platform::widgets::Image*> m_activityImages;
    std::vector<platform::Object*> m_activityCompletedText;
    std::vector<platform::Object*> m_activityStars;
    std::string m_activityPlaySprite;
    std::string m_activityCompleteSprite;
    std::string m_activityUnPlayedSprite;

    float duration = 0.5f;
    // A panel may draw its fade with covers: objects of this name anywhere under it, each the last
    // child of what it covers, with an Image in the colour of what lies behind the panel. Their
    // opacity is then 1 − the panel's, which looks the same over a plain background and costs a
    // blended fill of the covered widgets' rectangles instead of blending every widget of the panel
    // (a whole panel blended costs the software renderer over 20 ms a frame at 1080 × 1920). Panels
    // without covers fade their opacity group.
    std::string fadeCoverName = "FadeCover";

    // Name entry.
    void ChildNameEnter(const std::string& name);
    void AddChildButton();
    void ChildSkip();
    // The panels' buttons.
    void OnLevelButtonClicked(int i);
    void OnThemeButtonClicked(int i);
    void OnActivityTypeButtonClicked();
    void ColorButton();
    void ResumelastActivityButton();
    void ActivityButton(int activity);
    void BackButton();
    void RevisionPopUp();
    void CloseRevisionPopUp();
    void RevisionMenu();

    // Run-time state, for the screen's tests and tools.
    States State() const { return m_gameState; }
    int ShownLevel() const { return m_level; }
    int ShownTheme() const { return m_theme; }
    float FinalScrollValue() const { return m_finalScrollValue; }
    const std::vector<platform::Object*>& ActivityButtons() const { return m_activitiesButtons; }
    const std::string& ChildName() const { return m_childName; }
    // The opacity a panel is drawn with (its cover's or its opacity group's): 0 transparent, 1 opaque.
    float PanelOpacity(const platform::Object& panel) const;

    // The scroll target for the furthest activity `last` of `count`: (last − 1) / (count − 1), 1 from
    // 0.9 on, 0 for last below 2 (and for a list of one).
    static float ScrollTarget(int last, int count);
    // The activity screen of a level and theme: "L" + (level + 1) + "T" + (theme + 1).
    static std::string ActivityScreen(int level, int theme);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;
    void OnQuit() override;

  private:
    platform::Routine OpenScreen(platform::Object* screen, float fadeDuration);
    platform::Routine CloseScreen(platform::Object* screen, float fadeDuration);
    platform::Routine changeScroll();
    // Draws the hidden panels once under their covers in the screen's first frame, so that their
    // pictures and captions become textures then and not in the first frame of a fade.
    void WarmHiddenPanels();
    // The panel the menu opens with: the name entry, the levels, or the played theme's activity
    // types after an activity screen's back button.
    void ShowFirstPanel();
    platform::Routine HideWarmedPanels(std::vector<platform::Object*> panels);
    void Open(platform::Object* screen);
    void Close(platform::Object* screen);
    void Hide(platform::Object* screen);
    void ShowAtOnce(platform::Object* screen);
    void SetPanelOpacity(platform::Object& screen, float opacity);
    void CollectCovers(platform::Object& screen);
    const std::vector<platform::widgets::Image*>* CoversOf(const platform::Object& screen) const;
    // Draws the theme buttons of a level from its stored theme states (main_menu2_drawing.cpp).
    void DrawThemeButtons(int level);
    // Shows, places and draws the activity list of the current theme (main_menu2_drawing.cpp).
    void DrawActivityList();
    void LayOutActivityList(int count);
    void ShowLevelPanel();
    void ShowChildName();
    void Go(const std::string& screen);
    void PlayButtonSound();
    void SetStored(const char* key, int value);
    bool ServicesPresent();
    platform::PreferenceStore* Store() const;

    States m_gameState = States::LevelSelection;
    int m_level = 0;
    int m_theme = 0;
    float m_finalScrollValue = 0.0f;
    std::vector<platform::Object*> m_activitiesButtons;
    std::string m_childName;
    std::vector<bool>* themeData = nullptr;
    bool backClicked = false;
    bool m_servicesReported = false;
    platform::RoutineId m_scroll;
    // Each panel's fade covers, found when the menu starts.
    std::map<const platform::Object*, std::vector<platform::widgets::Image*>> m_covers;
    // The fade running on each panel: a new fade of a panel replaces the one it has.
    std::map<platform::Object*, platform::RoutineId> m_fades;
};
