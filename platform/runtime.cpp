/*
 * Owns the services of one running app and drives its frames. Step applies a pending screen,
 * starts new components and then calls the components phase by phase through ForEachLiveComponent,
 * with scheduled calls, routines and rendering at fixed places between. Destroy tears components
 * down at once but only queues raw pointers; CollectGarbage frees the memory later. In Step it
 * runs before each ApplyPendingLoad, because a load drops the old screen into which those pointers
 * may lead.
 */
#include "platform/runtime.h"

#include "platform/call_scheduler.h"
#include "platform/component.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/routine_runner.h"

#include <algorithm>

namespace platform {

namespace {
Runtime* g_current = nullptr;

// Depth first, an object's own components before those of its children. Indexes with a fresh size
// at each step let fn add to either list without breaking the walk.
template <typename Fn>
void VisitComponents(Object& object, Fn&& fn) {
    for (std::size_t i = 0; i < object.Components().size(); ++i) fn(*object.Components()[i]);
    for (std::size_t i = 0; i < object.Children().size(); ++i) VisitComponents(*object.Children()[i], fn);
}
}  // namespace

Runtime::Runtime(RuntimeOptions options)
    : m_clock(options.fixedStep),
      m_random(options.randomSeed),
      m_routines(std::make_unique<RoutineRunner>(m_clock)),
      m_scheduler(std::make_unique<CallScheduler>(m_clock)) {
    InitLog();
    m_screens = std::make_unique<ScreenManager>(*this);
    m_screens->SetSceneFolders(std::move(options.sceneFolders));
    // Remembers the runtime that was current, so that the destructor can make it current again.
    m_previous = g_current;
    g_current = this;
}

Runtime* Runtime::Current() {
    return g_current;
}

Runtime::~Runtime() {
    // Screens go first: their components may still use the store, the routines and the scheduler.
    m_screens.reset();
    m_preferences.reset();
    if (g_current == this)
        g_current = m_previous;
}

void Runtime::SetPreferences(std::unique_ptr<PreferenceStore> store) {
    m_preferences = std::move(store);
}

void Runtime::ForEachLiveComponent(const std::function<void(Component&)>& call) {
    // A snapshot, so that components added during the walk wait for the next one.
    std::vector<std::weak_ptr<void>> alive;
    // Runs in step with `alive`: an earlier call may free a later component, so alive[i] is tested
    // before components[i] is used. Disabled components are collected too; callers filter for
    // themselves.
    std::vector<Component*> components;
    auto collect = [&](Component& component) {
        if (!component.IsDestroyed()) {
            components.push_back(&component);
            alive.push_back(component.Lifetime());
        }
    };
    VisitComponents(m_screens->ScreenRoot(), collect);
    VisitComponents(m_screens->PersistentRoot(), collect);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!alive[i].expired())
            call(*components[i]);
    }
}

void Runtime::Step() {
    m_inFrame = true;
    // Frees what was destroyed between frames. A load requested by then is applied next, so the
    // new screen's components can start in this same frame.
    CollectGarbage();
    m_screens->ApplyPendingLoad();
    m_clock.BeginFrame();
    m_input.BeginFrame();
    if (m_pump)
        m_pump->Poll(m_input);

    // Each component call is a fail-soft boundary (component.h): one that throws is disabled and
    // the rest of the frame goes on.
    ForEachLiveComponent([](Component& component) {
        if (component.IsActiveAndEnabled() && component.m_created && !component.m_started) {
            // Set before the call, so that OnStart is not repeated if it throws. A component that
            // is inactive now gets its OnStart in the first frame that finds it active.
            component.m_started = true;
            detail::GuardedCall(component, "OnStart", [&] { component.OnStart(); });
        }
    });
    // A new snapshot: components started above get OnFrame in the same frame, while those created
    // during OnStart are not started yet and wait for the next one.
    ForEachLiveComponent([](Component& component) {
        if (component.m_started && component.IsActiveAndEnabled())
            detail::GuardedCall(component, "OnFrame", [&] { component.OnFrame(); });
    });
    m_scheduler->RunDue();
    m_routines->ResumeFramePhase();
    // Runs after scheduled calls and routines, so OnAfterFrame sees what they changed and can
    // still adjust it before rendering.
    ForEachLiveComponent([](Component& component) {
        if (component.m_started && component.IsActiveAndEnabled())
            detail::GuardedCall(component, "OnAfterFrame", [&] { component.OnAfterFrame(); });
    });
    if (m_renderer)
        m_renderer->Render(*this);
    m_inEndOfFrame = true;
    m_routines->ResumeEndOfFramePhase();
    m_inEndOfFrame = false;
    CollectGarbage();
    m_screens->ApplyPendingLoad();
    m_inFrame = false;

    // A quit request from input takes effect only here, after the whole frame has run.
    if (m_input.QuitRequested() && !m_quitRequested)
        Quit();
}

