/*
 * Draws the content object's children into one square render target and uncovers it through the
 * fill amount of the Image on this object. OnCreate gives the same target to both sides. After
 * that the calls only move the fill amount, which is also the one record of how far the reveal has
 * come.
 */
#include "games/props/render_plane_manager.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/render_target.h"
#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/target_content.h"

#include <algorithm>
#include <cmath>

namespace Orvo {

namespace {
// The width of the screen in layout pixels: the reference width of the canvas above the object.
int ScreenWidth(const platform::Object& object) {
    // The search starts at the object itself and the nearest canvas wins; 1080 is used when none
    // is found.
    for (const platform::Object* up = &object; up; up = up->Parent())
        if (auto* canvas = up->GetComponent<platform::widgets::Canvas>())
            return static_cast<int>(std::lround(canvas->referenceSize.x));
    return 1080;
}
}  // namespace

void RenderPlaneManager::OnCreate() {
    const int side = ScreenWidth(object());
    m_renderTarget = std::make_shared<platform::render::RenderTarget>(side, side);
    m_mat = object().GetComponent<platform::widgets::Image>();
    if (m_mat)
        m_mat->target = m_renderTarget;
    if (content) {
        auto* holder = content->GetComponent<platform::widgets::TargetContent>();
        if (!holder)
            holder = &content->AddComponent<platform::widgets::TargetContent>();
        holder->SetTarget(m_renderTarget);
    }
}

float RenderPlaneManager::Percentage() const {
    return m_mat ? m_mat->fillAmount : 0.0f;
}

void RenderPlaneManager::Apply(float perc) {
    if (m_mat)
        m_mat->SetFillAmount(perc);
}

void RenderPlaneManager::SetPercentage(float perc, float time) {
    // The old routine must go first: two running at once would both write the fill amount.
    StopAllRoutines();
    StartRoutine(PercentageAnimation(std::clamp(perc, 0.0f, 1.0f), time));
}

void RenderPlaneManager::RevealMore(float step) {
    constexpr float kRevealSeconds = 0.5f;
    // Read from the image, so a tap during an animation goes on from what is visible. With a step
    // of 0.3, 0.8 gives 1.1, which SetPercentage clamps to 1; once that is reached, the next call
    // goes back to 0.
    const float now = Percentage();
    SetPercentage(now >= 1.0f ? 0.0f : now + step, kRevealSeconds);
}

platform::Routine RenderPlaneManager::PercentageAnimation(float targetPerc, float time) {
    const float start = Percentage();
    for (float t = 0.0f; t <= time; t += runtime().clock().FrameTime()) {
        Apply(start + (targetPerc - start) * (t / time));
        co_await platform::EndOfFrame();
    }
    // Frame times seldom add up to exactly `time`, so the end value is set by itself.
    Apply(targetPerc);
}

void RenderPlaneManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<RenderPlaneManager>("RenderPlaneManager")
        .Field("content", &RenderPlaneManager::content)
        .Operation("SetPercentage", &RenderPlaneManager::SetPercentageNow)
        .Operation("RevealMore", &RenderPlaneManager::RevealMore);
}

}  // namespace Orvo
