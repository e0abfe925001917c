#pragma once

namespace platform {
class ComponentRegistry;
}

// Registers "SceneTransition", "SoundManager" and "TimerActionInvoke" for screen files.
// AnimationType fields take a name ("ScaleX") or the number (1).
void RegisterTransitionComponents(platform::ComponentRegistry& registry);
