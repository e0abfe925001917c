/*
 * Fetches the text as a cached texture, places it by its alignment and draws it, with an optional
 * outline texture underneath. Texture sizes are in pixels and are divided by the scale to get
 * layout units.
 */
#include "platform/render/draw_context.h"
#include "platform/widgets/text.h"

#include <cmath>

namespace platform::widgets {

void DrawText(const Text& text, render::DrawContext& context) {
    if (text.text.empty())
        return;
    const float scale = context.scale();
    const Rect& rect = context.rect();
    // Rounded to whole pixels, so an outline thinner than half a pixel is not drawn.
    const int outline = static_cast<int>(std::lround(text.outlineWidth * scale));
    // A wrap width of 0 stands for text that is not wrapped.
    render::TextureCache::TextKey key{
        text.font,      context.Pixels(text.fontSize), 0,        text.wrap ? context.Pixels(rect.width) : 0,
        text.alignment, render::PackRgb(text.color),   text.text};
    const render::CachedTexture fill = context.cache().Text(key);
    if (!fill.texture)
        return;
    const float width = fill.width / scale;
    const float height = fill.height / scale;
    float x = rect.x + (rect.width - width) * 0.5f;
    if (text.alignment == HorizontalAlignment::Left)
        x = rect.x;
    if (text.alignment == HorizontalAlignment::Right)
        x = rect.x + rect.width - width;
    float y = rect.y + (rect.height - height) * 0.5f;
    if (text.verticalAlignment == VerticalAlignment::Top)
        y = rect.y;
    if (text.verticalAlignment == VerticalAlignment::Bottom)
        y = rect.y + rect.height - height;
    // The key is reused with just outline and colour changed, so both textures have the same line
    // breaks.
    if (outline > 0) {
        key.outline = outline;
        key.rgb = render::PackRgb(text.outlineColor);
        const render::CachedTexture rim = context.cache().Text(key);
        // The rim starts one border further up and left to line up with the letters: width 2 at
        // scale 1.5 is 3 pixels, again 2 in layout units.
        const float border = outline / scale;
        context.Quad(rim, nullptr, {x - border, y - border, rim.width / scale, rim.height / scale},
                     render::Faded(text.outlineColor, context.opacity()));
    }
    // The colour's RGB is already part of the key, so the tint is white and adds only the alpha.
    context.Quad(fill, nullptr, {x, y, width, height}, Color{1, 1, 1, text.color.a * context.opacity()});
}

}  // namespace platform::widgets
