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

namespace tools {

// Puts the words of `spellingLevelSets` (the content build's words/spelling.json list: each set
// with its "levels" of "word", "picture" and "promptClip") into a spelling screen: under the
// scene's first object named "Words", one child per set ("Set1", ...) holding a SpellingLevels
// component, with one hidden picture object per word named after the word; the first
// component of `managerType` then lists those sets in "spellingLevelSets". A scene without such an
// object or component is left as it is; returns whether the words went in.
bool AddSpellingWords(nlohmann::json& scene, const std::string& managerType,
                      const nlohmann::json& spellingLevelSets);

}  // namespace tools
