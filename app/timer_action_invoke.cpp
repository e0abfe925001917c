#include "app/timer_action_invoke.h"

#include "platform/runtime.h"
#include "platform/widgets/image.h"

#include <spdlog/spdlog.h>

namespace Orvo {

namespace {
// Frame times summed in single precision fall short of the total by a few ulps (180 steps of 1/60
// give 2.9999998); this much earlier still counts as reached, far less than any frame.
constexpr float kReachedTolerance = 1e-4f;
}  // namespace

void TimerActionInvoke::SetFill(float amount) {
    if (m_fillImage && !m_fillImage->IsDestroyed())
        m_fillImage->SetFillAmount(amount);
}

void TimerActionInvoke::OnEnable() {
    m_timeElapsed = 0.0f;
    SetFill(0.0f);
    istimerCompleted = false;
}

void TimerActionInvoke::OnFrame() {
    if (istimerCompleted)
        return;
    m_timeElapsed += runtime().clock().FrameTime();
    SetFill(m_totalFillTime > 0.0f ? m_timeElapsed / m_totalFillTime : 1.0f);
    if (m_timeElapsed + kReachedTolerance >= m_totalFillTime) {
        istimerCompleted = true;
        spdlog::info("Timer Completed");
        m_onTimerCompletion.Invoke();
    }
}

}  // namespace Orvo
