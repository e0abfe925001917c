/*
 * Hands its object to a render target as content while the component is active, and takes it back
 * when disabled, destroyed or given another target.
 */
#include "platform/widgets/target_content.h"

#include "platform/render/draw_context.h"
#include "platform/render/render_target.h"

namespace platform::widgets {

TargetContent::~TargetContent() {
    Detach();
}

void TargetContent::SetTarget(std::shared_ptr<render::RenderTarget> target) {
    // Detach works on m_target, so it has to run before the pointer is replaced.
    Detach();
    m_target = std::move(target);
    if (IsActiveAndEnabled())
        Attach();
}

void TargetContent::OnEnable() {
    Attach();
}

void TargetContent::OnDisable() {
    Detach();
}

void TargetContent::Attach() {
    if (m_target)
        m_target->SetContent(&object());
}

void TargetContent::Detach() {
    // The target may have been given another object since; that content is left alone.
    if (m_target && m_target->Content() == &object())
        m_target->SetContent(nullptr);
}

void DrawTargetContent(const TargetContent& /*content*/, render::DrawContext& context) {
    context.SkipChildren();
}

}  // namespace platform::widgets
