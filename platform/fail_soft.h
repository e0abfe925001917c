#pragma once

#include <exception>
#include <string_view>

namespace platform {

class Component;

namespace detail {

// Takes a component out of the game after one of its calls threw: the first failure of a component
// is logged with its object's path, its type, the call and the error (later ones are not logged
// again); the component is disabled and its routines and scheduled calls stop. Never throws.
// Main thread only.
void ReportComponentFailure(Component& component, std::string_view call, std::exception_ptr error) noexcept;

// Runs `body` as the call named `call` of `component` (for the log: "OnFrame", "Menu.Open"). An
// exception stops at this boundary and goes to ReportComponentFailure; returns false then.
template <typename Body>
bool GuardedCall(Component& component, std::string_view call, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        ReportComponentFailure(component, call, std::current_exception());
        return false;
    }
}

}  // namespace detail
}  // namespace platform
