#pragma once

#include "platform/component.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/routine.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <utility>
#include <vector>

namespace Orvo {

// Helpers that many screens share: timed fades of widget groups, delayed actions, shuffling and
// the most frequent value of a short history. The routines run on the main thread and belong to
// the component that starts them.
class Utilities {
  public:
    // Fades `uiElement` in (`enable`) or out over `duration` seconds, through the first opacity group
    // on it or below it. Fading in shows the element first; fading out hides it at the end. Either
    // way the group's opacity is back at 1 when the routine ends. An element without an opacity
    // group is only shown or hidden. Start it on a component, or co_await it from a routine.
    static platform::Routine FadeInFadeOutUIElement(platform::Object& uiElement, bool enable, float duration);

    // Runs `action` once, `duration` seconds of game time from now, on the main thread; never if
    // `host` is destroyed first. Returns at once.
    static void DelayBeforeAction(platform::Component& host, float duration, std::function<void()> action);
    static platform::Routine Delay(float duration, std::function<void()> action);

    // Shuffles `arr` in place with the shared random numbers (every permutation equally likely) and
    // returns it.
    template <typename T>
    static std::vector<T>& ShuffleArray(std::vector<T>& arr) {
        auto& random = platform::Random::Shared();
        const int count = static_cast<int>(arr.size());
        for (int i = 0; i < count; ++i) {
            int j = random.Range(i, count);
            std::swap(arr[i], arr[j]);
        }
        return arr;
    }

    // The most frequent value of `values` and how often it occurs; on a tie the value that appears
    // first wins. An empty list has no mode: the result is then T{} with a count of 0, which no
    // "more than half" rule accepts.
    template <typename T>
    static std::pair<T, int> CalculateMode(const std::vector<T>& values) {
        if (values.empty())
            return {T{}, 0};
        std::vector<std::pair<T, int>> counts;
        for (const T& value : values) {
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& entry) { return entry.first == value; });
            if (it == counts.end()) {
                counts.emplace_back(value, 1);
            } else {
                ++it->second;
            }
        }
        std::stable_sort(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        return counts.front();
    }
};

}  // namespace Orvo
