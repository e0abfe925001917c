#pragma once

#include "platform/component.h"

#include <memory>

namespace platform::render {
class DrawContext;
class RenderTarget;
}  // namespace platform::render

namespace platform::widgets {

// Makes its object's children the content of a render target: they are drawn into the target
// (laid out in its rectangle) instead of on the screen, while they stay live objects of the screen
// that animate and can be found by path. The object's own components are drawn as usual. While
// the component is disabled or its object inactive the target has no content. Main thread only.
class TargetContent : public Component {
  public:
    ~TargetContent() override;

    // The target to draw into (null for none); the previous one loses its content.
    void SetTarget(std::shared_ptr<render::RenderTarget> target);
    const std::shared_ptr<render::RenderTarget>& Target() const { return m_target; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void Attach();
    void Detach();

    std::shared_ptr<render::RenderTarget> m_target;
};

// Keeps the children of a TargetContent off the screen (target_content.cpp; a built-in drawer).
void DrawTargetContent(const TargetContent& content, render::DrawContext& context);

}  // namespace platform::widgets
