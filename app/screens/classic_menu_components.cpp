#include "app/screens/classic_menu_components.h"

#include "app/screens/device_adjustment_controller.h"
#include "app/screens/main_menu.h"

namespace tilebook {

void RegisterClassicMenuComponents(platform::ComponentRegistry& registry) {
    DeviceAdjustmentController::Register(registry);
    Orvo::MainMenu::Register(registry);
}

}  // namespace tilebook
