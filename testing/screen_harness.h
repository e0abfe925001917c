#pragma once

#include "platform/audio/audio_driver.h"
#include "platform/input.h"
#include "platform/math_types.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/layout.h"
#include "sim/table_scene.h"
#include "sim/virtual_table_source.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class PreferenceStore;
namespace render {
class Window;
}
}  // namespace platform

namespace tilebook::testing {

struct ScreenHarnessOptions {
    // The offscreen window, in pixels; the desktop app's window by default.
    int width = 540;
    int height = 960;
    // What the virtual table shows when a screen's camera opens it (each opening starts afresh).
    sim::TableScene table = sim::EmptyBoardScene();
    // Scene folders searched before the app's own (a test's own scene files).
    std::vector<std::filesystem::path> sceneFolders;
    // After every frame, wait until each recognizer's worker has published the frame it was
    // handed, so that every run analyses the same frames whatever the machine's speed.
    bool waitForRecognizers = true;
};

// A screen as the app runs it, for tests: a fixed-step runtime (1/60 s a frame) with every app
// component registered, the app's scene folders and asset roots, a fresh preference store in a
// temporary data folder, an offscreen window that draws every frame and routes pointer input to
// widgets, the virtual table as every screen's camera, a silent audio driver that records what was
// played, and analytics off. The process-wide settings it changes (asset roots, the default
// camera, the virtual table's scene, the audio driver) are put back when it goes; analytics stays
// off. One harness at a time; main thread of a test.
//
//   ScreenHarness screen;
//   ASSERT_TRUE(screen.Load("WidgetGallery"));
//   screen.Step(120);
//   ASSERT_TRUE(screen.Press("Canvas/Play"));
//   EXPECT_EQ(screen.Audio().PlayedClips(), std::vector<std::string>{"success.wav"});
//
// Paths are child paths from the screen's top level ("Canvas/Readout/Text"), as in scene files.
// Lookups that fail record a test failure that names the path and the screen, and return null or
// an empty value, so a test goes on to its next check instead of crashing.
class ScreenHarness {
  public:
    explicit ScreenHarness(ScreenHarnessOptions options = {});
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    platform::Runtime& runtime() { return *m_runtime; }
    // Null when the window could not be opened (a failure has been recorded).
    platform::render::Window* window() { return m_window.get(); }
    // The data folder of this run; the preference store's file lives in it.
    const std::filesystem::path& DataFolder() const { return m_folder.path(); }
    // Null when the store could not be opened (a failure has been recorded).
    platform::PreferenceStore* Preferences() { return m_runtime->preferences(); }
    platform::audio::RecordingAudioDriver& Audio() { return m_audio; }

    // Loads the screen `name` and steps one frame, so that it is running and its components have
    // had their start calls. Fails with the loader's reason; the screen that ran stays.
    ::testing::AssertionResult Load(const std::string& name);
    // The same for the first screen of screens.json, as the app starts.
    ::testing::AssertionResult LoadFirst();
    const std::string& ScreenName() const;

    // Runs `frames` frames.
    void Step(int frames = 1);
    // Runs frames until `done` holds, at most `maxFrames` of them; `done` is checked before each
    // frame, so nothing runs when it holds already. Fails naming `what`, the frames run and the
    // screen when it never holds.
    ::testing::AssertionResult StepUntil(const std::function<bool()>& done, int maxFrames,
                                         const std::string& what);
    // Frames run since the harness started.
    int FramesRun() const { return m_framesRun; }

    // The object at `path` in the running screen (then among the persistent objects).
    platform::Object* Find(const std::string& path);
    // The component T on the object at `path`.
    template <typename T>
    T* Get(const std::string& path);
    // The text that the Text (or TextEntry) widget at `path` shows.
    std::string Text(const std::string& path);

    // The drawing area of the window, in pixels.
    platform::widgets::Rect WindowArea() const;
    // Where the widget at `path` is placed: its own rectangle and the map to window pixels.
    platform::widgets::Placement Placement(const std::string& path);
    // Where the widget at `path` is drawn, in window pixels, and its centre.
    platform::widgets::Rect WindowBounds(const std::string& path) { return Placement(path).WindowBounds(); }
    platform::Vec2 WindowCentre(const std::string& path) { return Placement(path).WindowCentre(); }

    // Presses and releases the pointer on the centre of the widget at `path`, one frame each, as a
    // tap of the user's: the events go through the window's input, so hit testing decides who gets
    // them. Fails without pressing when the widget is hidden, or when the press would land on
    // another widget or on none (covered, not interactable, off the window).
    ::testing::AssertionResult Press(const std::string& path);
    // A pointer event at a window pixel, then one frame.
    void Pointer(platform::PointerEvent::Kind kind, platform::Vec2 windowPixel);
    // Press and release at a window pixel, one frame each, whatever lies there.
    void Tap(platform::Vec2 windowPixel);

    // The last drawn frame, RGBA, row 0 at the top, owned by the caller; empty before the first
    // frame or without a window.
    cv::Mat Screenshot() const;
    // Writes the last drawn frame as a PNG; fails with the reason.
    ::testing::AssertionResult SaveScreenshot(const std::filesystem::path& file) const;
    // One pixel of the last drawn frame (R, G, B, A); zero when it is outside the frame.
    cv::Vec4b Pixel(platform::Vec2 windowPixel) const;

    // The virtual table that the running screen's camera plays, to read the ground truth of its
    // last frame or to lay and move pieces (changes show from the next frame). Null when the screen
    // has no camera or it has not opened yet.
    sim::VirtualTableSource* Table();

  private:
    void WaitForRecognizers();
    std::string Where() const;

    ScreenHarnessOptions m_options;
    // Process-wide settings put back when the harness goes.
    std::vector<std::filesystem::path> m_previousAssetRoots;
    std::string m_previousCameraSource;

    // Declared before the runtime: the runtime's sound players stop their voices on it as they go.
    platform::audio::RecordingAudioDriver m_audio;
    platform::audio::ScopedDriver m_useAudio{m_audio};
    TempFolder m_folder{"tilebook-screen"};
    std::unique_ptr<platform::Runtime> m_runtime;
    std::unique_ptr<platform::render::Window> m_window;
    int m_framesRun = 0;
};

template <typename T>
T* ScreenHarness::Get(const std::string& path) {
    platform::Object* object = Find(path);
    if (!object)
        return nullptr;
    T* component = object->GetComponent<T>();
    if (!component)
        ADD_FAILURE() << "'" << path << "' has no component of the type asked for" << Where();
    return component;
}

}  // namespace tilebook::testing
