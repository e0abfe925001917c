#pragma once

#include "platform/component.h"
#include "platform/component_description.h"
#include "platform/event.h"
#include "platform/math_types.h"
#include "platform/object.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

namespace platform {

class ComponentRegistry;

// The argument a binding passes to an operation ("argument" in the screen file).
using Argument = std::variant<std::monostate, int, float, bool, std::string>;

// State of one screen load, handed to field readers: resolves object paths (from the screen's top
// level) and records the first error, which makes the whole load fail.
class LoadContext {
  public:
    LoadContext(ComponentRegistry& registry, std::string file, Object& screenRoot);

    ComponentRegistry& registry() const { return m_registry; }
    const std::string& file() const { return m_file; }
    // The object whose components are being read, for error messages.
    const std::string& objectPath() const { return m_objectPath; }
    void SetObjectPath(std::string path) { m_objectPath = std::move(path); }

    // The object at `path` in the screen being loaded (then among the persistent objects), or
    // what the resolver makes of it.
    Object* FindObject(const std::string& path) const;
    // While set, every object that FindObject returns is noted in `references` with its path.
    void RecordReferences(std::vector<ObjectReference>* references) { m_record = references; }
    // Replaces path lookups: the resolver gets the path and the object the path names now (or
    // null) and returns the object meant. Copies resolve references into the copied subtree so.
    using Resolver = std::function<Object*(const std::string& path, Object* byPath)>;
    void SetResolver(Resolver resolver) { m_resolver = std::move(resolver); }
    // The component named `typeName` (or registered as deriving from it) on the object at `path`.
    Component* FindComponent(const std::string& path, const std::string& typeName) const;

    // Records a failure; only the first is kept. Always returns false, for `return ctx.Fail(...)`.
    bool Fail(const std::string& what);
    bool failed() const { return !m_error.empty(); }
    // "<file>: object '<path>': <what>".
    const std::string& error() const { return m_error; }

  private:
    ComponentRegistry& m_registry;
    std::string m_file;
    Object& m_screenRoot;
    std::string m_objectPath;
    std::string m_error;
    std::vector<ObjectReference>* m_record = nullptr;
    Resolver m_resolver;
};

// How a configured field of type T is read from the screen file. Specialise it for content types:
//   template <> struct FieldCodec<MyRecord> {
//       static bool Read(const nlohmann::json& value, MyRecord& out, LoadContext& ctx);
//   };
// Read returns false after ctx.Fail(...) on a bad value.
template <typename T, typename Enable = void>
struct FieldCodec;

// An operation that a binding can call: a member function of a registered component taking
// nothing, one int/float/bool/string, or one event payload.
struct Operation {
    enum class Param { None, Int, Float, Bool, String, Payload };
    Param param = Param::None;
    std::type_index payloadType = typeid(void);
    std::function<void(Component&, const Argument&, const void* payload)> call;
};

// Maps component type names to a factory, the configured fields they read and the operations that
// bindings may call. Each library registers its components with a Register...Components function.
class ComponentRegistry {
  public:
    struct TypeInfo {
        std::string name;
        std::function<std::unique_ptr<Component>()> create;
        std::map<std::string, std::function<bool(Component&, const nlohmann::json&, LoadContext&)>> fields;
        std::map<std::string, Operation> operations;
        std::vector<std::string> bases;  // registered names it also answers to
        // Asked once the screen file's fields are read: a non-empty answer says why the component
        // cannot work as configured, and the screen does not load.
        std::function<std::string(const Component&)> check;
    };

    template <typename C>
    class Builder {
      public:
        Builder(ComponentRegistry& registry, TypeInfo& info) : m_registry(registry), m_info(info) {}

        // A configured field stored in `member`, read with FieldCodec<M>.
        template <typename M>
        Builder& Field(const std::string& name, M C::*member) {
            m_info.fields[name] = [member](Component& component, const nlohmann::json& value,
                                           LoadContext& ctx) {
                return FieldCodec<M>::Read(value, static_cast<C&>(component).*member, ctx);
            };
            return *this;
        }
        // A configured number that must lie in [lowest, highest]: a value outside fails the screen
        // load with the field named, before anything is sized from it.
        template <typename M>
        Builder& Field(const std::string& name, M C::*member, M lowest, M highest) {
            static_assert(std::is_arithmetic_v<M>, "bounded fields are numbers");
            m_info.fields[name] = [name, member, lowest, highest](
                                      Component& component, const nlohmann::json& value, LoadContext& ctx) {
                M read{};
                if (!FieldCodec<M>::Read(value, read, ctx))
                    return false;
                if (read < lowest || read > highest) {
                    return ctx.Fail("field '" + name + "' must lie between " + std::to_string(lowest) +
                                    " and " + std::to_string(highest) + ", not " + std::to_string(read));
                }
                static_cast<C&>(component).*member = read;
                return true;
            };
            return *this;
        }
        // A configured field read by the component itself.
        Builder& CustomField(const std::string& name,
                             std::function<bool(C&, const nlohmann::json&, LoadContext&)> read) {
            m_info.fields[name] = [read](Component& component, const nlohmann::json& value,
                                         LoadContext& ctx) {
                return read(static_cast<C&>(component), value, ctx);
            };
            return *this;
        }
        // A check of the whole configuration, made when a screen loads after every field is read:
        // `check` answers why the component cannot work (a required list left empty), or "".
        Builder& Check(std::function<std::string(const C&)> check) {
            m_info.check = [check](const Component& component) {
                return check(static_cast<const C&>(component));
            };
            return *this;
        }
        template <typename Fn>
        Builder& Operation(const std::string& name, Fn C::*function) {
            m_info.operations[name] = MakeOperation(function);
            return *this;
        }
        // Takes over the fields and operations registered for `baseName`, and lets bindings and
        // references that name the base find this type. The base must be registered first: naming
        // one that is not is a programming mistake and stops the program with a message that says
        // which type to register before which.
        Builder& Inherits(const std::string& baseName);
        // The registry this builder adds to.
        ComponentRegistry& registry() const { return m_registry; }

