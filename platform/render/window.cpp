/*
 * Opens either a real SDL window or a picture in memory and drives both through one SDL renderer
 * and one scene renderer. Open builds the parts in dependency order and the destructor takes them
 * down in reverse. Once attached to a runtime, Poll turns queued and SDL events into input, routes
 * pointers to widgets and switches text input on or off, while Render clears, draws, optionally
 * copies and presents a frame. Area supplies the pixel rectangle that drawing, routing and touch
 * scaling share. Screenshots start from LastFrame, which reads the memory picture directly or
 * returns the copy Render kept.
 */
#include "platform/render/window.h"

#include "platform/render/texture_cache.h"
#include "platform/widgets/text_entry.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <SDL_image.h>
#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace platform::render {

namespace {
// Clamps before scaling, so out-of-range colours saturate instead of wrapping in the 8-bit result:
// 0.5 gives 127.5, which rounds to 128, and 1.7 gives 255.
Uint8 Channel(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

StatusOr<std::unique_ptr<Window>> Window::Open(const WindowOptions& options) {
    if (options.width <= 0 || options.height <= 0)
        return Status::Error("a window needs a positive size");
    // The constructor is private, so std::make_unique cannot reach it. From here on an early
    // return destroys the half-built window, and the destructor has to cope with parts that were
    // not made yet.
    std::unique_ptr<Window> window(new Window(options));
    if (TTF_Init() != 0)
        return Status::Error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);

    if (options.offscreen) {
        // The software renderer draws straight into this surface, which is why LastFrame can read
        // it without a readback. Its pixel format must stay in step with the channel conversion
        // there.
        window->m_surface.reset(
            SDL_CreateRGBSurfaceWithFormat(0, options.width, options.height, 32, TextureFormat()));
        if (!window->m_surface)
            return Status::Error(std::string("cannot make the offscreen picture: ") + SDL_GetError());
        window->m_renderer.reset(SDL_CreateSoftwareRenderer(window->m_surface.get()));
        if (!window->m_renderer)
            return Status::Error(std::string("cannot start the software renderer: ") + SDL_GetError());
    } else {
        // Touches come as our own pointer events; SDL's copies of them as mouse events would double them.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        // Asks for linear filtering of scaled textures. SDL reads the hint when a texture is
        // created, so it has to be set before the scene makes any.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            return Status::Error(std::string("cannot start SDL video: ") + SDL_GetError());
        }
        // Set only after SDL started, because the destructor uses it to decide whether to shut
        // video down and Poll to decide whether there are SDL events to read.
        window->m_videoStarted = true;
        int width = options.width;
        int height = options.height;
        SDL_Rect usable{};
        // The 1.0 in the minimum means a window is only ever shrunk. For 720 x 1280 on a usable
        // area of 1366 x 728, height gives 0.92 * 728 / 1280 = 0.523 and width 1.82, so the window
        // becomes 376 x 669. If the bounds cannot be read, the requested size stands.
        if (options.fitToDisplay && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
            usable.h > 0) {
            // Room is left for the window's title bar and borders, which the usable bounds include.
            const double scale = std::min({1.0, 0.92 * usable.h / height, 0.96 * usable.w / width});
            width = std::max(1, static_cast<int>(width * scale));
            height = std::max(1, static_cast<int>(height * scale));
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window->m_window.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                                SDL_WINDOWPOS_CENTERED, width, height, flags));
        if (!window->m_window)
            return Status::Error(std::string("cannot open a window: ") + SDL_GetError());
        // Virtual displays have no GPU: their window surface is plain memory, and probing for a
        // GPU-backed one only loads drivers.
        const char* videoDriver = SDL_GetCurrentVideoDriver();
        // The driver name may be null, which std::string must not be built from.
        const std::string driverName = videoDriver ? videoDriver : "";
        const bool virtualDisplay = driverName == "offscreen" || driverName == "dummy";
        if (virtualDisplay) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        } else {
            window->m_renderer.reset(
                SDL_CreateRenderer(window->m_window.get(), -1, SDL_RENDERER_ACCELERATED));
        }
        // Reached with no renderer in two cases: a virtual display, which skipped the accelerated
        // attempt, and a real one where that attempt failed. Both fall back to software drawing.
        if (!window->m_renderer) {
            window->m_renderer.reset(SDL_CreateRenderer(window->m_window.get(), -1, SDL_RENDERER_SOFTWARE));
        }
        if (!window->m_renderer)
            return Status::Error(std::string("cannot draw into the window: ") + SDL_GetError());
        // Typed text is asked for only while a text entry has the focus (on a tablet this is what
        // shows and hides the on-screen keyboard).
        SDL_StopTextInput();
    }
    // Applies to filled rectangles and lines, so their alpha counts; textures carry a blend mode
    // of their own.
    SDL_SetRenderDrawBlendMode(window->m_renderer.get(), SDL_BLENDMODE_BLEND);
    window->m_scene = std::make_unique<SceneRenderer>(window->m_renderer.get());
    return window;
}

