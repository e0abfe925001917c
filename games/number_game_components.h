#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo {

// Registers the number games, the shape game and the scene props.
void RegisterNumberGameComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo
