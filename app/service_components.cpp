/*
 * Passes the caller's registry to each service component, which enters itself through its own
 * Register method.
 */
#include "app/service_components.h"

#include "app/analytics.h"
#include "app/level_manager.h"
#include "app/player_pref_manager.h"

void RegisterServiceComponents(platform::ComponentRegistry& registry) {
    PlayerPrefManager::Register(registry);
    LevelManager::Register(registry);
    Orvo::Analytics::Register(registry);
}
