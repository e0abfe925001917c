#pragma once

#include "platform/component.h"
#include "platform/math_types.h"
#include "platform/texture.h"

#include <memory>

namespace platform {

// A widget that shows a Texture (a camera preview, a captured picture) stretched over its object's
// layout rectangle. The texture is shared with whoever writes it; the widget only shows it.
// Main thread only.
class RawImage : public Component {
public:
    void SetTexture(std::shared_ptr<Texture> texture) { m_texture = std::move(texture); }
    const std::shared_ptr<Texture>& GetTexture() const { return m_texture; }

    Color color;  // tint multiplied into the picture

private:
    std::shared_ptr<Texture> m_texture;
};

}  // namespace platform
