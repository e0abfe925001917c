#pragma once

#include "platform/status.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Object;
class Runtime;

// Loads screens from scene files. A screen named N is the file N.json in the first scene folder
// that has it. The file is one JSON object:
//   { "objects": [ { "name": "Canvas", "active": true, "persistent": false,
//                    "position": [x, y, z], "scale": [x, y, z], "rotation": degrees,
//                    "layout": { "anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y],
//                                "position": [x, y], "size": [w, h] },
//                    "components": [ { "type": "GameStateManager", "enabled": true,
//                                      "fields": { "name": value, ... } } ],
//                    "children": [ ... ] } ] }
// Event fields take a list of bindings { "target": "Canvas/Menu", "call": "Type.Operation",
// "argument": 3 }. Object and component references are paths from the screen's top level.
// The optional file "screens.json" in a scene folder lists screen names for loading by index.
// Main thread only.
// The first component of type `typeName` in a scene's object list (the file's "objects"), depth
// first, or null.
const nlohmann::json* FindSceneComponent(const nlohmann::json& objects, const std::string& typeName);

class ScreenManager {
  public:
    explicit ScreenManager(Runtime& runtime);
    ~ScreenManager();

    void SetSceneFolders(std::vector<std::filesystem::path> folders) { m_folders = std::move(folders); }
    const std::vector<std::filesystem::path>& SceneFolders() const { return m_folders; }

    // Reads and builds the screen now; it replaces the current screen at the end of this frame (or
    // at the start of the next frame when called between frames). A missing file, bad JSON, or an
    // unknown component, field, path or operation fails the load: one log line names the file, the
    // object path and the offending name, and the current screen stays.
    Status Load(const std::string& name);
    // The screen at `index` of screens.json.
    Status LoadIndex(int index);

    // Name of the screen that is running (empty before the first load completes).
    const std::string& ActiveScreenName() const { return m_activeName; }
    // The running screen's container: its children are the scene file's top-level objects.
    Object& ScreenRoot() { return *m_screenRoot; }
    // Objects that survive screen loads live here.
    Object& PersistentRoot() { return *m_persistentRoot; }
    bool HasPendingLoad() const { return m_pending != nullptr; }

    // Called by the frame loop: swaps in a pending screen (tears the old one down first).
    void ApplyPendingLoad();
    // Tears down the current screen and the persistent objects (at shutdown).
    void Clear();

  private:
    Status Build(const std::string& name, const std::filesystem::path& file, std::unique_ptr<Object>& out,
                 std::vector<Object*>& persistent);

    Runtime& m_runtime;
    std::vector<std::filesystem::path> m_folders;
    std::unique_ptr<Object> m_screenRoot;
    std::unique_ptr<Object> m_persistentRoot;
    std::string m_activeName;
    std::unique_ptr<Object> m_pending;
    std::string m_pendingName;
    std::vector<Object*> m_pendingPersistent;
};

}  // namespace platform
