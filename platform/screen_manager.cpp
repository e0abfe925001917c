/*
 * Turns JSON scene files into object trees and swaps them in as the running screen. Load finds the
 * file, and Build creates all its objects and components before it reads any component field, so
 * that a field can refer to any object in the file. The finished tree waits apart from the running
 * screen until Runtime::Step calls ApplyPendingLoad, so a file with an error leaves the running
 * screen as it was. Objects marked persistent move to a second root that a screen change does not
 * replace. Errors are returned as a Status.
 */
#include "platform/screen_manager.h"

#include "platform/component.h"
#include "platform/component_description.h"
#include "platform/json_depth.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace platform {

// Searches depth first: an object's own components, then its children, then the next object. The
// result points into `objects`, so it is good only while that document exists. Entries of the
// wrong shape are passed over, not reported.
const nlohmann::json* FindSceneComponent(const nlohmann::json& objects, const std::string& typeName) {
    if (!objects.is_array())
        return nullptr;
    for (const nlohmann::json& object : objects) {
        if (!object.is_object())
            continue;
        if (auto components = object.find("components");
            components != object.end() && components->is_array()) {
            for (const nlohmann::json& component : *components) {
                if (component.is_object() && component.value("type", "") == typeName)
                    return &component;
            }
        }
        if (auto children = object.find("children"); children != object.end()) {
            if (const nlohmann::json* found = FindSceneComponent(*children, typeName))
                return found;
        }
    }
    return nullptr;
}

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// BuildObject refuses a key that is not listed, so a misspelt key fails the load instead of being
// ignored. A new key needs an entry here as well as code to read it.
constexpr const char* kObjectKeys[] = {"name",     "active", "persistent", "position", "scale",
                                       "rotation", "layout", "components", "children"};
constexpr const char* kComponentKeys[] = {"type", "enabled", "fields"};
// BuildObject takes any listed key it does not test for by name as "size", so a new layout key
// also needs its own branch there.
constexpr const char* kLayoutKeys[] = {"anchorMin", "anchorMax", "pivot", "position", "size"};

// The array is taken by reference, so its length N is deduced and a longer list needs no other
// change.
template <std::size_t N>
bool KnownKey(const std::string& key, const char* const (&keys)[N]) {
    for (const char* known : keys) {
        if (key == known)
            return true;
    }
    return false;
}

// Work left for the second pass in Build. The pointers lead into the new tree and the parsed
// document, both of which Build holds until that pass is over. A null `fields` means that the
// entry had none.
struct PendingFields {
    Component* component;
    const json* fields;
    std::string objectPath;
    ComponentDescription* description;  // owned by the component
};

// Counts nested objects only, with top-level ones at depth 1; CheckDepth limits the nesting of the
// JSON as a whole.
constexpr int kMaxObjectDepth = 100;

// The registered check of a component's whole configuration, once its fields are read.
Status CheckConfiguration(const ComponentRegistry::TypeInfo& info, const Component& component,
                          LoadContext& ctx) {
    // A type need not register a check; one that does returns an empty string when all is well.
    // The problem goes through ctx.Fail, and the Status takes its text from ctx.error().
    if (!info.check)
        return Status::Ok();
    const std::string problem = info.check(component);
    if (problem.empty())
        return Status::Ok();
    ctx.Fail("'" + component.TypeName() + "': " + problem);
    return Status::Error(ctx.error());
}

// Files nested deeper than the readers may follow fail before anything reads them.
Status CheckDepth(const json& document, const fs::path& file) {
    const int depth = JsonDepth(document);
    if (depth <= kMaxJsonDepth)
        return Status::Ok();
    return Status::Error(file.string() + ": nested " + std::to_string(depth) + " levels deep; at most " +
                         std::to_string(kMaxJsonDepth) + " are read");
}

