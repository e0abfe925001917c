#pragma once

#include "platform/component.h"
#include "platform/math_types.h"
#include "platform/texture.h"

#include <opencv2/core/mat.hpp>

#include <memory>

namespace platform::render {
class DrawContext;
}

namespace platform {

// A widget that shows a Texture (a camera preview, a captured picture) stretched over its object's
// layout rectangle. The texture is shared with whoever writes it; the widget only shows it.
// Main thread only.
class RawImage : public Component {
  public:
    void SetTexture(std::shared_ptr<Texture> texture) { m_texture = std::move(texture); }
    const std::shared_ptr<Texture>& GetTexture() const { return m_texture; }

    // Shows `matrix` (8-bit RGBA, RGB or grey). The widget's own texture is reused while the size
    // stays the same, so a matrix shown every frame never re-creates it; a shared texture set with
    // SetTexture is replaced by the widget's own one. An empty or unsupported matrix is ignored and
    // false is returned.
    bool SetMatrix(const cv::Mat& matrix, bool flipRows = false);

    Color color;  // tint multiplied into the picture
    // Keeps the texture's proportions inside the rectangle instead of stretching it.
    bool preserveAspect = false;

  private:
    std::shared_ptr<Texture> m_texture;
};

// Draws a RawImage (raw_image_drawing.cpp; registered with the built-in drawers).
void DrawRawImage(const RawImage& image, render::DrawContext& context);

}  // namespace platform