// Detaches first, so the runtime is not left with pointers to a destroyed window. This calls into
// the runtime, which therefore has to outlive an attached window.
Window::~Window() {
    if (m_runtime) {
        m_runtime->SetEventPump(nullptr);
        m_runtime->SetRenderer(nullptr);
    }
    // Textures go before their renderer, the renderer before its window or surface.
    m_scene.reset();
    m_renderer.reset();
    m_window.reset();
    m_surface.reset();
    // Members are normally destroyed after this body ends, which would be after SDL has shut down;
    // the explicit resets above make sure the handles are gone before these calls.
    if (m_videoStarted) {
        SDL_StopTextInput();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    IMG_Quit();
    TTF_Quit();
}

void Window::Attach(Runtime& runtime) {
    m_runtime = &runtime;
    runtime.SetEventPump(this);
    runtime.SetRenderer(this);
}

// Asks the renderer rather than trusting the options, since a real window may have been shrunk to
// fit, resized by the user or opened on a high-density screen. The options serve only while there
// is no renderer.
widgets::Rect Window::Area() const {
    int width = m_options.width;
    int height = m_options.height;
    if (m_renderer)
        SDL_GetRendererOutputSize(m_renderer.get(), &width, &height);
    return {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
}

// Scales by the ratio of drawing pixels to window units: with a 720-unit window drawn at 1440
// pixels, x = 100 becomes 200. Offscreen there is no window and positions are already pixels. The
// lower bound of 1 keeps a zero-sized window from dividing by zero.
Vec2 Window::ToDrawingPixels(float x, float y) const {
    // Mouse positions are in window units, which differ from drawing pixels on high-density screens.
    if (!m_window)
        return {x, y};
    int windowWidth = 1, windowHeight = 1;
    SDL_GetWindowSize(m_window.get(), &windowWidth, &windowHeight);
    const widgets::Rect area = Area();
    return {x * area.width / std::max(windowWidth, 1), y * area.height / std::max(windowHeight, 1)};
}

// Queued input goes first and is cleared, so each item is delivered once. Queued pointer positions
// are passed on unconverted, so callers give them in drawing pixels.
void Window::Poll(Input& input) {
    for (const PointerEvent& event : m_queuedPointer) input.Pointer(event);
    m_queuedPointer.clear();
    if (!m_queuedText.empty())
        input.Type(m_queuedText);
    m_queuedText.clear();
    if (m_queuedBack)
        input.PressBack();
    m_queuedBack = false;

    // Offscreen windows never start SDL video, so they take input from the queues alone.
    if (m_videoStarted) {
        const widgets::Rect area = Area();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    input.RequestQuit();
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // Other mouse buttons are ignored, so a right click cannot press a widget.
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        const Vec2 point = ToDrawingPixels(static_cast<float>(event.button.x),
                                                           static_cast<float>(event.button.y));
                        input.Pointer({event.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down
                                                                         : PointerEvent::Kind::Up,
                                       point.x, point.y});
                    }
                    break;
                case SDL_MOUSEMOTION: {
                    const Vec2 point = ToDrawingPixels(static_cast<float>(event.motion.x),
                                                       static_cast<float>(event.motion.y));
                    input.Pointer({PointerEvent::Kind::Move, point.x, point.y});
                    break;
                }
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION: {
                    const auto kind = event.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                                      : event.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                                   : PointerEvent::Kind::Move;
                    // SDL reports touches as fractions of the window from 0 to 1, so they are
                    // multiplied by the drawing area directly, without ToDrawingPixels: 0.5 across
                    // 720 pixels is 360.
                    input.Pointer({kind, event.tfinger.x * area.width, event.tfinger.y * area.height});
                    break;
                }
                case SDL_TEXTINPUT:
                    input.Type(event.text.text);
                    break;
                case SDL_KEYDOWN:
                    // Escape on a keyboard and the Android back key mean the same thing here.
                    if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK)
                        input.PressBack();
                    // Backspace and Enter produce no SDL_TEXTINPUT event, so they are sent as
                    // control characters through the same path as typed text. Key repeats are not
                    // filtered out, so holding Backspace keeps sending it.
                    if (event.key.keysym.sym == SDLK_BACKSPACE)
                        input.Type("\b");
                    if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                        input.Type("\n");
                    break;
                case SDL_WINDOWEVENT:
                    if (m_runtime && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                        m_runtime->SetFocus(true);
                    if (m_runtime && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                        m_runtime->SetFocus(false);
                    break;
                // On mobile systems, going to the background and coming back is reported by these
                // application events; they lead to the same focus calls as the window events
                // above.
                case SDL_APP_WILLENTERBACKGROUND:
                    if (m_runtime)
                        m_runtime->SetFocus(false);
                    break;
                case SDL_APP_DIDENTERFOREGROUND:
                    if (m_runtime)
                        m_runtime->SetFocus(true);
                    break;
                case SDL_RENDER_TARGETS_RESET:
                    // Some drivers drop what was drawn into targets (a lost graphics context).
                    m_scene->cache().ForgetTargetPictures();
                    break;
                default:
                    break;
            }
        }
    }
    // Routing comes after the event loop, once this poll's input has been gathered.
    if (m_runtime)
        m_router.Route(*m_runtime, Area());
    if (m_videoStarted) {
        // Checked after routing, so a change of text focus made there takes effect in the same
        // poll. SDL is called only when the wanted state differs from the current one, not on
        // every frame.
        const bool wanted = widgets::TextEntry::AnyFocused();
        if (wanted != (SDL_IsTextInputActive() == SDL_TRUE)) {
            if (wanted) {
                SDL_StartTextInput();
            } else {
                SDL_StopTextInput();
            }
        }
    }
}

