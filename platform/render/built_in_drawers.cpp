/*
 * Fills a DrawerRegistry with the platform's own draw functions, pairing each component type with
 * the function that draws it. Every call goes through Register, which wraps the typed function so
 * that the registry can store it beside the others. The order of the calls is also the order in
 * which entries are tried for a derived type without its own drawer.
 */
#include "platform/animation/particle_effect.h"
#include "platform/render/drawer_registry.h"
#include "platform/widgets/image.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/scroll_bar.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/target_content.h"
#include "platform/widgets/text.h"
#include "platform/widgets/text_entry.h"
#include "platform/widgets/toggle.h"

namespace platform::render {

// One line per kind; each draw function lives in its own file beside its component.
void RegisterBuiltInDrawers(DrawerRegistry& drawers) {
    drawers.Register<widgets::Image>(widgets::DrawImage);
    drawers.Register<RawImage>(DrawRawImage);
    drawers.Register<widgets::Text>(widgets::DrawText);
    drawers.Register<widgets::Slider>(widgets::DrawSlider);
    drawers.Register<widgets::ScrollBar>(widgets::DrawScrollBar);
    drawers.Register<widgets::Toggle>(widgets::DrawToggle);
    drawers.Register<widgets::TextEntry>(widgets::DrawTextEntry);
    drawers.Register<animation::ParticleEffect>(animation::DrawParticleEffect);
    drawers.Register<widgets::TargetContent>(widgets::DrawTargetContent);
}

}  // namespace platform::render
