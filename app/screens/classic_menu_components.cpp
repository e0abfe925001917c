/*
 * Hands the caller's registry to the static Register function of five components in turn; a
 * component left out of this list would not be registered by this call.
 */
#include "app/screens/classic_menu_components.h"

#include "app/screens/debug_screen.h"
#include "app/screens/device_adjustment_controller.h"
#include "app/screens/main_menu.h"
#include "app/screens/menu_controller.h"
#include "app/screens/sign_up_screen.h"

namespace tilebook {

void RegisterClassicMenuComponents(platform::ComponentRegistry& registry) {
    Orvo::SignUpScreen::Register(registry);
    DeviceAdjustmentController::Register(registry);
    Orvo::MainMenu::Register(registry);
    Orvo::DebugScreen::Register(registry);
    Vantor::MenuController::Register(registry);
}

}  // namespace tilebook