void Window::Render(Runtime& runtime) {
    SDL_Renderer* renderer = m_renderer.get();
    const Color& clear = m_options.clearColor;
    SDL_SetRenderDrawColor(renderer, Channel(clear.r), Channel(clear.g), Channel(clear.b), 255);
    SDL_RenderClear(renderer);
    m_scene->Draw(runtime, Area());
    // The copy must be taken before SDL_RenderPresent, after which the back buffer's contents are
    // undefined. Offscreen drawing needs no copy because its surface keeps the pixels.
    if (m_window && m_options.keepLastFrame) {
        const widgets::Rect area = Area();
        // The matrix is reallocated only when the drawing size changes; its step is passed as the
        // pitch so SDL writes rows where OpenCV expects them.
        m_lastFrame.create(static_cast<int>(area.height), static_cast<int>(area.width), CV_8UC4);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, m_lastFrame.data,
                                 static_cast<int>(m_lastFrame.step)) != 0) {
            spdlog::warn("Cannot read the drawn frame: {}", SDL_GetError());
            // Dropping the buffer makes LastFrame return an empty picture instead of a stale or
            // partly written one.
            m_lastFrame.release();
        }
    }
    SDL_RenderPresent(renderer);
}

// Both paths return pixels of their own, so the caller may change the result and later frames do
// not alter it.
cv::Mat Window::LastFrame() const {
    if (m_surface) {
        if (SDL_MUSTLOCK(m_surface.get()))
            SDL_LockSurface(m_surface.get());
        // This matrix only borrows the surface's memory, with the pitch as row stride. The
        // conversion writes into a separate matrix, which stays valid after the unlock.
        const cv::Mat view(m_surface->h, m_surface->w, CV_8UC4, m_surface->pixels,
                           static_cast<std::size_t>(m_surface->pitch));
        cv::Mat copy;
        cv::cvtColor(view, copy, cv::COLOR_BGRA2RGBA);  // TextureFormat()'s bytes are B, G, R, A
        if (SDL_MUSTLOCK(m_surface.get()))
            SDL_UnlockSurface(m_surface.get());
        return copy;
    }
    return m_lastFrame.clone();
}

Status Window::SaveScreenshot(const std::filesystem::path& file) const {
    cv::Mat frame = LastFrame();
    if (frame.empty())
        return Status::Error("no frame has been drawn to save");
    // The picture is opaque whatever the widgets' alpha left in the target.
    for (int y = 0; y < frame.rows; ++y) {
        // Changes only the local copy from LastFrame, not the surface or the kept frame.
        auto* row = frame.ptr<cv::Vec4b>(y);
        for (int x = 0; x < frame.cols; ++x) row[x][3] = 255;
    }
    // The surface borrows the pixels of `frame`, which is declared earlier and so is destroyed
    // after it.
    SurfaceHandle surface(SDL_CreateRGBSurfaceWithFormatFrom(
        frame.data, frame.cols, frame.rows, 32, static_cast<int>(frame.step), SDL_PIXELFORMAT_RGBA32));
    if (!surface)
        return Status::Error(std::string("cannot wrap the frame: ") + SDL_GetError());
    if (IMG_SavePNG(surface.get(), file.string().c_str()) != 0) {
        return Status::Error("cannot write " + file.string() + ": " + IMG_GetError());
    }
    return Status::Ok();
}

}  // namespace platform::render