void Runtime::Steps(int frames) {
    for (int i = 0; i < frames && !m_quitRequested; ++i) Step();
}

int Runtime::RunUntilQuit() {
    while (!m_quitRequested) Step();
    return 0;
}

void Runtime::Quit() {
    if (m_quitRequested)
        return;
    // Set before the calls, so that a Quit from inside OnQuit returns at once. The flag does not
    // cut the current frame short; Steps and RunUntilQuit test it between frames.
    m_quitRequested = true;
    ForEachLiveComponent(
        [](Component& component) { detail::GuardedCall(component, "OnQuit", [&] { component.OnQuit(); }); });
}

void Runtime::SetFocus(bool focused) {
    ForEachLiveComponent([focused](Component& component) {
        // Disabled components are told as well, since only creation is tested.
        if (component.m_created)
            detail::GuardedCall(component, "OnFocusChanged", [&] { component.OnFocusChanged(focused); });
    });
}

Object& Runtime::CreateObject(std::string name) {
    return m_screens->ScreenRoot().AddChild(std::move(name));
}

void Runtime::KeepAcrossScreens(Object& object) {
    // Climbs until the parent is a root, which has no parent itself. For root, A, B, C and a call
    // with C, top goes from C to B to A and stops there. A root passed in has no parent and is
    // left alone.
    Object* top = &object;
    while (top->Parent() && top->Parent()->Parent()) top = top->Parent();
    Object* parent = top->Parent();
    if (!parent || parent == &m_screens->PersistentRoot())
        return;
    auto detached = parent->DetachChild(*top);
    if (detached)
        m_screens->PersistentRoot().AdoptChild(std::move(detached));
}

void Runtime::Destroy(Object& object) {
    if (object.m_pendingDestroy)
        return;
    // Marked before the teardown, so that a second Destroy of this object from one of those calls
    // does nothing.
    object.m_pendingDestroy = true;
    VisitComponents(object, [](Component& component) { component.Teardown(); });
    m_destroyQueue.push_back(&object);
}

void Runtime::Destroy(Component& component) {
    if (component.IsDestroyed())
        return;
    component.Teardown();
    m_componentDestroyQueue.push_back(&component);
}

Object* Runtime::Find(const std::string& path) {
    if (Object* found = m_screens->ScreenRoot().Find(path))
        return found;
    return m_screens->PersistentRoot().Find(path);
}

// Components go before objects: each is reached through its owner, which must still exist, and
// freeing an object frees its components with it.
void Runtime::CollectGarbage() {
    for (Component* component : m_componentDestroyQueue) {
        Object& owner = component->object();
        // The owner may itself be queued; then it frees the component with the rest of it.
        if (owner.m_pendingDestroy)
            continue;
        auto& list = owner.m_components;
        list.erase(
            std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == component; }),
            list.end());
    }
    m_componentDestroyQueue.clear();
    // Deepest first is not needed: detaching an ancestor frees its queued descendants, so skip those.
    auto queue = std::move(m_destroyQueue);
    // The queue was moved to a local, so objects queued while others are being freed go to the
    // member list and wait for the next collection. The clear gives the moved-from vector a known
    // state.
    m_destroyQueue.clear();
    for (Object* object : queue) {
        bool ancestorQueued = false;
        for (Object* node = object->Parent(); node; node = node->Parent()) {
            if (node->m_pendingDestroy)
                ancestorQueued = true;
        }
        if (ancestorQueued)
            continue;
        if (Object* parent = object->Parent())
            parent->DetachChild(*object).reset();
    }
}

}  // namespace platform
