#include "platform/json_depth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

int JsonDepth(const nlohmann::json& value) {
    // Each container waiting to be looked into, with the depth of its own elements.
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [container, depth] = pending.back();
        pending.pop_back();
        if (!container->is_structured())
            continue;
        deepest = std::max(deepest, depth);
        for (const nlohmann::json& element : *container) {
            if (element.is_structured())
                pending.emplace_back(&element, depth + 1);
        }
    }
    return deepest;
}

}  // namespace platform
