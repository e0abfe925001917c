#pragma once

#include "platform/component.h"
#include "platform/math_types.h"

#include <memory>
#include <string>

namespace platform::render {
class DrawContext;
class RenderTarget;
}  // namespace platform::render

namespace platform::widgets {

// How much of an image is shown when its fill amount is below 1.
enum class FillMethod {
    None,        // always whole
    Horizontal,  // a strip growing from the left (origin 0) or the right (origin 1)
    Vertical,    // a strip growing from the bottom (origin 0) or the top (origin 1)
    Radial,      // a pie growing clockwise from twelve (origin 0), three (1), six (2) or nine o'clock (3)
};

// The outline of an image without a picture (or the mask of one with a picture).
enum class ImageShape { Rectangle, RoundedRectangle, Circle, Star };

// A picture (a PNG or JPEG file, absolute or relative to the asset roots, or a render target that
// code draws into) or, without one, a filled shape, drawn over its object's layout rectangle and
// tinted by `color`. A picture that cannot be read is drawn as a visible placeholder and logged
// once with its path. Main thread only.
class Image : public Component {
  public:
    std::string picture;
    // Shown instead of `picture` when set (code only): what was drawn into the target.
    std::shared_ptr<render::RenderTarget> target;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    ImageShape shape = ImageShape::Rectangle;
    // Corner radius of a RoundedRectangle, in layout pixels.
    float cornerRadius = 24.0f;
    // Keeps the picture's proportions inside the rectangle instead of stretching it.
    bool preserveAspect = false;
    // 0 shows nothing, 1 shows all of it (see FillMethod).
    float fillAmount = 1.0f;
    FillMethod fillMethod = FillMethod::None;
    int fillOrigin = 0;

    void SetPicture(const std::string& path) { picture = path; }
    void SetFillAmount(float amount);
};

// Draws an Image (image_drawing.cpp; registered with the built-in drawers).
void DrawImage(const Image& image, render::DrawContext& context);

}  // namespace platform::widgets
