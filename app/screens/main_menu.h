#pragma once

#include "platform/component.h"
#include "platform/routine.h"

#include <vector>

namespace platform {
class ComponentRegistry;
class OpacityGroup;
}  // namespace platform

namespace Orvo {

// The classic menu ("MainMenuPortrait", "MainMenuLandscape"): its buttons open pop-ups over a
// dimmed glass, and the pop-ups' buttons open the classic games through the game state's Goto
// operations (bound in the scene). A game screen that cannot be loaded leaves the menu running.
// The back key quits the app; on the way out "BackClicked" = 0 is stored, so that the next start
// opens the portrait menu afresh. Main thread only.
class MainMenu : public platform::Component {
  public:
    // Configured: seconds of a pop-up fade (0.5 unless set), the glass that dims the menu behind
    // a pop-up, and the pop-ups, one opacity group each.
    float duration = 0.5f;
    platform::OpacityGroup* frostedGlass = nullptr;
    std::vector<platform::OpacityGroup*> popUps;

    // Shows the glass and pop-up `index`, fading both in together over `duration`. An index with
    // no pop-up is logged and ignored.
    void OnClickButton(int index);
    // Fades the glass and pop-up `index` out together over `duration`, then hides both.
    void OnClickClosePopUp(int index);
    // Opens the portrait menu "MainMenuPortrait2.0" through the game state (with its leave
    // transition), plays the button sound and stores "Zorbi1Back" = 1.
    void BackToZorbi20();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;
    void OnQuit() override;

  private:
    platform::Routine OpenPopUp(int index, float time);
    platform::Routine ClosePopUp(int index, float time);
    bool HasPopUp(int index) const;
};

}  // namespace Orvo