// First pass: objects and components, so that the second pass can resolve any path.
bool BuildObject(const json& description, Object& parent, ComponentRegistry& registry, LoadContext& ctx,
                 const std::shared_ptr<const json>& document, std::vector<PendingFields>& pending,
                 std::vector<Object*>& persistent, int depth = 1) {
    // Each level is a call: a file nested thousands deep would overflow the stack.
    if (depth > kMaxObjectDepth)
        return ctx.Fail("objects are nested more than " + std::to_string(kMaxObjectDepth) + " deep");
    if (!description.is_object())
        return ctx.Fail("an object must be a JSON object");
    if (!description.contains("name") || !description["name"].is_string())
        return ctx.Fail("an object needs a \"name\"");
    // Added to the tree before anything else is read, so that its path can be given to ctx for the
    // errors below. On failure the half-built object goes away with the root that Build holds.
    Object& object = parent.AddChild(description["name"].get<std::string>());
    ctx.SetObjectPath(object.Path());
    for (auto& [key, unused] : description.items()) {
        if (!KnownKey(key, kObjectKeys))
            return ctx.Fail("unknown key '" + key + "'");
    }
    // Absent optional keys leave the object's own defaults in place. A value that cannot be read
    // ends the whole build, since each caller passes the false on.
    if (description.contains("active")) {
        bool active = true;
        if (!FieldCodec<bool>::Read(description["active"], active, ctx))
            return false;
        object.SetActive(active);
    }
    if (description.contains("persistent")) {
        bool keep = false;
        if (!FieldCodec<bool>::Read(description["persistent"], keep, ctx))
            return false;
        if (keep) {
            // The file's root is the one object without a parent, so this is true for anything
            // below the top level. A nested object may still say "persistent": false.
            if (parent.Parent() != nullptr) {
                return ctx.Fail("only top-level objects can be persistent");
            }
            // Only noted here: ApplyPendingLoad moves the object, once the whole file has proved
            // readable.
            persistent.push_back(&object);
        }
    }
    if (description.contains("position") &&
        !FieldCodec<Vec3>::Read(description["position"], object.transform().position, ctx)) {
        return false;
    }
    if (description.contains("scale") &&
        !FieldCodec<Vec3>::Read(description["scale"], object.transform().scale, ctx)) {
        return false;
    }
    if (description.contains("rotation") &&
        !FieldCodec<float>::Read(description["rotation"], object.transform().rotation, ctx)) {
        return false;
    }
    if (description.contains("layout")) {
        const json& layout = description["layout"];
        if (!layout.is_object())
            return ctx.Fail("\"layout\" must be an object");
        LayoutRect& rect = object.layout();
        for (auto& [key, value] : layout.items()) {
            if (!KnownKey(key, kLayoutKeys))
                return ctx.Fail("unknown layout key '" + key + "'");
            // The final branch can only mean "size", because KnownKey has already turned away all
            // but the five layout keys.
            Vec2* target = key == "anchorMin"   ? &rect.anchorMin
                           : key == "anchorMax" ? &rect.anchorMax
                           : key == "pivot"     ? &rect.pivot
                           : key == "position"  ? &rect.position
                                                : &rect.size;
            if (!FieldCodec<Vec2>::Read(value, *target, ctx))
                return false;
        }
    }
    if (description.contains("components")) {
        const json& components = description["components"];
        if (!components.is_array())
            return ctx.Fail("\"components\" must be a list");
        for (const json& entry : components) {
            if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
                return ctx.Fail("a component needs a \"type\"");
            }
            for (auto& [key, unused] : entry.items()) {
                if (!KnownKey(key, kComponentKeys))
                    return ctx.Fail("unknown component key '" + key + "'");
            }
            const std::string type = entry["type"].get<std::string>();
            // Create gives nothing both for a base type and for an unknown name; Find tells the
            // two apart for the message.
            auto component = registry.Create(type);
            if (!component && registry.Find(type))
                return ctx.Fail("component '" + type + "' is a base type that cannot be placed on an object");
            if (!component)
                return ctx.Fail("unknown component '" + type + "'");
            if (entry.contains("enabled")) {
                bool enabled = true;
                if (!FieldCodec<bool>::Read(entry["enabled"], enabled, ctx))
                    return false;
                // Set while the component is still unattached, so it joins the object with the
                // right state.
                component->SetEnabled(enabled);
            }
            // Kept with the component, so that a copy of it is configured the same way.
            auto kept = std::make_shared<ComponentDescription>();
            kept->file = ctx.file();
            // This shared pointer owns the whole document but points at one node in it. The parsed
            // file therefore stays in memory as long as any component keeps such a description,
            // with no copy of the fields.
            if (entry.contains("fields"))
                kept->fields = std::shared_ptr<const json>(document, &entry["fields"]);
            component->SetDescription(kept);
            Component& attached = object.Attach(std::move(component));
            if (entry.contains("fields") && !entry["fields"].is_object())
                return ctx.Fail("\"fields\" of '" + type + "' must be an object");
            // The fields are not read yet, since they may name an object further down the file. A
            // component without fields is queued too, so that its configuration check still runs.
            pending.push_back({&attached, entry.contains("fields") ? &entry["fields"] : nullptr,
                               object.Path(), kept.get()});
        }
    }
    if (description.contains("children")) {
        const json& children = description["children"];
        if (!children.is_array())
            return ctx.Fail("\"children\" must be a list");
        // The depth grows by one per level: 100 nested objects are accepted, and the 101st fails.
        for (const json& child : children) {
            if (!BuildObject(child, object, registry, ctx, document, pending, persistent, depth + 1))
                return false;
        }
    }
    return true;
}

}  // namespace

