/*
 * Turns JSON values from a screen file into component fields, object references and event
 * listeners, and keeps the lookup of component types by name. Each reader gets a value, a
 * destination and the shared LoadContext, which resolves paths and holds the error text; a false
 * return is passed straight up to the caller. Event fields take the longest path: every binding is
 * checked against the registry, resolved to a component and an operation, then wrapped in a
 * listener. Types must therefore be registered before a screen that names them is read.
 */
#include "platform/registry.h"

#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace platform {

using nlohmann::json;

// Only references to the registry and screen root are kept, so both must outlive the context.
LoadContext::LoadContext(ComponentRegistry& registry, std::string file, Object& screenRoot)
    : m_registry(registry), m_file(std::move(file)), m_screenRoot(screenRoot) {}

// The screen wins over the persistent objects when both have the path. An empty path returns null
// before the resolver or the recording sees it.
Object* LoadContext::FindObject(const std::string& path) const {
    if (path.empty())
        return nullptr;
    Object* found = m_screenRoot.Find(path);
    if (!found) {
        if (Runtime* runtime = m_screenRoot.GetRuntime())
            found = runtime->screens().PersistentRoot().Find(path);
    }
    // The resolver runs even when nothing was found, so it can supply an object for a path that
    // names none, or turn a found one into null.
    if (m_resolver)
        found = m_resolver(path, found);
    // Recording comes last so that it notes the object the resolver chose, not the one the path
    // named.
    if (found && m_record)
        m_record->push_back({path, found, found->Lifetime()});
    return found;
}

// Returns the first match in component order. The lookup goes through FindObject, so the resolver
// and the recording apply here too.
Component* LoadContext::FindComponent(const std::string& path, const std::string& typeName) const {
    Object* object = FindObject(path);
    if (!object)
        return nullptr;
    for (auto& component : object->Components()) {
        if (!component->IsDestroyed() && m_registry.IsA(*component, typeName))
            return component.get();
    }
    return nullptr;
}

bool LoadContext::Fail(const std::string& what) {
    // The first failure lies closest to the cause, so later ones must not overwrite it. The text
    // is never empty once set, which is what failed() relies on.
    if (m_error.empty()) {
        m_error = m_file + ": object '" + (m_objectPath.empty() ? std::string("(file)") : m_objectPath) +
                  "': " + what;
    }
    return false;
}

const ComponentRegistry::TypeInfo* ComponentRegistry::Find(const std::string& name) const {
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : &it->second;
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& name) const {
    const TypeInfo* info = Find(name);
    if (!info || !info->create)
        return nullptr;
    auto component = info->create();
    // IsA and ResolveBinding look the type up again by this name, so a component without it would
    // match no registered type.
    component->m_typeName = name;
    return component;
}

// One flat search is enough for deep hierarchies, because Inherits copies the base's own list: if
// C inherits B and B inherits A, C lists both A and B.
bool ComponentRegistry::IsA(const Component& component, const std::string& name) const {
    if (component.TypeName() == name)
        return true;
    const TypeInfo* info = Find(component.TypeName());
    return info && std::find(info->bases.begin(), info->bases.end(), name) != info->bases.end();
}

bool FieldCodec<bool>::Read(const json& value, bool& out, LoadContext& ctx) {
    if (!value.is_boolean())
        return ctx.Fail("expected true or false");
    out = value.get<bool>();
    return true;
}

bool FieldCodec<int>::Read(const json& value, int& out, LoadContext& ctx) {
    // The JSON library keeps 2.0 as a floating-point number, so it is refused here even though its
    // value is whole.
    if (!value.is_number_integer())
        return ctx.Fail("expected an integer");
    // Read into 64 bits first so that the range can be tested before narrowing: 3000000000 is
    // reported as out of range instead of becoming some other int.
    auto wide = value.get<std::int64_t>();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        return ctx.Fail("integer out of range");
    }
    out = static_cast<int>(wide);
    return true;
}

bool FieldCodec<float>::Read(const json& value, float& out, LoadContext& ctx) {
    // Integers count as numbers too, so 3 is read as 3.0.
    if (!value.is_number())
        return ctx.Fail("expected a number");
    out = value.get<float>();
    return true;
}

bool FieldCodec<double>::Read(const json& value, double& out, LoadContext& ctx) {
    if (!value.is_number())
        return ctx.Fail("expected a number");
    out = value.get<double>();
    return true;
}