      private:
        template <typename Fn>
        static platform::Operation MakeOperation(Fn C::*function);

        ComponentRegistry& m_registry;
        TypeInfo& m_info;
    };

    // Registers C under `name`; registering a name twice replaces the first.
    template <typename C>
    Builder<C> Register(const std::string& name) {
        auto builder = RegisterBaseOnly<C>(name);
        m_types[name].create = [] { return std::unique_ptr<Component>(std::make_unique<C>()); };
        return builder;
    }
    // Registers the fields and operations of C, which may be abstract, under `name` without a
    // factory: other types inherit them (Builder::Inherits) and bindings may name the base, but a
    // screen file cannot place a `name` component and Create returns null for it.
    template <typename C>
    Builder<C> RegisterBaseOnly(const std::string& name) {
        static_assert(std::is_base_of_v<Component, C>, "Register takes component types");
        auto& info = m_types[name];
        info = TypeInfo{};
        info.name = name;
        return Builder<C>(*this, info);
    }

    const TypeInfo* Find(const std::string& name) const;
    // Makes a component of a registered type with its type name set; null for an unknown name or a
    // type registered with RegisterBaseOnly.
    std::unique_ptr<Component> Create(const std::string& name) const;
    // True when `component` is of type `name` or registered as deriving from it.
    bool IsA(const Component& component, const std::string& name) const;

