/*
 * Keeps the tree of objects that makes up a screen and passes lifecycle calls to the components in
 * it. Changes of parent, active flag or liveness end in RefreshActivation when the subtree is
 * live, which walks it and lets each component settle its own state. Objects that are not live
 * only record their flags, and the calls follow once SetLive turns them live. Parents own their
 * children through unique_ptr, and the parent pointer is a plain back reference.
 */
#include "platform/object.h"

#include "platform/component.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {
// Visits the components of a subtree in tree order (an object's own, then its children's).
template <typename Fn>
void ForEachComponent(Object& object, Fn&& fn) {
    // A call may add components (the index loop reaches them) or move children elsewhere (a service
    // that keeps itself across screens), so the children are walked from a snapshot.
    for (std::size_t i = 0; i < object.Components().size(); ++i) fn(*object.Components()[i]);
    // Taken after the object's own components have run, so children they add are visited too. The
    // pointers are plain: a call must not free a child that is still to be visited.
    std::vector<Object*> children;
    children.reserve(object.Children().size());
    for (const auto& child : object.Children()) children.push_back(child.get());
    for (Object* child : children) ForEachComponent(*child, fn);
}
}  // namespace

Object::Object(Runtime* runtime, std::string name) : m_runtime(runtime), m_name(std::move(name)) {}

// Tears down the whole subtree while all of it still exists, so a component can still reach others
// during Teardown. Each child's destructor then runs the same walk over its own part, so Teardown
// is called again on components further down.
Object::~Object() {
    ForEachComponent(*this, [](Component& component) { component.Teardown(); });
    // Children go before their parent's components, so nothing below refers to a dead component.
    m_children.clear();
    m_components.clear();
}

Object& Object::AddChild(std::string name) {
    auto child = std::make_unique<Object>(m_runtime, std::move(name));
    return AdoptChild(std::move(child));
}

Object& Object::AdoptChild(std::unique_ptr<Object> child) {
    assert(child && "AdoptChild needs an object");
    Object& ref = *child;
    if (ref.m_parent) {
        // Only objects already detached may be adopted; DetachChild first.
        assert(false && "AdoptChild: the object still has a parent; call DetachChild first");
    }
    // Set before the activation calls below, so that walks up the tree from the child already
    // include the new parent.
    ref.m_parent = this;
    m_children.push_back(std::move(child));
    // A change of liveness goes through the whole subtree. If both sides are live already, only
    // the chain of active flags above the child may have changed, so a refresh is enough.
    if (ref.m_live != m_live) {
        ref.SetLive(m_live);
    } else if (m_live) {
        ref.RefreshActivation();
    }
    return ref;
}

// Makes no lifecycle calls and leaves the subtree's live flag as it was; AdoptChild compares that
// flag with the new parent's. The caller owns the result, and dropping it destroys the subtree.
std::unique_ptr<Object> Object::DetachChild(Object& child) {
    auto it =
        std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == m_children.end())
        return nullptr;
    std::unique_ptr<Object> detached = std::move(*it);
    m_children.erase(it);
    detached->m_parent = nullptr;
    return detached;
}

int Object::SiblingIndex() const {
    if (!m_parent)
        return 0;
    auto& siblings = m_parent->m_children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    }
    return 0;
}

// The index is the position after the move. With children A, B, C, D, moving A to 2 first leaves
// B, C, D and then gives B, C, A, D. Out-of-range values are clamped: -3 becomes 0 and 9 becomes
// 3.
void Object::SetSiblingIndex(int index) {
    if (!m_parent)
        return;
    auto& siblings = m_parent->m_children;
    int current = SiblingIndex();
    index = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
    auto moving = std::move(siblings[current]);
    siblings.erase(siblings.begin() + current);
    siblings.insert(siblings.begin() + index, std::move(moving));
}

Object* Object::Find(std::string_view path) {
    Object* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        // Empty names are skipped, so "A//B" and "/A/B" find the same object as "A/B".
        if (name.empty())
            continue;
        Object* next = nullptr;
        for (auto& child : current->m_children) {
            // The first match is final: if two siblings share a name, the second is not searched
            // even when the rest of the path exists only there. Children waiting to be destroyed
            // are passed over.
            if (child->m_name == name && !child->m_pendingDestroy) {
                next = child.get();
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
    }
    return current;
}

std::string Object::Path() const {
    if (!m_parent)
        return m_name;
    std::vector<const Object*> chain;
    // Stops before the root, whose name is left out: for a root Screen with child A and grandchild
    // B the path is "A/B", which Find on the root accepts. Only the root itself returns its own
    // name.
    for (const Object* node = this; node && node->m_parent; node = node->m_parent) chain.push_back(node);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += (*it)->m_name;
    }
    return path;
}

bool Object::IsActiveInHierarchy() const {
    for (const Object* node = this; node; node = node->m_parent) {
        if (!node->m_activeSelf)
            return false;
    }
    return true;
}

void Object::SetActive(bool active) {
    if (m_activeSelf == active)
        return;
    m_activeSelf = active;
    // Outside a live tree just the flag changes; SetLive(true) acts on it later.
    if (m_live)
        RefreshActivation();
}

Component& Object::Attach(std::unique_ptr<Component> component) {
    assert(component && "Attach needs a component");
    component->m_object = this;
    // The reference stays valid after the move, and when the vector grows, because only the owning
    // pointer changes place.
    Component& ref = *component;
    m_components.push_back(std::move(component));
    if (m_live)
        ref.UpdateEnabledState();
    return ref;
}

bool Object::IsDestroyed(const Component& component) {
    return component.IsDestroyed();
}

// Sets the flag on the whole subtree before any component is called, so a child added during such
// a call takes the right liveness from its parent. Turning a subtree not live makes no component
// calls.
void Object::SetLive(bool live) {
    std::vector<Object*> stack{this};
    while (!stack.empty()) {
        Object* node = stack.back();
        stack.pop_back();
        node->m_live = live;
        for (auto& child : node->m_children) stack.push_back(child.get());
    }
    if (live)
        RefreshActivation();
}

void Object::RefreshActivation() {
    // Every component is created before any is enabled, so OnEnable may rely on its neighbours.
    ForEachComponent(*this, [](Component& component) { component.EnsureCreated(); });
    ForEachComponent(*this, [](Component& component) { component.UpdateEnabledState(); });
}

}  // namespace platform