bool FieldCodec<std::string>::Read(const json& value, std::string& out, LoadContext& ctx) {
    if (!value.is_string())
        return ctx.Fail("expected a string");
    out = value.get<std::string>();
    return true;
}

namespace {
// `out` must have room for maxCount floats. Entries past the end of a shorter list keep what the
// caller put there, which is how optional trailing values get their defaults. A bad entry can
// leave `out` partly filled, so callers pass a local array and copy it only on success.
bool ReadFloats(const json& value, std::size_t minCount, std::size_t maxCount, float* out, LoadContext& ctx) {
    if (!value.is_array() || value.size() < minCount || value.size() > maxCount) {
        return ctx.Fail("expected a list of " + std::to_string(minCount) +
                        (maxCount != minCount ? " to " + std::to_string(maxCount) : std::string()) +
                        " numbers");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number())
            return ctx.Fail("expected numbers in the list");
        out[i] = value[i].get<float>();
    }
    return true;
}

// Gives 0 to 15, or -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

bool FieldCodec<Vec2>::Read(const json& value, Vec2& out, LoadContext& ctx) {
    float v[2];
    if (!ReadFloats(value, 2, 2, v, ctx))
        return false;
    out = {v[0], v[1]};
    return true;
}

bool FieldCodec<Vec3>::Read(const json& value, Vec3& out, LoadContext& ctx) {
    // The third number is optional: [4, 5] reads as (4, 5, 0).
    float v[3] = {0, 0, 0};
    if (!ReadFloats(value, 2, 3, v, ctx))
        return false;
    out = {v[0], v[1], v[2]};
    return true;
}

bool FieldCodec<Color>::Read(const json& value, Color& out, LoadContext& ctx) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
            return ctx.Fail("expected a colour \"#rrggbb\"");
        // Alpha starts at 1, so the seven-character form is opaque.
        float channels[4] = {1, 1, 1, 1};
        // Each pass reads two digits after the '#': 7 characters give three passes, 9 give four.
        // In "#ff8000" the second pass reads '8' and '0', so green is 128 / 255, about 0.50.
        for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
            int high = HexDigit(text[1 + i * 2]);
            int low = HexDigit(text[2 + i * 2]);
            if (high < 0 || low < 0)
                return ctx.Fail("bad hex digit in colour '" + text + "'");
            channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
        }
        out = {channels[0], channels[1], channels[2], channels[3]};
        return true;
    }
    // List channels are taken as written, without clamping to 0..1; a missing fourth number leaves
    // alpha at 1.
    float v[4] = {1, 1, 1, 1};
    if (!ReadFloats(value, 3, 4, v, ctx))
        return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}

bool FieldCodec<Object*>::Read(const json& value, Object*& out, LoadContext& ctx) {
    if (value.is_null()) {
        out = nullptr;
        return true;
    }
    if (!value.is_string())
        return ctx.Fail("expected an object path");
    out = ctx.FindObject(value.get<std::string>());
    if (!out)
        return ctx.Fail("unknown path '" + value.get<std::string>() + "'");
    return true;
}

