#pragma once

namespace platform {
class ComponentRegistry;
}

namespace tilebook {

// Registers the components of the app's own screens: the tile readout, and the virtual table's
// pointer that the table view puts over its camera preview.
void RegisterScreenComponents(platform::ComponentRegistry& registry);

}  // namespace tilebook
