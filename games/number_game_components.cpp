/*
 * Gathers the Register calls of eight components into one function, so that code setting up a
 * registry needs neither their headers nor their names; a new component of this group needs its
 * include and its call here.
 */
#include "games/number_game_components.h"

#include "games/number_circle_fall.h"
#include "games/number_game_manager.h"
#include "games/number_game_manager2.h"
#include "games/props/beetle_animator.h"
#include "games/props/piano.h"
#include "games/props/render_plane_manager.h"
#include "games/props/simple_rotating_object.h"
#include "games/shape_game_manager.h"

namespace Orvo {

void RegisterNumberGameComponents(platform::ComponentRegistry& registry) {
    NumberGameManager2::Register(registry);
    NumberGameManager::Register(registry);
    NumberCircleFall::Register(registry);
    ShapeGameManager::Register(registry);
    Piano::Register(registry);
    BeetleAnimator::Register(registry);
    SimpleRotatingObject::Register(registry);
    RenderPlaneManager::Register(registry);
}

}  // namespace Orvo
