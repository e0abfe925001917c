#pragma once

#include "platform/component.h"

namespace platform {

// One opacity for everything on its object and below it: 0 transparent, 1 opaque. Nested groups
// multiply. Main thread only.
class OpacityGroup : public Component {
  public:
    float alpha = 1.0f;
};

}  // namespace platform
