#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Vantor {

// Registers the colouring page processor and ExtractFromImage with their configured fields.
void RegisterCaptureComponents(platform::ComponentRegistry& registry);

}  // namespace Vantor
