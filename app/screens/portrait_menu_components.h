#pragma once

namespace platform {
class ComponentRegistry;
}

namespace tilebook {

// Registers the components of the splash and the portrait menu's screens: "ActivityCounter",
// "SplashScreen", "MainMenu2", "OnScreenKeyboard" and "InstructionScreen".
void RegisterPortraitMenuComponents(platform::ComponentRegistry& registry);

}  // namespace tilebook
