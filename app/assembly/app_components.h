#pragma once

namespace platform {
class ComponentRegistry;
}

namespace tilebook {

// Registers every component that the app's scene files may name: the game state, the services,
// the widgets, the transitions, the camera, the recognizers, the book screens, the colouring
// capture, the app's own screens and the virtual table's pointer. The app calls it once on its
// runtime's registry; screen tests call it on theirs so that a screen loads as it does in the app.
// Main thread.
void RegisterAppComponents(platform::ComponentRegistry& registry);

}  // namespace tilebook
