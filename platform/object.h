#pragma once

#include "platform/math_types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Component;
class Runtime;

// A node of a screen: a name, an active flag, a parent, children, a transform, an optional layout
// rectangle (widgets) and components. The parent owns its children and the object owns its
// components. Objects are made by the Runtime (screens, CreateObject) or by AddChild.
// Main thread only.
class Object {
  public:
    Object(Runtime* runtime, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    Object* Parent() const { return m_parent; }
    // The runtime this object lives in; null only for objects made without one in unit tests.
    Runtime* GetRuntime() const { return m_runtime; }
    // Expires when the object is freed; holders of a plain pointer to it check this first.
    std::weak_ptr<void> Lifetime() const { return m_lifetime; }

    // A new child, last among the children. It takes this object's liveness: in a live screen its
    // components get their creation calls as they are added.
    Object& AddChild(std::string name);
    // Moves `child` under this object, last among the children.
    Object& AdoptChild(std::unique_ptr<Object> child);
    // Takes `child` out of this object; null if it is not a child.
    std::unique_ptr<Object> DetachChild(Object& child);
    const std::vector<std::unique_ptr<Object>>& Children() const { return m_children; }
    int SiblingIndex() const;
    void SetSiblingIndex(int index);

    // The descendant at a child path such as "Background/UpperHalf" ("/" separates names, the first
    // name is a child of this object, an empty path is this object). Null when a name is missing.
    // Inactive objects are found too.
    Object* Find(std::string_view path);
    // Names from the screen's top level down to this object, joined with "/".
    std::string Path() const;

    bool IsActiveSelf() const { return m_activeSelf; }
    bool IsActiveInHierarchy() const;
    // Shows or hides the object. Components in a live screen get enable/disable calls as their
    // objects become active or inactive in the hierarchy.
    void SetActive(bool active);

    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }
    // The layout rectangle; widgets have one. HasLayout is false until EnableLayout or layout().
    bool HasLayout() const { return m_hasLayout; }
    LayoutRect& layout() {
        m_hasLayout = true;
        return m_layout;
    }
    const LayoutRect& layout() const { return m_layout; }

    // Adds a component of type T constructed with `args`. In a live, active screen it gets its
    // creation and enable calls at once and its start call before its first frame.
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    // Takes ownership of a component made elsewhere (the screen loader).
    Component& Attach(std::unique_ptr<Component> component);

    // The first component of type T (or derived from it) on this object that is not destroyed.
    template <typename T>
    T* GetComponent() const {
        for (auto& component : m_components) {
            if (auto* typed = dynamic_cast<T*>(component.get()); typed && !IsDestroyed(*component)) {
                return typed;
            }
        }
        return nullptr;
    }
    // The first T on this object or below it, depth first; inactive objects only when asked.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !IsActiveInHierarchy())
            return nullptr;
        if (auto* found = GetComponent<T>())
            return found;
        for (auto& child : m_children) {
            if (auto* found = child->GetComponentInChildren<T>(includeInactive))
                return found;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

    // True for objects that belong to a running screen (or the persistent set): their components
    // get lifecycle calls. Screens being loaded are not live until they replace the current one.
    bool IsLive() const { return m_live; }
    bool IsPendingDestroy() const { return m_pendingDestroy; }

  private:
    friend class Runtime;
    friend class ScreenManager;
    static bool IsDestroyed(const Component& component);
    // Walks this subtree and gives each component the calls that its new state needs.
    void SetLive(bool live);
    void RefreshActivation();

    Runtime* m_runtime;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
    std::string m_name;
    Object* m_parent = nullptr;
    std::vector<std::unique_ptr<Object>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    Transform m_transform;
    LayoutRect m_layout;
    bool m_hasLayout = false;
    bool m_activeSelf = true;
    bool m_live = false;
    bool m_pendingDestroy = false;
};

}  // namespace platform
