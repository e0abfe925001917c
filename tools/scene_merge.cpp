#include "tools/scene_merge.h"

namespace tools {

nlohmann::json* FindComponentOfType(nlohmann::json& objects, const std::string& type) {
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
        for (const auto& [name, value] : fields.items()) (*component)["fields"][name] = value;
        return;
    }
    if (!create)
        return;
    nlohmann::json object = {{"name", "Recognizer"},
                             {"components", nlohmann::json::array({{{"type", type}, {"fields", fields}}})}};
    objects.insert(objects.begin(), object);
}

}  // namespace tools
