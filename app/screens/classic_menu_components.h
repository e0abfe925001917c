#pragma once

namespace platform {
class ComponentRegistry;
}

namespace tilebook {

// Registers the components of the sign-up, device-adjustment, classic menu, debug and prototype
// games menu screens.
void RegisterClassicMenuComponents(platform::ComponentRegistry& registry);

}  // namespace tilebook
