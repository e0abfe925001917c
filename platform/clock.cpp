#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace platform {

Clock::Clock(double fixedStep) : m_fixedStep(fixedStep), m_start(SteadyClock::now()), m_lastFrame(m_start) {}

double Clock::RealTime() const {
    if (IsFixedStep()) {
        // Tests must repeat, so in fixed-step mode real time advances with the frames too.
        return m_fixedRealTime;
    }
    return std::chrono::duration<double>(SteadyClock::now() - m_start).count();
}

void Clock::BeginFrame() {
    double elapsed;
    if (IsFixedStep()) {
        elapsed = m_fixedStep;
        m_fixedRealTime += m_fixedStep;
    } else {
        auto now = SteadyClock::now();
        if (m_frameRateCap > 0) {
            auto minimum = std::chrono::duration<double>(1.0 / m_frameRateCap);
            auto due = m_lastFrame + std::chrono::duration_cast<SteadyClock::duration>(minimum);
            if (now < due) {
                std::this_thread::sleep_until(due);
                now = SteadyClock::now();
            }
        }
        elapsed = std::chrono::duration<double>(now - m_lastFrame).count();
        m_lastFrame = now;
        // A long stall (a debugger, a slow load) must not make every timer fire at once.
        elapsed = std::min(elapsed, 0.25);
    }
    m_frameTime = elapsed * m_timeScale;
    m_gameTime += m_frameTime;
    ++m_frameCount;
}

}  // namespace platform