ScreenManager::ScreenManager(Runtime& runtime)
    : m_runtime(runtime),
      m_screenRoot(std::make_unique<Object>(&runtime, "")),
      m_persistentRoot(std::make_unique<Object>(&runtime, "")) {
    // Both roots are live from the start, so objects can be created before any screen has been
    // loaded.
    m_screenRoot->SetLive(true);
    m_persistentRoot->SetLive(true);
}

ScreenManager::~ScreenManager() {
    Clear();
}

// Fills `out` only on success. After a failure `persistent` may hold pointers into the discarded
// tree, so the caller must drop it, as Load does.
Status ScreenManager::Build(const std::string& name, const fs::path& file, std::unique_ptr<Object>& out,
                            std::vector<Object*>& persistent) {
    std::ifstream stream(file);
    if (!stream)
        return Status::Error(file.string() + ": cannot be read");
    // Shared, because the component descriptions keep the document alive after Build returns.
    auto parsed = std::make_shared<json>();
    try {
        *parsed = json::parse(stream);
    } catch (const json::exception& error) {
        // Syntax errors, and also numbers no double holds (an out-of-range error).
        return Status::Error(file.string() + ": not valid JSON: " + error.what());
    }
    // Comes before the recursive BuildObject, whose own limit counts objects and not the JSON
    // nested inside their fields.
    if (Status shallow = CheckDepth(*parsed, file); !shallow.ok())
        return shallow;
    std::shared_ptr<const json> shared = parsed;
    const json& document = *shared;
    // A tree of its own, apart from the running screen, so any early return below simply discards
    // it.
    auto root = std::make_unique<Object>(&m_runtime, name);
    LoadContext ctx(m_runtime.registry(), file.string(), *root);
    if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) {
        ctx.Fail("a scene file must be an object with an \"objects\" list");
        return Status::Error(ctx.error());
    }
    for (auto& [key, unused] : document.items()) {
        if (key != "objects") {
            ctx.Fail("unknown key '" + key + "'");
            return Status::Error(ctx.error());
        }
    }
    std::vector<PendingFields> pending;
    for (const json& description : document["objects"]) {
        if (!BuildObject(description, *root, m_runtime.registry(), ctx, shared, pending, persistent)) {
            return Status::Error(ctx.error());
        }
    }
    // Second pass, in the order the components were created: parents before children, and siblings
    // as listed in the file.
    for (const PendingFields& entry : pending) {
        // The path and the reference list are switched for each entry, so that errors and recorded
        // references belong to the component being read.
        ctx.SetObjectPath(entry.objectPath);
        ctx.RecordReferences(&entry.description->references);
        const ComponentRegistry::TypeInfo* info = m_runtime.registry().Find(entry.component->TypeName());
        // Defaults alone can also be an invalid configuration, so the check runs even when there
        // is nothing to read.
        if (!entry.fields) {
            if (Status checked = CheckConfiguration(*info, *entry.component, ctx); !checked.ok())
                return checked;
            continue;
        }
        for (auto& [fieldName, value] : entry.fields->items()) {
            auto field = info->fields.find(fieldName);
            if (field == info->fields.end()) {
                ctx.Fail("unknown field '" + fieldName + "' of '" + entry.component->TypeName() + "'");
                return Status::Error(ctx.error());
            }
            if (!field->second(*entry.component, value, ctx)) {
                // The reader's message does not have to name the field, so the field and the
                // component type are added here.
                std::string reason = ctx.error();
                return Status::Error(reason + " (field '" + fieldName + "' of '" +
                                     entry.component->TypeName() + "')");
            }
        }
        // Runs after the last field, because a check may compare several of them and would fail on
        // a half-read component.
        if (Status checked = CheckConfiguration(*info, *entry.component, ctx); !checked.ok())
            return checked;
    }
    out = std::move(root);
    return Status::Ok();
}

