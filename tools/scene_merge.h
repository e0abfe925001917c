#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tools {

// Helpers over scene files (the JSON that the screen manager loads: {"objects": [...]} with
// "components" and "children" on each object).

// The first component whose "type" is `type`, searching the objects depth first in file order;
// null when there is none.
nlohmann::json* FindComponentOfType(nlohmann::json& objects, const std::string& type);

// Sets `fields` on the scene's first component of `type`, keeping its other fields. When the
// scene has none and `create` is true, adds an object "Recognizer" holding such a component as
// the scene's first object (the recognizer leads the screen); when `create` is false the scene is
// left as it is.
void MergeComponentFields(nlohmann::json& scene, const std::string& type, const nlohmann::json& fields,
                          bool create);

}  // namespace tools
