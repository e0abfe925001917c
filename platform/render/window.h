#pragma once

#include "platform/input.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/sdl_handles.h"
#include "platform/runtime.h"
#include "platform/status.h"
#include "platform/widgets/pointer_router.h"

#include <opencv2/core/mat.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform::render {

struct WindowOptions {
    std::string title = "Tilebook";
    // Window (or offscreen picture) size in pixels.
    int width = 720;
    int height = 1280;
    // Draws into a picture in memory with the software renderer: no display or video driver is
    // needed at all (tests, --headless, screenshots in CI).
    bool offscreen = false;
    // Keeps a copy of each drawn frame in a window, so that SaveScreenshot can write it.
    bool keepLastFrame = false;
    // A real window is made smaller, keeping its proportions, when the display it opens on
    // cannot show it whole (a 1366 x 768 laptop and a portrait window).
    bool fitToDisplay = true;
    // A real window fills the display it opens on.
    bool fullscreen = false;
    // Colour behind everything (the letterbox bars of a canvas that does not fill the window).
    Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
};

// The one piece of the app that talks to SDL's video, font and picture libraries: it opens a
// window (or an offscreen picture), feeds the frame loop with the user's input (mouse and touch as
// pointer events that reach the top-most pressable widget, typed text, the back key, quit, focus)
// and draws every frame with a SceneRenderer. Attach it to a Runtime to use it:
//   auto window = platform::render::Window::Open({.title = "Tilebook", .width = 720, .height = 1280});
//   if (window.ok()) window.value()->Attach(runtime);
// Main thread only; one Window at a time.
class Window : public EventPump, public FrameRenderer {
  public:
    // Opens SDL (video only for a real window), SDL_ttf and SDL_image; fails with the reason.
    static StatusOr<std::unique_ptr<Window>> Open(const WindowOptions& options);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Becomes the runtime's event pump and renderer (and detaches itself when destroyed).
    void Attach(Runtime& runtime);

    void Poll(Input& input) override;
    void Render(Runtime& runtime) override;

    // Input for the next Poll, as if the user made it (headless tests and tools).
    void QueuePointer(PointerEvent event) { m_queuedPointer.push_back(event); }
    void QueueText(const std::string& text) { m_queuedText += text; }
    void QueueBack() { m_queuedBack = true; }

    // The last drawn frame, RGBA, row 0 at the top (empty before the first frame, or in a window
    // without keepLastFrame).
    cv::Mat LastFrame() const;
    // Writes the last drawn frame as a PNG; fails with the reason (no frame yet, unwritable path).
    Status SaveScreenshot(const std::filesystem::path& file) const;

    // The drawing area in pixels.
    widgets::Rect Area() const;
    bool IsOffscreen() const { return m_options.offscreen; }
    SceneRenderer& sceneRenderer() { return *m_scene; }
    widgets::PointerRouter& router() { return m_router; }

  private:
    explicit Window(const WindowOptions& options) : m_options(options) {}
    Vec2 ToDrawingPixels(float x, float y) const;

    WindowOptions m_options;
    Runtime* m_runtime = nullptr;
    bool m_videoStarted = false;
    WindowHandle m_window;
    SurfaceHandle m_surface;  // offscreen target
    RendererHandle m_renderer;
    std::unique_ptr<SceneRenderer> m_scene;
    widgets::PointerRouter m_router;
    cv::Mat m_lastFrame;  // windows with keepLastFrame
    std::vector<PointerEvent> m_queuedPointer;
    std::string m_queuedText;
    bool m_queuedBack = false;
};

}  // namespace platform::render
