#pragma once

namespace platform {
class ComponentRegistry;
}

// Registers the long-lived service components for screen files: "PlayerPrefManager",
// "LevelManager" and "Analytics".
void RegisterServiceComponents(platform::ComponentRegistry& registry);
