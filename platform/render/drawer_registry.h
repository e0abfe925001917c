#pragma once

#include "platform/component.h"

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace platform::render {

class DrawContext;

// Which function draws which kind of component. SceneRenderer walks the objects and hands each
// enabled component to the draw function registered for its type; it knows no widget itself.
//
// Why a registry of draw functions rather than widgets emitting a draw list: a widget's look
// depends on what only the drawing side knows (a text's rendered size places it, a picture's size
// keeps its aspect, a render target is drawn when it is shown), so a draw list would have to carry
// that layout into the backend and grow a command per widget. A draw function gets a DrawContext
// (no SDL in it) with the object's placement and a few primitives, and decides there. So a kind
// of drawable is its draw function in its own file, next to the component, plus one Register
// call: the platform's own widgets are registered in built_in_drawers.cpp, props and test kinds
// register from their own code (at start-up, before the first frame that shows them).
//
// A component whose own type has no drawer is drawn by the drawer of the first registered type it
// derives from; the answer is remembered per type, so finding a drawer is one lookup by address.
// Main thread only.
class DrawerRegistry {
  public:
    template <typename T>
    using DrawFunction = void (*)(const T& component, DrawContext& context);

    // The registry that SceneRenderer uses, with the platform's widgets registered.
    static DrawerRegistry& Global();

    // Draws components of type T (and of types derived from it without a drawer of their own) with
    // `draw`, replacing any drawer T had.
    template <typename T>
    void Register(DrawFunction<T> draw) {
        Add(
            typeid(T),
            [](const Component& component) { return dynamic_cast<const T*>(&component) != nullptr; },
            [draw](const Component& component, DrawContext& context) {
                draw(static_cast<const T&>(component), context);
            });
    }
    // Undoes Register<T>; T's components are drawn as if it had never been registered.
    template <typename T>
    void Unregister() {
        Remove(typeid(T));
    }

    // Draws `component` with its kind's drawer; false (and nothing drawn) when it has none.
    bool Draw(const Component& component, DrawContext& context);

  private:
    using Matcher = bool (*)(const Component&);
    using Drawer = std::function<void(const Component&, DrawContext&)>;
    struct Entry {
        std::type_index type;
        Matcher matches;
        Drawer draw;
    };
    void Add(std::type_index type, Matcher matches, Drawer draw);
    void Remove(std::type_index type);
    const Entry* Find(const Component& component);

    std::vector<std::unique_ptr<Entry>> m_entries;  // in registration order
    // The drawer found for each component type met so far (null: none); cleared on changes. Keyed
    // by the type's identity record, whose address hashes faster than its name; a type with two
    // such records just has two keys.
    std::unordered_map<const std::type_info*, const Entry*> m_resolved;
};

// Registers the drawers of the platform's widgets and effects (called once by Global()).
void RegisterBuiltInDrawers(DrawerRegistry& drawers);

}  // namespace platform::render
