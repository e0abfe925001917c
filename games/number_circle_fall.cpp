/*
 * Moves the circle down by fallSpeed each frame and stops it at the top edge of `ground`, worked
 * out afresh each time because the platform moves.
 */
#include "games/number_circle_fall.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <algorithm>

namespace Orvo {

void NumberCircleFall::OnFrame() {
    if (!ground)
        return;
    platform::Object& circle = object();
    const float groundTop = ground->transform().position.y + ground->layout().position.y -
                            ground->layout().size.y * ground->layout().pivot.y;
    const float radius = circle.layout().size.y * 0.5f * circle.transform().scale.y;
    const float restingY = groundTop - circle.layout().position.y - radius;
    float& y = circle.transform().position.y;
    // A larger y is lower, so the smaller value wins: a rising platform lifts the circle at once,
    // while a sinking one is followed no faster than fallSpeed.
    y = std::min(restingY, y + fallSpeed * runtime().clock().FrameTime());
}

void NumberCircleFall::Register(platform::ComponentRegistry& registry) {
    registry.Register<NumberCircleFall>("NumberCircleFall")
        .Field("ground", &NumberCircleFall::ground)
        .Field("fallSpeed", &NumberCircleFall::fallSpeed);
}

}  // namespace Orvo
