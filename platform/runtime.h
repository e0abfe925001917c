#pragma once

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/screen_manager.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class PreferenceStore;
class RoutineRunner;
class CallScheduler;

// Draws a frame (the window backend implements it; headless runs have none).
class FrameRenderer {
  public:
    virtual ~FrameRenderer() = default;
    virtual void Render(Runtime& runtime) = 0;
};

struct RuntimeOptions {
    // Seconds per frame in fixed-step mode; 0 runs on the real clock.
    double fixedStep = 1.0 / 60.0;
    std::vector<std::filesystem::path> sceneFolders;
    std::uint64_t randomSeed = 1;
};

// The frame loop and everything a screen reaches through its components. One frame is:
//   input → start calls → per-frame calls → scheduled calls → routines → after-per-frame calls →
//   render → end-of-frame routines → deferred destruction → pending screen load.
// Main thread only; a test makes its own Runtime in fixed-step mode and calls Step.
class Runtime {
  public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime made last that still exists, for the class-wide operations of services that have
    // no component at hand; null when there is none.
    static Runtime* Current();

    Clock& clock() { return m_clock; }
    Input& input() { return m_input; }
    Random& random() { return m_random; }
    ComponentRegistry& registry() { return m_registry; }
    ScreenManager& screens() { return *m_screens; }
    RoutineRunner& routines() { return *m_routines; }
    CallScheduler& scheduler() { return *m_scheduler; }

    // The preference store; null until the app or a test sets one.
    PreferenceStore* preferences() { return m_preferences.get(); }
    void SetPreferences(std::unique_ptr<PreferenceStore> store);

    void SetEventPump(EventPump* pump) { m_pump = pump; }
    void SetRenderer(FrameRenderer* renderer) { m_renderer = renderer; }

    // Runs one frame.
    void Step();
    void Steps(int frames);
    // Runs frames until Quit (or a quit request from input); returns the exit status.
    int RunUntilQuit();
    // Ends RunUntilQuit after this frame; every live component gets OnQuit first.
    void Quit();
    bool QuitRequested() const { return m_quitRequested; }

    // The app gained or lost focus (or was sent to the background).
    void SetFocus(bool focused);

    // A new top-level object in the running screen, live at once.
    Object& CreateObject(std::string name);
    // Moves a top-level object (or the top-level ancestor of `object`) to the persistent set, which
    // survives screen loads.
    void KeepAcrossScreens(Object& object);
    // Destroys `object` and its subtree: disable and destroy calls happen now (routines and
    // scheduled calls of its components stop now), the memory goes at the end of the frame.
    void Destroy(Object& object);
    // Destroys one component the same way.
    void Destroy(Component& component);

    // The object at `path` in the running screen, then among the persistent objects.
    Object* Find(const std::string& path);
    // The first T in the running screen or the persistent set (active objects only).
    template <typename T>
    T* FindComponent() {
        if (auto* found = screens().ScreenRoot().GetComponentInChildren<T>())
            return found;
        return screens().PersistentRoot().GetComponentInChildren<T>();
    }

    // True while the frame loop is inside its end-of-frame phase.
    bool InEndOfFramePhase() const { return m_inEndOfFrame; }

  private:
    void ForEachLiveComponent(const std::function<void(Component&)>& call);
    void CollectGarbage();

    Clock m_clock;
    Input m_input;
    Random m_random;
    ComponentRegistry m_registry;
    std::unique_ptr<RoutineRunner> m_routines;
    std::unique_ptr<CallScheduler> m_scheduler;
    std::unique_ptr<PreferenceStore> m_preferences;
    std::unique_ptr<ScreenManager> m_screens;
    EventPump* m_pump = nullptr;
    FrameRenderer* m_renderer = nullptr;
    std::vector<Object*> m_destroyQueue;
    std::vector<Component*> m_componentDestroyQueue;
    Runtime* m_previous = nullptr;
    bool m_quitRequested = false;
    bool m_inEndOfFrame = false;
    bool m_inFrame = false;
};

}  // namespace platform
