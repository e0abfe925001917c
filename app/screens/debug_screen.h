#pragma once

#include "platform/component.h"

namespace platform {
class ComponentRegistry;
namespace widgets {
class Toggle;
}
}  // namespace platform

namespace Orvo {

// The debug screen's switch for the camera preview: when the screen starts the switch shows the
// game state's `isDebuging`; turning it calls the game state's EnableDebugMode through the
// switch's configured binding. The back key leads to the classic menu. Main thread only.
class DebugScreen : public platform::Component {
  public:
    // Configured: the on/off switch.
    platform::widgets::Toggle* debugToggle = nullptr;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;
};

}  // namespace Orvo
