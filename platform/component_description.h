#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace platform {

class Object;

// One object path that a component's configured fields named, and the object it named then. The
// object is held weakly: `alive` expires when the object is freed.
struct ObjectReference {
    std::string path;
    Object* object = nullptr;
    std::weak_ptr<void> alive;
};

// How a component read from a scene file was configured: the file, its "fields" object and the
// objects those fields named. Instantiate configures a copy from it (object_copy.h). Shared by the
// component and its copies; main thread only.
struct ComponentDescription {
    std::string file;
    // The component's "fields" in the file; null when the file gives none. Keeps the file's
    // parsed document alive.
    std::shared_ptr<const nlohmann::json> fields;
    std::vector<ObjectReference> references;
};

}  // namespace platform
