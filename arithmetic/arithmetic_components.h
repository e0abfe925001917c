#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Vantor {

// Registers the arithmetic game's components: the manager, its generators and the balloon.
void RegisterArithmeticComponents(platform::ComponentRegistry& registry);

}  // namespace Vantor
