#pragma once

#include "platform/component.h"

namespace platform {
class ComponentRegistry;
class Object;
}  // namespace platform

namespace Orvo {

// Lets a number circle drop from where it appears until it rests on the platform, and then ride
// with it as the platform sinks or rises. The circle and the platform share a parent; both are
// widgets centred on their pivots. Main thread only.
class NumberCircleFall : public platform::Component {
  public:
    // Configured: the platform, and the falling speed in layout pixels per second.
    platform::Object* ground = nullptr;
    float fallSpeed = 500.0f;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;
};

}  // namespace Orvo
