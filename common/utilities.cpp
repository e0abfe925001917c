#include "common/utilities.h"

#include "platform/runtime.h"

#include <memory>
#include "platform/widgets/opacity_group.h"

namespace Orvo {

platform::Routine Utilities::FadeInFadeOutUIElement(platform::Object& uiElement, bool enable,
                                                    float duration) {
    platform::OpacityGroup* group = uiElement.GetComponentInChildren<platform::OpacityGroup>(true);
    const float start = enable ? 0.0f : 1.0f;
    const float end = enable ? 1.0f : 0.0f;
    if (enable)
        uiElement.SetActive(true);
    if (group) {
        // The element may be destroyed while the fade waits; its group's lifetime tells.
        std::weak_ptr<void> alive = group->Lifetime();
        platform::Runtime* runtime = uiElement.GetRuntime();
        float t = 0.0f;
        while (t <= duration) {
            group->alpha = duration > 0.0f ? start + (end - start) * t / duration : end;
            co_await platform::EndOfFrame();
            // Nothing of the element may be touched before this: it may be gone by now.
            if (alive.expired())
                co_return;
            t += runtime->clock().FrameTime();
        }
        group->alpha = end;
    }
    if (uiElement.IsActiveInHierarchy())
        uiElement.SetActive(enable);
    if (group)
        group->alpha = 1.0f;
}

platform::Routine Utilities::Delay(float duration, std::function<void()> action) {
    co_await platform::Seconds(duration);
    action();
}

void Utilities::DelayBeforeAction(platform::Component& host, float duration, std::function<void()> action) {
    host.StartRoutine(Delay(duration, std::move(action)));
}

}  // namespace Orvo
