/*
 * Makes the splash and portrait menu components known to the component registry and holds the
 * portrait menu's own registration table. One call to RegisterPortraitMenuComponents passes the
 * same registry to each component class in turn, and each class adds its own entry through its
 * static Register. For MainMenu2 that entry is the list below, which ties strings to the public
 * fields and button operations of the class. Run-time state such as the current level, the running
 * fades and the collected activity buttons is not registered.
 */
#include "app/screens/portrait_menu_components.h"

#include "app/screens/activity_counter.h"
#include "app/screens/instruction_screen.h"
#include "app/screens/main_menu2.h"
#include "app/screens/on_screen_keyboard.h"
#include "app/screens/splash_screen.h"
#include "platform/registry.h"
#include "platform/widgets/image.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/text.h"

namespace tilebook {

// A further component for these screens needs its header included above and its Register call
// added here; the caller needs only the registry.
void RegisterPortraitMenuComponents(platform::ComponentRegistry& registry) {
    Orvo::SplashScreen::Register(registry);
    ActivityCounter::Register(registry);
    MainMenu2::Register(registry);
    OnScreenKeyboard::Register(registry);
    InstructionScreen::Register(registry);
}

}  // namespace tilebook

// Stands outside the tilebook namespace because MainMenu2 is a global class, and a member function
// can only be defined in a namespace that encloses its class.
void MainMenu2::Register(platform::ComponentRegistry& registry) {
    // Each string repeats its member's name but is not tied to it by the compiler: renaming a
    // member leaves the string as it was, and changing the string changes the name the registry is
    // given. The theme lists are read by theme index and the activity lists by button index, so
    // their entries must keep the order of the buttons. An entry missing at the end of a picture,
    // star or caption list is skipped in drawing without a message. The field duration, in
    // seconds, is the one registered with a pair of numbers, 0 and 60.
    registry.Register<MainMenu2>("MainMenu2")
        .Field("m_levelSelectionScreen", &MainMenu2::m_levelSelectionScreen)
        .Field("m_themeSelectionScreen", &MainMenu2::m_themeSelectionScreen)
        .Field("m_activityTypeSelectionScreen", &MainMenu2::m_activityTypeSelectionScreen)
        .Field("m_activitySelectionScreen", &MainMenu2::m_activitySelectionScreen)
        .Field("m_addChildScreen", &MainMenu2::m_addChildScreen)
        .Field("m_revisionPopUpScreen", &MainMenu2::m_revisionPopUpScreen)
        .Field("m_themeNames", &MainMenu2::m_themeNames)
        .Field("m_themeNamesL2", &MainMenu2::m_themeNamesL2)
        .Field("m_coloringActivityButton", &MainMenu2::m_coloringActivityButton)
        .Field("m_themeMonster", &MainMenu2::m_themeMonster)
        .Field("m_monsterLift", &MainMenu2::m_monsterLift)
        .Field("m_verticalScrollbar", &MainMenu2::m_verticalScrollbar)
        .Field("m_activitiesButtonParent", &MainMenu2::m_activitiesButtonParent)
        .Field("m_activityScreenViewPort", &MainMenu2::m_activityScreenViewPort)
        .Field("m_childNameText", &MainMenu2::m_childNameText)
        .Field("m_themeText", &MainMenu2::m_themeText)
        .Field("m_themeText1", &MainMenu2::m_themeText1)
        .Field("m_themeNameText", &MainMenu2::m_themeNameText)
        .Field("m_themeNameText1", &MainMenu2::m_themeNameText1)
        .Field("m_levelText", &MainMenu2::m_levelText)
        .Field("m_levelText1", &MainMenu2::m_levelText1)
        .Field("m_activitySelectionlevelText", &MainMenu2::m_activitySelectionlevelText)
        .Field("m_themeImages", &MainMenu2::m_themeImages)
        .Field("m_themeIcons", &MainMenu2::m_themeIcons)
        .Field("m_themeStars", &MainMenu2::m_themeStars)
        .Field("m_themeTextInfo", &MainMenu2::m_themeTextInfo)
        .Field("m_themeIconsSpriteL1", &MainMenu2::m_themeIconsSpriteL1)
        .Field("m_themeIconsSpriteL2", &MainMenu2::m_themeIconsSpriteL2)
        .Field("m_themePlaySprite", &MainMenu2::m_themePlaySprite)
        .Field("m_themeCompleteSprite", &MainMenu2::m_themeCompleteSprite)
        .Field("m_themeUnPlayedSprite", &MainMenu2::m_themeUnPlayedSprite)
        .Field("m_activityImages", &MainMenu2::m_activityImages)
        .Field("m_activityCompletedText", &MainMenu2::m_activityCompletedText)
        .Field("m_activityStars", &MainMenu2::m_activityStars)
        .Field("m_activityPlaySprite", &MainMenu2::m_activityPlaySprite)
        .Field("m_activityCompleteSprite", &MainMenu2::m_activityCompleteSprite)
        .Field("m_activityUnPlayedSprite", &MainMenu2::m_activityUnPlayedSprite)
        .Field("duration", &MainMenu2::duration, 0.0f, 60.0f)
        .Field("fadeCoverName", &MainMenu2::fadeCoverName)
        .Operation("ChildNameEnter", &MainMenu2::ChildNameEnter)
        .Operation("AddChildButton", &MainMenu2::AddChildButton)
        .Operation("ChildSkip", &MainMenu2::ChildSkip)
        .Operation("OnLevelButtonClicked", &MainMenu2::OnLevelButtonClicked)
        .Operation("OnThemeButtonClicked", &MainMenu2::OnThemeButtonClicked)
        .Operation("OnActivityTypeButtonClicked", &MainMenu2::OnActivityTypeButtonClicked)
        .Operation("ColorButton", &MainMenu2::ColorButton)
        .Operation("ResumelastActivityButton", &MainMenu2::ResumelastActivityButton)
        .Operation("ActivityButton", &MainMenu2::ActivityButton)
        .Operation("BackButton", &MainMenu2::BackButton)
        .Operation("RevisionPopUp", &MainMenu2::RevisionPopUp)
        .Operation("CloseRevisionPopUp", &MainMenu2::CloseRevisionPopUp)
        .Operation("RevisionMenu", &MainMenu2::RevisionMenu);
}
