#pragma once

namespace platform {
class ComponentRegistry;
}

namespace tilebook {

// Registers the components of the app's own screens (the tile readout). The virtual table's
// pointer, which the table view puts over its camera preview, is the virtual table's own
// component: the app registers it with the other components (RegisterAppComponents).
void RegisterScreenComponents(platform::ComponentRegistry& registry);

}  // namespace tilebook
