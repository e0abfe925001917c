/*
 * Passes the registry on to TileReadout, the one component registered here.
 */
#include "app/screens/screen_components.h"

#include "app/screens/tile_readout.h"

namespace tilebook {

void RegisterScreenComponents(platform::ComponentRegistry& registry) {
    TileReadout::Register(registry);
}

}  // namespace tilebook
