/*
 * Moves one component through its lifecycle and hands its routines, named calls and listeners to
 * the runtime services, passing itself as their owner. SetEnabled leads to UpdateEnabledState,
 * which compares the wanted state with m_enableCalled so that OnEnable and OnDisable alternate.
 * Teardown ends the component's work, and m_destroyed then turns away new routines, calls and
 * connections.
 */
#include "platform/component.h"

#include "platform/call_scheduler.h"
#include "platform/object.h"
#include "platform/routine_runner.h"
#include "platform/runtime.h"

#include <cassert>

namespace platform {

Component::Component() : m_lifetime(std::make_shared<int>(0)) {}

Component::~Component() = default;

Runtime& Component::runtime() const {
    assert(m_object && m_object->GetRuntime() && "this component is not on an object of a Runtime");
    return *m_object->GetRuntime();
}

bool Component::IsActiveAndEnabled() const {
    return m_enabled && !m_destroyed && m_object && m_object->IsActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    UpdateEnabledState();
}

void Component::EnsureCreated() {
    if (m_created || m_destroyed || !m_object || !m_object->IsLive() || !m_object->IsActiveInHierarchy())
        return;
    // Set before the call: a SetEnabled inside OnCreate comes back here and must not run OnCreate
    // twice. An OnCreate that throws is not tried again either.
    m_created = true;
    detail::GuardedCall(*this, "OnCreate", [this] { OnCreate(); });
}

void Component::UpdateEnabledState() {
    if (m_destroyed || !m_object || !m_object->IsLive())
        return;
    EnsureCreated();
    if (!m_created)
        return;
    // Worked out after EnsureCreated, because OnCreate may have disabled the component, or thrown
    // and been disabled for it; OnEnable is then skipped.
    bool shouldBeEnabled = IsActiveAndEnabled();
    if (shouldBeEnabled && !m_enableCalled) {
        // Set before the call: when OnEnable throws, the failure report calls SetEnabled(false),
        // which finds this flag set and runs OnDisable.
        m_enableCalled = true;
        detail::GuardedCall(*this, "OnEnable", [this] { OnEnable(); });
    } else if (!shouldBeEnabled && m_enableCalled) {
        m_enableCalled = false;
        detail::GuardedCall(*this, "OnDisable", [this] { OnDisable(); });
    }
}

void Component::Teardown() {
    if (m_destroyed)
        return;
    if (m_enableCalled) {
        m_enableCalled = false;
        detail::GuardedCall(*this, "OnDisable", [this] { OnDisable(); });
    }
    // Stands between OnDisable and OnDestroy: whatever OnDisable still started is stopped just
    // below, while StartRoutine and Schedule called from OnDestroy are refused.
    m_destroyed = true;
    if (m_object && m_object->GetRuntime()) {
        Runtime& rt = *m_object->GetRuntime();
        rt.routines().StopAll(this);
        rt.scheduler().CancelAll(this);
    }
    if (m_created)
        detail::GuardedCall(*this, "OnDestroy", [this] { OnDestroy(); });
    // Listeners end with the component: nothing calls into it once it is destroyed.
    m_connections.clear();
    // Pointers handed out by Lifetime expire here, after OnDestroy, even if the component's memory
    // is freed later.
    m_lifetime.reset();
}

void Component::KeepConnection(Connection connection) {
    if (m_destroyed)
        return;  // the connection ends here, as it would have with the component
    m_connections.push_back(std::move(connection));
}

RoutineId Component::StartRoutine(Routine routine) {
    if (m_destroyed)
        return {};
    return runtime().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    // Checked first because runtime() asserts an object with a Runtime; stopping without one does
    // nothing.
    if (m_object && m_object->GetRuntime())
        runtime().routines().Stop(id);
}

void Component::StopAllRoutines() {
    if (m_object && m_object->GetRuntime())
        runtime().routines().StopAll(this);
}

bool Component::IsRoutineRunning(RoutineId id) const {
    return runtime().routines().IsRunning(id);
}

void Component::Schedule(const std::string& name, float delay, std::function<void()> call) {
    if (m_destroyed)
        return;
    runtime().scheduler().Schedule(this, name, delay, 0.0, false, std::move(call));
}

void Component::ScheduleRepeating(const std::string& name, float delay, float period,
                                  std::function<void()> call) {
    if (m_destroyed)
        return;
    runtime().scheduler().Schedule(this, name, delay, period, true, std::move(call));
}

void Component::CancelScheduled(const std::string& name) {
    runtime().scheduler().Cancel(this, name);
}

void Component::CancelAllScheduled() {
    runtime().scheduler().CancelAll(this);
}

bool Component::IsScheduled(const std::string& name) const {
    return runtime().scheduler().IsScheduled(this, name);
}

}  // namespace platform
