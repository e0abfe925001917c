/*
 * Hands a renderer the state it polls: new content raises the version through Redraw, while queued
 * calls leave in one swap that empties the queue.
 */
#include "platform/render/render_target.h"

#include <algorithm>

namespace platform::render {

RenderTarget::RenderTarget(int width, int height)
    : m_width(std::clamp(width, 1, 8192)), m_height(std::clamp(height, 1, 8192)) {}

void RenderTarget::SetContent(Object* root) {
    if (root == m_content)
        return;
    m_content = root;
    Redraw();
}

std::vector<RenderTarget::DrawCall> RenderTarget::TakeDrawCalls() {
    std::vector<DrawCall> calls;
    calls.swap(m_calls);
    return calls;
}

}  // namespace platform::render
