#pragma once

#include "platform/component.h"

#include <functional>

namespace Orvo {

// A screen's closing animation. OnLeave plays it and then runs `action` once (typically the load
// of the next screen); a transition that never completes keeps the screen. Main thread only.
class LeaveTransition : public platform::Component {
  public:
    virtual void OnLeave(std::function<void()> action) = 0;
};

}  // namespace Orvo
