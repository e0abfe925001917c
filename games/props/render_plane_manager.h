#pragma once

#include "platform/component.h"

#include <memory>

namespace platform {
class ComponentRegistry;
class Object;
namespace render {
class RenderTarget;
}
namespace widgets {
class Image;
}
}  // namespace platform

namespace Orvo {

// A picture drawn into a square render target (as wide as the screen) and revealed to a
// percentage: the flat screen's form of a plane whose material mixes in a rendered texture. The
// Image on this object shows the target; its fill amount is the percentage, its fill method (set in
// the scene) how the picture is uncovered. The children of `content` are what the target holds.
// Main thread only.
class RenderPlaneManager : public platform::Component {
  public:
    // Configured: the object whose children are drawn into the target.
    platform::Object* content = nullptr;

    // Animates the percentage to `perc` (clamped to 0..1) over `time` seconds; a later call
    // replaces a running animation, and a time of 0 or less sets it at once.
    void SetPercentage(float perc, float time);
    // For a binding, which passes one argument: the percentage, set at once.
    void SetPercentageNow(float perc) { SetPercentage(perc, 0.0f); }
    // Uncovers `step` more of the picture (covers it again from 0 once it is whole) over half a
    // second: a tap on the picture shows a little more of it.
    void RevealMore(float step);
    float Percentage() const;
    // The render target that the picture shows.
    const std::shared_ptr<platform::render::RenderTarget>& Target() const { return m_renderTarget; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;

  private:
    platform::Routine PercentageAnimation(float targetPerc, float time);
    void Apply(float perc);

    platform::widgets::Image* m_mat = nullptr;
    std::shared_ptr<platform::render::RenderTarget> m_renderTarget;
};

}  // namespace Orvo
