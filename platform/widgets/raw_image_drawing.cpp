/*
 * Draws the texture of a RawImage as one quad, tinted and faded, either stretched over the
 * rectangle or fitted into it.
 */
#include "platform/render/draw_context.h"
#include "platform/widgets/raw_image.h"

namespace platform {

void DrawRawImage(const RawImage& image, render::DrawContext& context) {
    const render::CachedTexture texture = context.cache().Raw(image.GetTexture());
    // Leaves before the height is used as a divisor below.
    if (!texture.texture)
        return;
    const widgets::Rect& rect = context.rect();
    const widgets::Rect area =
        image.preserveAspect ? render::FitAspect(rect, static_cast<float>(texture.width) / texture.height)
                             : rect;
    context.Quad(texture, nullptr, area, render::Faded(image.color, context.opacity()));
}

}  // namespace platform
