#include "platform/fail_soft.h"

#include "platform/call_scheduler.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/routine_runner.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace platform::detail {

namespace {

// The registered type name, or the C++ name of a component made in code.
std::string TypeNameOf(const Component& component) {
    if (!component.TypeName().empty())
        return component.TypeName();
    const char* mangled = typeid(component).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

std::string WhatOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

void ReportComponentFailure(Component& component, std::string_view call, std::exception_ptr error) noexcept {
    try {
        if (!component.m_failed) {
            component.m_failed = true;
            const std::string path =
                component.m_object ? component.m_object->Path() : std::string("(no object)");
            spdlog::error("Component {} on '{}' threw in {}: {}; it is disabled", TypeNameOf(component), path,
                          call, WhatOf(error));
        }
        // Its OnDisable runs inside this boundary too; a failure there is not logged again.
        component.SetEnabled(false);
        if (component.m_object && component.m_object->GetRuntime()) {
            Runtime& runtime = *component.m_object->GetRuntime();
            runtime.routines().StopAll(&component);
            runtime.scheduler().CancelAll(&component);
        }
    } catch (...) {
        // The log or a nested call failed as well; the component stays as far as it got.
    }
}

}  // namespace platform::detail
