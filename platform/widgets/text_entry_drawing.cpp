/*
 * Draws the box, then the text or the placeholder, then the caret. Layout units are used for
 * placing, and texture pixels for cutting out the visible part of the text. The width of the drawn
 * text carries over to the caret's position.
 */
#include "platform/render/draw_context.h"
#include "platform/widgets/text_entry.h"

#include <algorithm>

namespace platform::widgets {

void DrawTextEntry(const TextEntry& entry, render::DrawContext& context) {
    using render::Faded;
    const Rect& rect = context.rect();
    const float opacity = context.opacity();
    const float scale = context.scale();
    const float radius = std::min(rect.height * 0.3f, 28.0f);
    const Color border = entry.IsFocused() ? render::Darker(entry.borderColor, 0.8f) : entry.borderColor;
    // The border is a full shape that the smaller box then covers except for its edge. The inner
    // radius shrinks by the same width, so the corners stay even: a box 80 high has radius 24
    // outside and 20 inside when unfocused.
    context.Shape(ImageShape::RoundedRectangle, radius, rect, Faded(border, opacity));
    const float borderWidth = entry.IsFocused() ? 6.0f : 4.0f;
    context.Shape(ImageShape::RoundedRectangle, radius - borderWidth, render::Inset(rect, borderWidth),
                  Faded(entry.boxColor, opacity));
    const bool empty = entry.text.empty();
    const std::string& shown = empty ? entry.placeholder : entry.text;
    const float padding = 24.0f;
    // Stays 0 for a placeholder, so the caret then stands at the start of the box.
    float textWidth = 0.0f;
    const float lineHeight = entry.fontSize * 1.2f;
    if (!shown.empty()) {
        const Color colour = empty ? entry.placeholderColor : entry.textColor;
        // The wrap width is 0 because the entry does not break its text at the box's edge.
        render::TextureCache::TextKey key{entry.font, context.Pixels(entry.fontSize), 0,
                                          0,          HorizontalAlignment::Left,      render::PackRgb(colour),
                                          shown};
        const render::CachedTexture texture = context.cache().Text(key);
        if (texture.texture) {
            const float width = texture.width / scale;
            const float height = texture.height / scale;
            const float available = rect.width - 2 * padding;
            // Long text shows its end, where the caret is.
            const float overflow = std::max(width - available, 0.0f);
            // The source is in pixels: text 500 wide with 400 available at scale 2 is read from
            // pixel 200 on, 800 pixels wide.
            const render::PixelRect source{static_cast<int>(overflow * scale), 0,
                                           static_cast<int>(std::min(width, available) * scale),
                                           texture.height};
            context.Quad(texture, &source,
                         {rect.x + padding, rect.y + (rect.height - height) * 0.5f,
                          std::min(width, available), height},
                         Color{1, 1, 1, colour.a * opacity});
            if (!empty)
                textWidth = std::min(width, available);
        }
    }
    // Placed 2 units after the visible text; long text was cut to the available width, so the
    // caret stays near the right padding.
    if (entry.CaretVisible()) {
        context.Quad(context.cache().White(), nullptr,
                     {rect.x + padding + textWidth + 2.0f, rect.y + (rect.height - lineHeight) * 0.5f, 4.0f,
                      lineHeight},
                     Faded(entry.textColor, opacity));
    }
}

}  // namespace platform::widgets
