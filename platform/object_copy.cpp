/*
 * Duplicates a subtree of objects together with their components. Instantiate drives an
 * ObjectCopier: CopyTree walks the original depth first, builds a detached tree and records which
 * copy belongs to which original, and Configure then fills in the new components. Configure has to
 * follow CopyTree, because it works from the list and map the walk leaves behind. The tree joins
 * its parent only after Configure succeeds, so a failure leaves the parent untouched.
 */
#include "platform/object_copy.h"

#include "platform/component.h"
#include "platform/component_description.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace platform {

Object* CopyMap::operator()(Object* original) const {
    Object* copy = CopyOf(original);
    return copy ? copy : original;
}

Object* CopyMap::CopyOf(const Object* original) const {
    auto it = m_objects.find(original);
    return it == m_objects.end() ? nullptr : it->second;
}

Component* CopyMap::CopyOf(const Component* original) const {
    auto it = m_components.find(original);
    return it == m_components.end() ? nullptr : it->second;
}

// Builds a copy in two passes, as the screen loader builds a screen: first every object and
// component, so that any reference can be resolved, then the configured fields.
class ObjectCopier {
  public:
    explicit ObjectCopier(Runtime* runtime) : m_runtime(runtime) {}

    // The copier keeps raw pointers into the returned tree, so the caller must hold on to it until
    // Configure is done.
    std::unique_ptr<Object> CopyTree(const Object& original) {
        auto copy = std::make_unique<Object>(m_runtime, original.Name());
        Fill(original, *copy);
        return copy;
    }

    // Configures every copied component; false (with the reason in `error`) when one fails.
    bool Configure(std::string& error) {
        for (const Made& made : m_made) {
            if (made.original->Description() && !ReadFields(made, error))
                return false;
        }
        // Runs once the fields of all components are read, so no configured field overwrites state
        // copied here, and a CopyStateFrom that looks at another copy finds its fields set.
        for (const Made& made : m_made) made.copy->CopyStateFrom(*made.original, m_map);
        return true;
    }

  private:
    struct Made {
        const Component* original;
        Component* copy;
    };

    void Fill(const Object& original, Object& copy) {
        m_map.Add(original, copy);
        copy.SetActive(original.IsActiveSelf());
        copy.transform() = original.transform();
        if (original.HasLayout())
            copy.layout() = original.layout();
        for (const auto& component : original.Components()) {
            // A component skipped here, or one Make cannot build, gets no map entry, so mapping a
            // pointer to it yields the original pointer.
            if (component->IsDestroyed())
                continue;
            std::unique_ptr<Component> made = Make(*component, original);
            if (!made)
                continue;
            made->SetEnabled(component->enabled());
            Component& attached = copy.Attach(std::move(made));
            m_map.Add(*component, attached);
            m_made.push_back({component.get(), &attached});
        }
        for (const auto& child : original.Children()) {
            if (child->IsPendingDestroy())
                continue;
            Fill(*child, copy.AddChild(child->Name()));
        }
    }

    // The description decides the route: the registry builds described components, Clone the
    // others. Without a runtime a described component comes back null and is never listed in
    // m_made, which is why ReadFields can use m_runtime unchecked.
    std::unique_ptr<Component> Make(const Component& original, const Object& owner) {
        std::unique_ptr<Component> made;
        if (original.Description()) {
            if (m_runtime)
                made = m_runtime->registry().Create(original.TypeName());
        } else {
            made = original.Clone();
            if (made)
                made->m_typeName = original.TypeName();
        }
        if (!made) {
            spdlog::warn("Copy of '{}' is made without its {} component: it {}", owner.Path(),
                         original.TypeName().empty() ? typeid(original).name() : original.TypeName(),
                         original.Description() ? "is no longer registered" : "has no Clone");
        }
        if (made && original.Description())
            made->SetDescription(original.Description());
        return made;
    }

    bool ReadFields(const Made& made, std::string& error) {
        const ComponentDescription& source = *made.original->Description();
        const ComponentRegistry::TypeInfo* info = m_runtime->registry().Find(made.original->TypeName());
        // The copy keeps a description of its own: the same fields, with its own references, so
        // that a copy of the copy resolves into that copy.
        auto own = std::make_shared<ComponentDescription>();
        own->file = source.file;
        own->fields = source.fields;
        if (!source.fields || !info) {
            made.copy->SetDescription(own);
            return true;
        }
        LoadContext ctx(m_runtime->registry(), source.file, m_runtime->screens().ScreenRoot());
        ctx.SetObjectPath(made.original->object().Path());
        ctx.RecordReferences(&own->references);
        // The first recorded reference with the same path decides, ahead of byPath. If
        // "Panel/Icon" was recorded for an object in the subtree, its copy is returned even when
        // the path now leads elsewhere. If that object is gone or pending destruction, the answer
        // is null, with no fallback to byPath. The expiry test comes first because it guards the
        // dereference after it.
        ctx.SetResolver([&](const std::string& path, Object* byPath) -> Object* {
            for (const ObjectReference& reference : source.references) {
                if (reference.path != path)
                    continue;
                // The object the path named when the original was configured, or its copy.
                if (reference.alive.expired() || reference.object->IsPendingDestroy())
                    return nullptr;
                return m_map(reference.object);
            }
            return byPath ? m_map(byPath) : nullptr;
        });
        for (auto& [fieldName, value] : source.fields->items()) {
            auto field = info->fields.find(fieldName);
            if (field == info->fields.end()) {
                ctx.Fail("unknown field '" + fieldName + "' of '" + made.original->TypeName() + "'");
            } else if (!field->second(*made.copy, value, ctx)) {
                ctx.Fail("field '" + fieldName + "' cannot be read");
            }
            // Tested after each field, so a reader that returns true but has marked the context as
            // failed also ends the copy; later fields are not read.
            if (ctx.failed()) {
                error = ctx.error() + " (field '" + fieldName + "' of '" + made.original->TypeName() + "')";
                return false;
            }
        }
        made.copy->SetDescription(own);
        return true;
    }

    Runtime* m_runtime;
    CopyMap m_map;
    std::vector<Made> m_made;
};

Object* Instantiate(const Object& original, Object& parent) {
    // The parent's runtime takes precedence. If both are null, Make drops described components
    // while cloned ones are still copied.
    Runtime* runtime = parent.GetRuntime() ? parent.GetRuntime() : original.GetRuntime();
    ObjectCopier copier(runtime);
    // The walk is complete before the copy is adopted, so when `parent` lies inside `original` the
    // new child is not itself walked.
    std::unique_ptr<Object> copy = copier.CopyTree(original);
    std::string error;
    if (!copier.Configure(error)) {
        spdlog::error("Copy of '{}' not made: {}", original.Path(), error);
        return nullptr;
    }
    // Adopting gives the copy the liveness of its new parent, and with it the lifecycle calls.
    return &parent.AdoptChild(std::move(copy));
}

}  // namespace platform
