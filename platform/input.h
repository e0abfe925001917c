#pragma once

#include <string>
#include <vector>

namespace platform {

// A pointer (mouse or touch) event in window pixels, origin at the top left.
struct PointerEvent {
    enum class Kind { Down, Up, Move };
    Kind kind;
    float x;
    float y;
};

// What the user did during the current frame. The event pump (a window backend, or a test) feeds
// it before the frame's per-frame calls; everything is cleared when the next frame begins.
// Main thread only.
class Input {
  public:
    // The escape key on a desktop, the back key on Android.
    bool BackPressed() const { return m_backPressed; }
    // Characters typed in this frame, UTF-8, in order; "\b" for backspace, "\n" for enter.
    const std::string& TypedText() const { return m_typed; }
    bool QuitRequested() const { return m_quitRequested; }
    const std::vector<PointerEvent>& PointerEvents() const { return m_pointerEvents; }
    float PointerX() const { return m_pointerX; }
    float PointerY() const { return m_pointerY; }
    bool PointerHeld() const { return m_pointerHeld; }

    void PressBack() { m_backPressed = true; }
    void Type(const std::string& text) { m_typed += text; }
    void RequestQuit() { m_quitRequested = true; }
    void Pointer(PointerEvent event);

    // Called by the frame loop at the start of each frame.
    void BeginFrame();

  private:
    bool m_backPressed = false;
    bool m_quitRequested = false;
    std::string m_typed;
    std::vector<PointerEvent> m_pointerEvents;
    float m_pointerX = 0;
    float m_pointerY = 0;
    bool m_pointerHeld = false;
};

// Feeds Input from the operating system once per frame (the window backend implements it).
class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void Poll(Input& input) = 0;
};

}  // namespace platform