  private:
    std::map<std::string, TypeInfo> m_types;
};

namespace detail {

template <typename P>
constexpr Operation::Param ParamOf() {
    using D = std::decay_t<P>;
    if constexpr (std::is_same_v<D, int>)
        return Operation::Param::Int;
    else if constexpr (std::is_same_v<D, float>)
        return Operation::Param::Float;
    else if constexpr (std::is_same_v<D, bool>)
        return Operation::Param::Bool;
    else if constexpr (std::is_same_v<D, std::string>)
        return Operation::Param::String;
    else
        return Operation::Param::Payload;
}

// The value a binding's argument gives a parameter of type P (the loader has checked the kind).
template <typename P>
std::decay_t<P> ArgumentAs(const Argument& argument, const void* payload) {
    using D = std::decay_t<P>;
    if (!std::holds_alternative<std::monostate>(argument)) {
        if constexpr (std::is_same_v<D, float>) {
            if (auto* i = std::get_if<int>(&argument))
                return static_cast<float>(*i);
            return std::get<float>(argument);
        } else if constexpr (std::is_same_v<D, int> || std::is_same_v<D, bool> ||
                             std::is_same_v<D, std::string>) {
            return std::get<D>(argument);
        }
    }
    return *static_cast<const D*>(payload);
}

}  // namespace detail

namespace detail {
// The parameter list of a member function type, const or not.
template <typename Fn>
struct MemberFunctionTraits;
template <typename R, typename... P>
struct MemberFunctionTraits<R(P...)> {
    using Params = std::tuple<P...>;
};
template <typename R, typename... P>
struct MemberFunctionTraits<R(P...) const> {
    using Params = std::tuple<P...>;
};
}  // namespace detail

template <typename C>
template <typename Fn>
Operation ComponentRegistry::Builder<C>::MakeOperation(Fn C::*function) {
    using Params = typename detail::MemberFunctionTraits<Fn>::Params;
    static_assert(std::tuple_size_v<Params> <= 1, "bound operations take at most one parameter");
    platform::Operation operation;
    if constexpr (std::tuple_size_v<Params> == 0) {
        operation.call = [function](Component& component, const Argument&, const void*) {
            (static_cast<C&>(component).*function)();
        };
    } else {
        using P0 = std::tuple_element_t<0, Params>;
        operation.param = detail::ParamOf<P0>();
        operation.payloadType = typeid(std::decay_t<P0>);
        operation.call = [function](Component& component, const Argument& argument, const void* payload) {
            (static_cast<C&>(component).*function)(detail::ArgumentAs<P0>(argument, payload));
        };
    }
    return operation;
}

namespace detail {
// Stops the program: `type` inherits `baseName`, which nobody has registered yet.
[[noreturn]] void FailUnregisteredBase(const std::string& baseName, const std::string& type);
}  // namespace detail

template <typename C>
ComponentRegistry::Builder<C>& ComponentRegistry::Builder<C>::Inherits(const std::string& baseName) {
    const TypeInfo* base = m_registry.Find(baseName);
    if (!base)
        detail::FailUnregisteredBase(baseName, m_info.name);
    for (auto& [name, field] : base->fields) m_info.fields.emplace(name, field);
    for (auto& [name, operation] : base->operations) m_info.operations.emplace(name, operation);
    for (auto& grand : base->bases) m_info.bases.push_back(grand);
    m_info.bases.push_back(baseName);
    return *this;
}

// ---- Field codecs for plain values, references and events ----

template <>
struct FieldCodec<bool> {
    static bool Read(const nlohmann::json& value, bool& out, LoadContext& ctx);
};
template <>
struct FieldCodec<int> {
    static bool Read(const nlohmann::json& value, int& out, LoadContext& ctx);
};
template <>
struct FieldCodec<float> {
    static bool Read(const nlohmann::json& value, float& out, LoadContext& ctx);
};
template <>
struct FieldCodec<double> {
    static bool Read(const nlohmann::json& value, double& out, LoadContext& ctx);
};
template <>
struct FieldCodec<std::string> {
    static bool Read(const nlohmann::json& value, std::string& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Vec2> {
    static bool Read(const nlohmann::json& value, Vec2& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Vec3> {
    static bool Read(const nlohmann::json& value, Vec3& out, LoadContext& ctx);
};
// A colour as [r, g, b] or [r, g, b, a] with channels 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldCodec<Color> {
    static bool Read(const nlohmann::json& value, Color& out, LoadContext& ctx);
};
// Raw JSON, for components that interpret a field themselves.
template <>
struct FieldCodec<nlohmann::json> {
    static bool Read(const nlohmann::json& value, nlohmann::json& out, LoadContext&) {
        out = value;
        return true;
    }
};

template <typename T>
struct FieldCodec<std::vector<T>> {
    static bool Read(const nlohmann::json& value, std::vector<T>& out, LoadContext& ctx) {
        if (!value.is_array())
            return ctx.Fail("expected a list");
        std::vector<T> items(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!FieldCodec<T>::Read(value[i], items[i], ctx))
                return false;
        }
        out = std::move(items);
        return true;
    }
};

// An object of the screen by its path; null in the file leaves the reference empty.
template <>
struct FieldCodec<Object*> {
    static bool Read(const nlohmann::json& value, Object*& out, LoadContext& ctx);
};

// A component by the path of its object: the first component of type T there.
template <typename T>
struct FieldCodec<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool Read(const nlohmann::json& value, T*& out, LoadContext& ctx) {
        if (value.is_null()) {
            out = nullptr;
            return true;
        }
        Object* object = nullptr;
        if (!FieldCodec<Object*>::Read(value, object, ctx))
            return false;
        out = object->GetComponent<T>();
        if (!out)
            return ctx.Fail("object '" + value.get<std::string>() +
                            "' has no component of the referenced type");
        return true;
    }
};

namespace detail {
// Resolves one binding {"target": path, "call": "Type.Operation", "argument": value} of an event
// whose payload type is `payloadType` (typeid(void) for none). On success returns the target, the
// operation and the argument; on failure records the error in ctx.
struct ResolvedBinding {
    Component* target = nullptr;
    const Operation* operation = nullptr;
    Argument argument;
};
bool ResolveBinding(const nlohmann::json& binding, std::type_index payloadType, LoadContext& ctx,
                    ResolvedBinding& out);
}  // namespace detail

namespace detail {
// Reads the bindings of an event and adds one configured listener per binding through `add`,
// which receives a caller of the form void(const void* payload).
bool ReadEventBindings(const nlohmann::json& value, std::type_index payloadType, LoadContext& ctx,
                       const std::function<void(std::function<void(const void*)>)>& add);
}  // namespace detail

// An event's configured listeners: a list of bindings.
template <>
struct FieldCodec<Event<>> {
    static bool Read(const nlohmann::json& value, Event<>& out, LoadContext& ctx) {
        return detail::ReadEventBindings(value, typeid(void), ctx,
                                         [&out](std::function<void(const void*)> caller) {
                                             out.AddConfiguredListener([caller] { caller(nullptr); });
                                         });
    }
};

template <typename P>
struct FieldCodec<Event<P>> {
    static bool Read(const nlohmann::json& value, Event<P>& out, LoadContext& ctx) {
        return detail::ReadEventBindings(
            value, typeid(std::decay_t<P>), ctx, [&out](std::function<void(const void*)> caller) {
                out.AddConfiguredListener(
                    [caller](const P& payload) { caller(static_cast<const void*>(&payload)); });
            });
    }
};

}  // namespace platform
