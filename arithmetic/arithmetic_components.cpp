/*
 * Gathers the registrations of the arithmetic game in one call; each class binds its own fields,
 * so a new component type needs a line here.
 */
#include "arithmetic/arithmetic_components.h"

#include "arithmetic/balloon.h"
#include "arithmetic/count_generator.h"
#include "arithmetic/equation_generator.h"
#include "arithmetic/game_prototype_manager.h"

namespace Vantor {

void RegisterArithmeticComponents(platform::ComponentRegistry& registry) {
    EquationGenerator::Register(registry);
    CountGenerator::Register(registry);
    Balloon::Register(registry);
    GamePrototypeManager::Register(registry);
}

}  // namespace Vantor