Status ScreenManager::Load(const std::string& name) {
    fs::path file;
    // The first folder that has the file wins, so an earlier folder can override a screen of a
    // later one. The name "menu" is looked up as menu.json in each.
    for (const auto& folder : m_folders) {
        fs::path candidate = folder / (name + ".json");
        // With an error code, is_regular_file reports trouble as "no such file" instead of
        // throwing, and the search goes on.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            file = candidate;
            break;
        }
    }
    if (file.empty()) {
        std::string message = "screen '" + name + "': no scene file " + name + ".json in the scene folders";
        spdlog::error("{}", message);
        return Status::Error(message);
    }
    std::unique_ptr<Object> built;
    std::vector<Object*> persistent;
    Status status = Build(name, file, built, persistent);
    // Returning here leaves an earlier pending screen in place: a failed request does not cancel
    // one that was built.
    if (!status.ok()) {
        spdlog::error("Screen not loaded: {}", status.message());
        return status;
    }
    // A newer request replaces one that has not been applied yet.
    m_pending = std::move(built);
    // The tree, its name and its persistent list are replaced together, since the pointers in the
    // list lead into that tree.
    m_pendingName = name;
    m_pendingPersistent = std::move(persistent);
    return Status::Ok();
}

Status ScreenManager::LoadIndex(int index) {
    // The first folder with a readable screens.json decides. If that list is broken or too short
    // the call fails, and later folders are not tried.
    for (const auto& folder : m_folders) {
        fs::path list = folder / "screens.json";
        std::ifstream stream(list);
        if (!stream)
            continue;
        json names;
        try {
            names = json::parse(stream);
        } catch (const json::exception& error) {
            std::string message = list.string() + ": not valid JSON: " + error.what();
            spdlog::error("{}", message);
            return Status::Error(message);
        }
        if (Status shallow = CheckDepth(names, list); !shallow.ok()) {
            spdlog::error("{}", shallow.message());
            return shallow;
        }
        // Indexes count from 0: with three names, 0 to 2 are accepted, while -1 and 3 fail before
        // names[index] is evaluated.
        if (!names.is_array() || index < 0 || index >= static_cast<int>(names.size()) ||
            !names[index].is_string()) {
            std::string message = list.string() + ": no screen at index " + std::to_string(index);
            spdlog::error("{}", message);
            return Status::Error(message);
        }
        // Load searches all folders again, so the scene file need not lie beside the list that
        // named it.
        return Load(names[index].get<std::string>());
    }
    std::string message = "no screens.json in the scene folders";
    spdlog::error("{}", message);
    return Status::Error(message);
}

void ScreenManager::ApplyPendingLoad() {
    if (!m_pending)
        return;
    // Moved to locals first, which empties m_pending. If a component of the old screen calls Load
    // while it is torn down below, that request is stored as a new one and waits for the next
    // ApplyPendingLoad.
    std::unique_ptr<Object> next = std::move(m_pending);
    std::vector<Object*> persistent = std::move(m_pendingPersistent);
    std::string name = std::move(m_pendingName);

    // The old screen goes first: its components get their disable and destroy calls now.
    m_screenRoot = std::make_unique<Object>(&m_runtime, "");
    // Persistent objects of the new file join the persistent set before the screen comes alive.
    std::vector<std::unique_ptr<Object>> kept;
    // BuildObject accepts only top-level objects as persistent, so each is a direct child of
    // `next`. Taking them out first keeps them out of the loop that moves the rest.
    for (Object* object : persistent) kept.push_back(next->DetachChild(*object));
    // Set before the new objects join the roots, so their first calls already see the new screen's
    // name.
    m_activeName = name;
    std::vector<std::unique_ptr<Object>> children;
    while (!next->Children().empty()) children.push_back(next->DetachChild(*next->Children().front()));
    for (auto& object : kept) m_persistentRoot->AdoptChild(std::move(object));
    // The new screen root is not live yet, so all children are in place, in file order, before
    // SetLive below.
    for (auto& child : children) m_screenRoot->AdoptChild(std::move(child));
    // Alive as a whole: every component of the screen is created before any is enabled.
    m_screenRoot->SetLive(true);
}

// Also serves as the destructor's teardown. The pending name and persistent list can stay, because
// ApplyPendingLoad reads them only when m_pending is set, and Load sets all three together.
void ScreenManager::Clear() {
    m_pending.reset();
    // The screen goes before the persistent objects, and each old root is replaced by an empty
    // one, so both roots exist again afterwards.
    m_screenRoot = std::make_unique<Object>(&m_runtime, "");
    m_persistentRoot = std::make_unique<Object>(&m_runtime, "");
    m_screenRoot->SetLive(true);
    m_persistentRoot->SetLive(true);
    m_activeName.clear();
}

}  // namespace platform
