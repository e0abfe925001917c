#include "app/screens/screen_components.h"

#include "app/screens/tile_readout.h"
#include "sim/virtual_table_pointer.h"

namespace tilebook {

void RegisterScreenComponents(platform::ComponentRegistry& registry) {
    TileReadout::Register(registry);
    sim::RegisterVirtualTableComponents(registry);
}

}  // namespace tilebook
