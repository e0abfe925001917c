#pragma once

#include "platform/event.h"
#include "platform/fail_soft.h"
#include "platform/routine.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Object;
class Runtime;
struct ComponentDescription;
class CopyMap;

// A part of a screen object with configured fields and lifecycle calls. The frame loop calls, in
// this order over a component's life:
//   OnCreate     once, when the component is first part of a live, active hierarchy (after its
//                configured fields are set);
//   OnEnable     each time it becomes enabled and active (right after OnCreate the first time);
//   OnStart      once, before its first OnFrame;
//   OnFrame      every frame while enabled and active;
//   OnAfterFrame every frame, after all OnFrame calls and routines;
//   OnDisable    each time it stops being enabled and active (and before OnDestroy);
//   OnDestroy    once, when it or its object is destroyed or its screen is unloaded.
// OnFocusChanged and OnQuit reach every live component.
//
// Failing soft: an exception thrown from any of these calls, from a scheduled call, from an
// operation called by a scene-file binding or from a listener added with Listen stops at that call:
// the component is logged once (object path, type, call, error), disabled, and its routines and
// scheduled calls stop; the frame loop and every other component go on. Main thread only.
class Component {
  public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *m_object; }
    // The runtime of the object; every live component has one.
    Runtime& runtime() const;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return m_destroyed; }

    // The registered type name ("GameStateManager"); empty for components made in code.
    const std::string& TypeName() const { return m_typeName; }

    // Expires when the component is destroyed; callbacks that may outlive it hold this.
    std::weak_ptr<void> Lifetime() const { return m_lifetime; }

    // Starts `routine` owned by this component: it runs at once up to its first wait.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineId id) const;

    // Calls `call` once after `delay` seconds of game time. Scheduling a name that is already
    // scheduled adds a second call; CancelScheduled cancels every call of that name.
    void Schedule(const std::string& name, float delay, std::function<void()> call);
    // Calls `call` after `delay` seconds and then every `period` seconds (at most once per frame).
    void ScheduleRepeating(const std::string& name, float delay, float period, std::function<void()> call);
    void CancelScheduled(const std::string& name);
    void CancelAllScheduled();
    bool IsScheduled(const std::string& name) const;

    // Listens to `event` until this component is destroyed; the listener runs inside this
    // component's fail-soft boundary. The event may die first.
    template <typename... Args, typename Fn>
    void Listen(Event<Args...>& event, Fn listener) {
        KeepConnection(event.Connect([this, listener = std::move(listener)](const Args&... args) {
            detail::GuardedCall(*this, "a listener", [&] { listener(args...); });
        }));
    }
    // Keeps `connection` until this component is destroyed, when it ends.
    void KeepConnection(Connection connection);
    // True once a call of this component has thrown (it has been disabled then).
    bool HasFailed() const { return m_failed; }

    // How the screen loader configured this component (null for components made in code); a copy
    // made by Instantiate is configured from it again (object_copy.h).
    const std::shared_ptr<const ComponentDescription>& Description() const { return m_description; }
    void SetDescription(std::shared_ptr<const ComponentDescription> description) {
        m_description = std::move(description);
    }

    // Copying (Instantiate, object_copy.h). A component with a Description is made again by the
    // registry and configured from it; a component made in code is made by Clone, which returns a
    // new component with this one's configured values (null, the default: it cannot be copied and
    // the copy goes without it, with a log line). Either way the copy then gets CopyStateFrom.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // Called on a copy, after every component of the copied subtree exists and is configured and
    // before the copy is live: carry over run-time state of `original` here, and point references
    // into the copied subtree at the copy with `map`. The default does nothing.
    virtual void CopyStateFrom(const Component& /*original*/, const CopyMap& /*map*/) {}

  protected:
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnFrame() {}
    virtual void OnAfterFrame() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnFocusChanged(bool /*focused*/) {}
    virtual void OnQuit() {}

  private:
    friend class Object;
    friend class Runtime;
    friend class ComponentRegistry;
    friend class ObjectCopier;
    friend void detail::ReportComponentFailure(Component&, std::string_view, std::exception_ptr) noexcept;

    // Lifecycle steps driven by Object and Runtime.
    void EnsureCreated();
    void UpdateEnabledState();
    void Teardown();

    Object* m_object = nullptr;
    std::string m_typeName;
    std::shared_ptr<const ComponentDescription> m_description;
    std::shared_ptr<int> m_lifetime;
    std::vector<Connection> m_connections;
    bool m_enabled = true;
    bool m_created = false;
    bool m_enableCalled = false;  // OnEnable ran and OnDisable has not yet
    bool m_started = false;
    bool m_destroyed = false;
    bool m_failed = false;
};

}  // namespace platform
