/*
 * Converts layout lengths to pixel sizes and passes render targets on to the scene renderer.
 */
#include "platform/render/draw_context.h"

#include "platform/render/scene_renderer.h"

#include <algorithm>
#include <cmath>

namespace platform::render {

int DrawContext::Pixels(float layoutLength) const {
    // At scale 1.5 a length of 3 gives 4.5 and rounds to 5.
    return std::max(1, static_cast<int>(std::lround(layoutLength * m_scale)));
}

CachedTexture DrawContext::Target(const std::shared_ptr<RenderTarget>& target) const {
    if (!target || !m_scene)
        return {};
    return m_scene->PrepareTarget(target);
}

}  // namespace platform::render
