/*
 * Draws an Image by working out its tint, choosing a texture and handing both to the context with
 * the fill settings. A render target wins over a picture, and a generated shape is used when
 * neither is set. The tint combines the image's colour, the state of a Button on the same object
 * and the inherited opacity.
 */
#include "platform/object.h"
#include "platform/render/draw_context.h"
#include "platform/render/render_target.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"

#include <algorithm>
#include <cmath>

namespace platform::widgets {

void DrawImage(const Image& image, render::DrawContext& context) {
    Color tint = image.color;
    if (auto* button = image.object().GetComponent<Button>())
        tint = render::Multiply(tint, button->CurrentTint());
    tint = render::Faded(tint, context.opacity());
    // Without a fill method the amount is ignored, so even a fillAmount of 0 draws the whole
    // image.
    const float amount =
        image.fillMethod == FillMethod::None ? 1.0f : std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (amount <= 0.0f)
        return;
    const Rect& rect = context.rect();
    Rect area = rect;
    render::CachedTexture texture;
    if (image.target) {
        if (image.preserveAspect)
            area =
                render::FitAspect(rect, static_cast<float>(image.target->Width()) / image.target->Height());
        texture = context.Target(image.target);
    } else if (!image.picture.empty()) {
        if (image.preserveAspect) {
            const cv::Size size = context.cache().PictureSize(image.picture);
            // A size of zero would break the division, so the area then stays the full rectangle.
            if (size.width > 0 && size.height > 0)
                area = render::FitAspect(rect, static_cast<float>(size.width) / size.height);
        }
        texture =
            context.cache().Picture(image.picture, context.Pixels(area.width), context.Pixels(area.height));
    } else {
        // The corner radius goes from layout units to pixels here: 24 at a scale of 0.5 becomes
        // 12.
        texture = context.cache().Shape(image.shape, context.Pixels(area.width), context.Pixels(area.height),
                                        static_cast<int>(std::lround(image.cornerRadius * context.scale())),
                                        render::PackRgb(tint));
        // The shape is made in its colour; only the opacity is left to apply.
        if (!texture.plainWhite)
            tint = Color{1, 1, 1, tint.a};
    }
    context.Revealed(texture, {image.fillMethod, image.fillOrigin, amount}, area, tint);
}

}  // namespace platform::widgets