namespace detail {

void FailUnregisteredBase(const std::string& baseName, const std::string& type) {
    // Always on, also in release builds: inheriting nothing would leave scene files that name the
    // base's fields failing to load far from the cause.
    const std::string message = "register " + baseName + " before " + type + " (" + type + " inherits " +
                                baseName + ", which is not registered)";
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {
// None and Payload fall to the default, but ResolveBinding handles both itself before asking.
std::type_index TypeOfParam(Operation::Param param) {
    switch (param) {
        case Operation::Param::Int:
            return typeid(int);
        case Operation::Param::Float:
            return typeid(float);
        case Operation::Param::Bool:
            return typeid(bool);
        case Operation::Param::String:
            return typeid(std::string);
        default:
            return typeid(void);
    }
}
}  // namespace

// Checks run from the binding's shape to its target, its operation and finally its argument, so
// the error names the first thing that is wrong. `out` is written only when all have passed.
bool ResolveBinding(const json& binding, std::type_index payloadType, LoadContext& ctx,
                    ResolvedBinding& out) {
    if (!binding.is_object())
        return ctx.Fail("a binding must be an object with \"target\" and \"call\"");
    // Refusing unknown keys makes a misspelt "argument" fail the load instead of being silently
    // ignored.
    for (auto& [key, unused] : binding.items()) {
        if (key != "target" && key != "call" && key != "argument")
            return ctx.Fail("unknown binding key '" + key + "'");
    }
    if (!binding.contains("target") || !binding["target"].is_string() || !binding.contains("call") ||
        !binding["call"].is_string()) {
        return ctx.Fail("a binding needs \"target\" (an object path) and \"call\" (\"Type.Operation\")");
    }
    const std::string target = binding["target"].get<std::string>();
    const std::string call = binding["call"].get<std::string>();
    auto dot = call.find('.');
    // The split is at the first dot: "Door.Open" gives "Door" and "Open", while ".Open" and
    // "Door." are refused.
    if (dot == std::string::npos || dot == 0 || dot + 1 == call.size()) {
        return ctx.Fail("call '" + call + "' must be \"Type.Operation\"");
    }
    const std::string typeName = call.substr(0, dot);
    const std::string operationName = call.substr(dot + 1);
    // Looked up separately from the component so that a wrong path and a missing component give
    // different messages.
    if (!ctx.FindObject(target))
        return ctx.Fail("unknown path '" + target + "'");
    Component* component = ctx.FindComponent(target, typeName);
    if (!component)
        return ctx.Fail("no component '" + typeName + "' on '" + target + "'");
    // Uses the component's actual type, not the name in the call. A call written with a base's
    // name thus runs the derived type's entry, which is either its own or the one copied by
    // Inherits.
    const ComponentRegistry::TypeInfo* info = ctx.registry().Find(component->TypeName());
    if (!info)
        return ctx.Fail("unknown operation '" + call + "'");
    auto it = info->operations.find(operationName);
    if (it == info->operations.end())
        return ctx.Fail("unknown operation '" + call + "'");
    const Operation& operation = it->second;

    Argument argument;
    if (binding.contains("argument")) {
        const json& value = binding["argument"];
        switch (operation.param) {
            case Operation::Param::Int:
                if (!value.is_number_integer())
                    return ctx.Fail("operation '" + call + "' takes an integer argument");
                argument = value.get<int>();
                break;
            // A whole number is accepted and stored as a float.
            case Operation::Param::Float:
                if (!value.is_number())
                    return ctx.Fail("operation '" + call + "' takes a number argument");
                argument = value.get<float>();
                break;
            case Operation::Param::Bool:
                if (!value.is_boolean())
                    return ctx.Fail("operation '" + call + "' takes true or false");
                argument = value.get<bool>();
                break;
            case Operation::Param::String:
                if (!value.is_string())
                    return ctx.Fail("operation '" + call + "' takes a string argument");
                argument = value.get<std::string>();
                break;
            // Operations taking nothing or an event payload end up here, since a payload cannot be
            // written in the file.
            default:
                return ctx.Fail("operation '" + call + "' takes no argument");
        }
    } else if (operation.param != Operation::Param::None) {
        // Without an argument the event must supply the parameter. The types must match exactly,
        // because ArgumentAs casts the untyped payload pointer to the parameter type: a float
        // operation fits a float event but not an int one. An operation that takes nothing fits
        // any event and ignores its payload.
        std::type_index wanted = operation.param == Operation::Param::Payload ? operation.payloadType
                                                                              : TypeOfParam(operation.param);
        if (wanted != payloadType) {
            return ctx.Fail("operation '" + call +
                            "' needs an argument or an event that carries its parameter");
        }
    }
    out.target = component;
    out.operation = &operation;
    out.argument = std::move(argument);
    return true;
}

// Listeners are added one by one, so those from earlier bindings are already in place when a later
// binding fails.
bool ReadEventBindings(const json& value, std::type_index payloadType, LoadContext& ctx,
                       const std::function<void(std::function<void(const void*)>)>& add) {
    if (!value.is_array())
        return ctx.Fail("expected a list of bindings");
    for (const json& binding : value) {
        ResolvedBinding resolved;
        if (!ResolveBinding(binding, payloadType, ctx, resolved))
            return false;
        // The raw pointer alone cannot tell whether the component still exists, so the listener
        // tests this weak handle before using it.
        std::weak_ptr<void> alive = resolved.target->Lifetime();
        Component* target = resolved.target;
        // Copied because the resolved pointer leads into the registry, where registering the type
        // again would replace the entry; the listener keeps its own operation.
        Operation operation = *resolved.operation;
        Argument argument = resolved.argument;
        std::string call = binding["call"].get<std::string>();
        add([alive, target, operation, argument, call](const void* payload) {
            // A listener whose component has gone simply does nothing.
            if (alive.expired())
                return;
            detail::GuardedCall(*target, call, [&] { operation.call(*target, argument, payload); });
        });
    }
    return true;
}

}  // namespace detail

}  // namespace platform
