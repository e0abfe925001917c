#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Time as the screens see it. Frame time is the length of the last frame in seconds; game time is
// the sum of frame times since start (scaled by the time scale); real time is wall time since start
// and is never scaled. In fixed-step mode every frame lasts exactly the fixed step and nothing
// sleeps, which is how every test drives the app. Main thread only.
class Clock {
  public:
    // fixedStep > 0 selects fixed-step mode with frames of that many seconds.
    explicit Clock(double fixedStep = 0.0);

    float FrameTime() const { return static_cast<float>(m_frameTime); }
    double GameTime() const { return m_gameTime; }
    double RealTime() const;
    std::int64_t FrameCount() const { return m_frameCount; }

    void SetTimeScale(float scale) { m_timeScale = scale; }
    float TimeScale() const { return m_timeScale; }

    // Frames per second the real-time loop does not exceed; 0 for no cap.
    void SetFrameRateCap(int framesPerSecond) { m_frameRateCap = framesPerSecond; }
    int FrameRateCap() const { return m_frameRateCap; }

    bool IsFixedStep() const { return m_fixedStep > 0.0; }

    // Called by the frame loop at the start of each frame: waits for the frame-rate cap (real mode
    // only), then advances frame time, game time and the frame count.
    void BeginFrame();

  private:
    using SteadyClock = std::chrono::steady_clock;

    double m_fixedStep;
    double m_frameTime = 0.0;
    double m_gameTime = 0.0;
    float m_timeScale = 1.0f;
    int m_frameRateCap = 60;
    std::int64_t m_frameCount = 0;
    SteadyClock::time_point m_start;
    SteadyClock::time_point m_lastFrame;
    double m_fixedRealTime = 0.0;
};

}  // namespace platform
