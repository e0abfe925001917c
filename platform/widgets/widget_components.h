#pragma once

namespace platform {

class ComponentRegistry;

// Registers the user-interface components of the platform layer under their type names, with the
// fields a screen file sets and the operations bindings may call:
//   widgets   Canvas, OpacityGroup, Text, Image, RawImage, Button, Slider, ScrollBar, ScrollView, Mask,
//   Toggle,
//             TextEntry, PatternSource
//   sound     AudioPlayer
//   animation Animator, ParticleEffect, Confetti, TweenPlayer, PathFollower
// Enumerations are written as their names ("Center", "InOutQuad") or their index.
void RegisterWidgetComponents(ComponentRegistry& registry);

}  // namespace platform
