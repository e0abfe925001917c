/*
 * Edits scene JSON in place: sets the fields of a component found by type, and builds the objects
 * of the spelling words. The finders return pointers into the caller's document, not copies, and
 * the editing functions write through them, so such a pointer holds only until the array around
 * its target is changed. AddSpellingWords looks up both of its targets before it changes anything.
 */
#include "tools/scene_merge.h"

namespace tools {

nlohmann::json* FindComponentOfType(nlohmann::json& objects, const std::string& type) {
    // Anything but a list counts as empty, which lets the recursion pass "children" on without
    // checking its type.
    if (!objects.is_array())
        return nullptr;
    for (auto& object : objects) {
        if (object.contains("components") && object["components"].is_array()) {
            for (auto& component : object["components"]) {
                if (component.value("type", "") == type)
                    return &component;
            }
        }
        if (object.contains("children")) {
            if (auto* found = FindComponentOfType(object["children"], type))
                return found;
        }
    }
    return nullptr;
}

void MergeComponentFields(nlohmann::json& scene, const std::string& type, const nlohmann::json& fields,
                          bool create) {
    if (!scene.contains("objects") || !scene["objects"].is_array())
        scene["objects"] = nlohmann::json::array();
    auto& objects = scene["objects"];
    if (auto* component = FindComponentOfType(objects, type)) {
        if (!component->contains("fields") || !(*component)["fields"].is_object()) {
            (*component)["fields"] = nlohmann::json::object();
        }
        // Each value replaces the old one whole; nested objects are not merged. Fields {"a": 1,
        // "b": 2} merged with {"b": 3} become {"a": 1, "b": 3}.
        for (const auto& [name, value] : fields.items()) (*component)["fields"][name] = value;
        return;
    }
    if (!create)
        return;
    nlohmann::json object = {{"name", "Recognizer"},
                             {"components", nlohmann::json::array({{{"type", type}, {"fields", fields}}})}};
    // Inserting at the front moves the other objects along, so pointers found in this list earlier
    // no longer hold.
    objects.insert(objects.begin(), object);
}

}  // namespace tools

namespace tools {
namespace {

// The path of the first object named `name`, depth first; the object itself through `found`.
bool FindObjectNamed(nlohmann::json& objects, const std::string& name, const std::string& prefix,
                     std::string& path, nlohmann::json*& found) {
    if (!objects.is_array())
        return false;
    for (auto& object : objects) {
        // Names are joined by slashes from the top down: "Words" inside "Board" gives
        // "Board/Words". An object is tested before its children, and the two results are written
        // only on a match.
        const std::string here = prefix + object.value("name", "");
        if (object.value("name", "") == name) {
            path = here;
            found = &object;
            return true;
        }
        if (object.contains("children") && FindObjectNamed(object["children"], name, here + "/", path, found))
            return true;
    }
    return false;
}

nlohmann::json StretchedLayout() {
    return {{"anchorMin", {0, 0}},
            {"anchorMax", {1, 1}},
            {"pivot", {0.5, 0.5}},
            {"position", {0, 0}},
            {"size", {0, 0}}};
}

}  // namespace

bool AddSpellingWords(nlohmann::json& scene, const std::string& managerType,
                      const nlohmann::json& spellingLevelSets) {
    if (!scene.contains("objects"))
        return false;
    auto* manager = FindComponentOfType(scene["objects"], managerType);
    std::string wordsPath;
    nlohmann::json* words = nullptr;
    // Both must be there before the first change, so a scene with only one of them comes back
    // untouched.
    if (!manager || !FindObjectNamed(scene["objects"], "Words", "", wordsPath, words))
        return false;
    // The old children are dropped, so adding the same words a second time gives the same tree and
    // no doubled sets.
    auto& children = (*words)["children"];
    children = nlohmann::json::array();
    nlohmann::json setPaths = nlohmann::json::array();
    int setNumber = 0;
    for (const auto& set : spellingLevelSets) {
        // Sets are numbered from 1 in list order, and the same name goes into the path and the
        // child object, which must agree for the path to lead there.
        const std::string setName = "Set" + std::to_string(++setNumber);
        std::string setPath = wordsPath;
        setPath.append("/").append(setName);
        nlohmann::json levels = nlohmann::json::array();
        nlohmann::json pictures = nlohmann::json::array();
        // at() throws when a key is missing, so an incomplete level stops the build of the scene
        // instead of leaving a null in it.
        for (const auto& level : set.at("levels")) {
            const std::string word = level.at("word").get<std::string>();
            pictures.push_back(
                {{"name", word},
                 {"active", false},
                 {"layout", StretchedLayout()},
                 {"components",
                  {{{"type", "Image"},
                    {"fields", {{"picture", level.at("picture")}, {"preserveAspect", true}}}}}}});
            // For the word "cat" in the second set under "Board/Words" this gives
            // "Board/Words/Set2/cat", the place of the picture object added above.
            std::string wordPath = setPath;
            wordPath.append("/").append(word);
            levels.push_back({{"wordObject", wordPath}, {"promptClip", level.at("promptClip")}});
        }
        children.push_back({{"name", setName},
                            {"layout", StretchedLayout()},
                            {"components", {{{"type", "SpellingLevels"}, {"fields", {{"levels", levels}}}}}},
                            {"children", pictures}});
        setPaths.push_back(setPath);
    }
    (*manager)["fields"]["spellingLevelSets"] = setPaths;
    return true;
}

}  // namespace tools
