#pragma once

#include "platform/component.h"
#include "platform/event.h"

namespace platform::widgets {
class Image;
}

namespace Orvo {

// Fills a progress image over `m_totalFillTime` seconds and then raises `m_onTimerCompletion`
// once. Every time it is shown it starts again from empty. Main thread only.
class TimerActionInvoke : public platform::Component {
  public:
    platform::widgets::Image* m_fillImage = nullptr;
    float m_totalFillTime = 3.0f;
    platform::Event<> m_onTimerCompletion;
    bool istimerCompleted = false;
    float m_timeElapsed = 0.0f;

  protected:
    void OnEnable() override;
    void OnFrame() override;

  private:
    void SetFill(float amount);
};

}  // namespace Orvo
