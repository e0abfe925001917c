#pragma once

#include "platform/component.h"

#include <cstdint>
#include <string>

namespace platform {
class ComponentRegistry;
}

namespace Vantor {

// The games menu of the tile-arithmetic prototype: each game button sets the game mode
// (`Constants::gameIndex`) and opens its game screen at once, without a leave transition; the
// debug button opens "DebugNumbers". A screen that cannot be loaded is logged and the menu stays.
// The back key leads to the classic menu. Main thread only.
class MenuController : public platform::Component {
  public:
    // Configured: the screens of the arithmetic game and of the fill-in-the-blanks game.
    std::string sceneName;
    std::string sceneNameEnglish;

    // Sets the game mode to `gameId`, then opens `sceneName`.
    void StartGame(std::int32_t gameId);
    // Sets the game mode to `gameId`, then opens `sceneNameEnglish`.
    void StartGameEnglish(std::int32_t gameId);
    void PressedDebug();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;

  private:
    void LoadNow(const std::string& screen);
};

}  // namespace Vantor
