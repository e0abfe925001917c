#pragma once

#include "platform/camera/camera_frame_helper.h"
#include "platform/component.h"

#include <string>

namespace platform {
class Runtime;
namespace widgets {
class Text;
}
}  // namespace platform

namespace tilebook {

// A line across the top of every screen that says what happened to the camera, so that a parent
// is never left with a blank preview and "Place a Tile": why the camera could not be opened or
// stopped (until it delivers again), or, for a few seconds, that the virtual table stands in for
// a missing camera. It lives on a persistent object drawn above every screen.
class CameraNotice : public platform::Component {
  public:
    // Seconds that a passing note (the virtual table) stays.
    static constexpr float kPassingSeconds = 8.0f;

    // What a screen's camera went through: a failure is shown until a camera is ready again.
    void Tell(const platform::CameraStatus& status);
    // Shows `message` for `seconds` of game time (negative: until replaced); empty hides.
    void ShowFor(const std::string& message, float seconds);
    // The line shown; empty when hidden.
    const std::string& Message() const { return m_message; }

  protected:
    void OnFrame() override;

  private:
    std::string m_message;
    // Game time at which a passing note goes; negative keeps the line until it is replaced.
    double m_hideAt = -1.0;
};

// Puts the notice above every screen of `runtime` and makes every camera tell it. `virtualTable`:
// the default camera is the virtual table standing in for a missing one, which the notice says
// when the first camera screen opens it.
CameraNotice& InstallCameraNotice(platform::Runtime& runtime, bool virtualTable);

}  // namespace tilebook
