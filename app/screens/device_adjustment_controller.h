#pragma once

#include "platform/component.h"

#include <cstdint>
#include <string>

namespace platform {
class CameraFrameHelper;
class ComponentRegistry;
class Object;
class RawImage;
namespace audio {
class AudioPlayer;
}
}  // namespace platform

// The device-adjustment screen's logic: while the tile recognizer of the screen does not see the
// play board, the instructions show and the next button hides; in the first frame in which it
// sees the board the next button shows, the instructions hide and the adjustment sound plays once.
// Losing the board starts it over, so the sound plays again each time the board is found anew.
// The recognizer's own preview shows what it analyses, with the found board outlined; beside it
// `cameraView` may show the camera's picture as it is, so that a grown-up sees what the camera
// looks at even while no board is found. The next button
// and a one-press skip open the landscape classic menu at once; a second skip button needs
// `totalSkipCount` presses. The back key is the recognizer's (to the classic menu). Main thread only.
class DeviceAdjustmentController : public platform::Component {
  public:
    // Configured: the player and the clip of the sound played when the board is found.
    platform::audio::AudioPlayer* audioSource = nullptr;
    std::string adjustmentSound;
    // Configured: the objects holding the next button and the adjustment instructions.
    platform::Object* nextbuttonParent = nullptr;
    platform::Object* adjustmentMessageParent = nullptr;
    // Configured, optional: the screen's camera and the widget that shows its picture.
    platform::CameraFrameHelper* cameraHelper = nullptr;
    platform::RawImage* cameraView = nullptr;
    // True while the board has been seen since it was last lost.
    bool hasAdjusted = false;
    // Presses of PressSkip that open the menu (configured; 3 unless set).
    std::int32_t totalSkipCount = 3;
    std::int32_t currentSkipIndex = 0;

    // The next button and the one-press skip: "MainMenuLandscape" at once.
    void PressNextButton();
    void PressedSkipButton();
    // Counts a press; the press that reaches `totalSkipCount` opens "MainMenuLandscape".
    void PressSkip();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;

  private:
    void ShowCameraPicture();
    void LoadMenu();
};
