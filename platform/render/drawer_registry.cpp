/*
 * Finds the draw function for a component by its runtime type and calls it. Draw asks Find, which
 * answers from m_resolved when the type was met before, and otherwise searches m_entries and
 * stores the result, even a null one. Add and Remove empty m_resolved before they change
 * m_entries, so a stored answer cannot outlive the entry it points to.
 */
#include "platform/render/drawer_registry.h"

#include <algorithm>

namespace platform::render {

DrawerRegistry& DrawerRegistry::Global() {
    static DrawerRegistry registry = [] {
        DrawerRegistry made;
        RegisterBuiltInDrawers(made);
        return made;
    }();
    return registry;
}

void DrawerRegistry::Add(std::type_index type, Matcher matches, Drawer draw) {
    m_resolved.clear();
    for (auto& entry : m_entries) {
        if (entry->type == type) {
            // Replacing in place keeps the type's position in the fallback order.
            entry->matches = matches;
            entry->draw = std::move(draw);
            return;
        }
    }
    m_entries.push_back(std::make_unique<Entry>(Entry{type, matches, std::move(draw)}));
}

void DrawerRegistry::Remove(std::type_index type) {
    m_resolved.clear();
    std::erase_if(m_entries, [type](const auto& entry) { return entry->type == type; });
}

const DrawerRegistry::Entry* DrawerRegistry::Find(const Component& component) {
    const std::type_info& identity = typeid(component);
    if (auto found = m_resolved.find(&identity); found != m_resolved.end())
        return found->second;
    const std::type_index type(identity);
    const Entry* drawer = nullptr;
    for (const auto& entry : m_entries) {
        if (entry->type == type) {
            drawer = entry.get();
            break;
        }
    }
    // An exact type match wins whatever the order; only without one does the first entry whose
    // dynamic_cast succeeds take the component.
    if (!drawer) {
        for (const auto& entry : m_entries) {
            if (entry->matches(component)) {
                drawer = entry.get();
                break;
            }
        }
    }
    m_resolved.emplace(&identity, drawer);
    return drawer;
}

bool DrawerRegistry::Draw(const Component& component, DrawContext& context) {
    const Entry* drawer = Find(component);
    if (!drawer)
        return false;
    drawer->draw(component, context);
    return true;
}

}  // namespace platform::render
