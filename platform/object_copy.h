#pragma once

#include <string>
#include <unordered_map>

namespace platform {

class Component;
class Object;

// Where the objects and components of a copied subtree went (Instantiate). What lies outside the
// subtree maps to itself, so a reference is remapped with `reference = map(reference)`.
class CopyMap {
  public:
    // The copy of `original` when it is in the copied subtree, else `original` itself.
    Object* operator()(Object* original) const;
    // The copy of a component of the subtree (of the same type), else `original` itself.
    template <typename T>
    T* operator()(T* original) const {
        auto it = m_components.find(original);
        return it == m_components.end() ? original : static_cast<T*>(it->second);
    }
    // The copy, or null when `original` is not in the copied subtree.
    Object* CopyOf(const Object* original) const;
    Component* CopyOf(const Component* original) const;

    void Add(const Object& original, Object& copy) { m_objects[&original] = &copy; }
    void Add(const Component& original, Component& copy) { m_components[&original] = &copy; }

  private:
    std::unordered_map<const Object*, Object*> m_objects;
    std::unordered_map<const Component*, Component*> m_components;
};

// Copies `original` and everything under it to a new last child of `parent`, and returns the copy.
// Each object keeps its name, active flag, transform and layout rectangle. Each component is made
// again: one read from a scene file by the registry, configured from the same description
// (Component::Description), with every object path that named something inside the copied
// subtree resolved to its copy — object and component references, child paths and event bindings
// ("Component.Operation" on an object of the subtree) — and every other path to the object it
// named when the file was read; one made in code by its Clone. Then each copy gets CopyStateFrom.
// Run-time listeners, routines and scheduled calls are not copied.
//
// In a live screen the copy gets its creation and enable calls when it is added and its start call
// before its first frame, like any new object (an inactive original gives an inactive copy).
// When a component cannot be configured (an object it names is gone, a field no longer reads)
// nothing is added: the result is null and one log line says why. Components of code without a
// Clone are left out of the copy, with a log line. Main thread only.
Object* Instantiate(const Object& original, Object& parent);

}  // namespace platform
