/*
 * Paints a pill-shaped track over the whole rectangle, then the handle from HandleRect on top of
 * it.
 */
#include "platform/render/draw_context.h"
#include "platform/widgets/scroll_bar.h"

#include <algorithm>

namespace platform::widgets {

void DrawScrollBar(const ScrollBar& bar, render::DrawContext& context) {
    const Rect& rect = context.rect();
    const float radius = std::min(rect.width, rect.height) * 0.5f;
    context.Shape(ImageShape::RoundedRectangle, radius, rect,
                  render::Faded(bar.trackColor, context.opacity()));
    // The inset leaves some track showing around the handle: a bar 20 thick has radius 10, so the
    // inset is 2.
    context.Shape(ImageShape::RoundedRectangle, radius, render::Inset(bar.HandleRect(rect), radius * 0.2f),
                  render::Faded(bar.handleColor, context.opacity()));
}

}  // namespace platform::widgets
