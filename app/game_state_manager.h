#pragma once

#include "app/leave_transition.h"
#include "platform/component.h"

#include <string>

namespace platform {
class ComponentRegistry;
class PreferenceStore;
}  // namespace platform

namespace Orvo {

// The app's switchboard, one per screen that navigates: the two app-wide camera switches, the
// collected-stars counter, the sign-up check and one operation per destination screen. A change
// of screen goes through the screen's leave transition when one is configured. Main thread only.
class GameStateManager : public platform::Component {
  public:
    // The registered manager of the current screen; null on a screen without one.
    static GameStateManager* GetInstance() { return instance; }

    // True: camera screens show their preview. Initially true, for the whole run.
    static bool isDebuging;
    // True: camera screens ask for the front camera. Initially true; nothing sets it false.
    static bool isFrontFacing;

    // "Portrait" while the front camera is in use, else "Landscape".
    static std::string Orientation();
    // The stored "StartCollected", 0 when absent (or when no store is open).
    static int CollectedStars();
    // Stores "StartCollected" = numOfStars + CollectedStars(); no upper limit.
    static void IncreaseCollectedStars(int numOfStars);
    // True when the stored "Name", "Email" and "PhoneNumber" are all non-empty.
    static bool userHasSignedUp();

    void EnableDebugMode(bool enable);
    // Called by the games after the stars count changed; the count is shown nowhere.
    void UpdateCollectedStarsText();
    // True in "DebugMatchTest", "DebugAlphabets" and "DeviceAdjustmentLandscape".
    bool IsDebugSceneActive() const;

    // Changes to the named screen, through `sceneTransition` when there is one.
    void LoadScene(const std::string& sceneName);
    void GotoActivityScene(const std::string& scenename);

    void GotoSignUpScreen();
    void GotoInstructionScreen();
    void GotoMainMenu();
    void GotoNumbersGame();
    void GotoAdditionGame();
    void GotoLetterRecognisationGame();
    void GotoSpellingGame();
    void GotoShapeRecognisationGame();
    void GotoShapeIdentificationGame();
    void GotoColorRecognisationGame();
    void GotoDebugScene();
    void GoToDeviceAdjustmentScreen();
    void GotoDebugAlphabetsScene();
    void GotoDebugNumbersScene();

    // Configured: the screen's leave transition, or none.
    LeaveTransition* sceneTransition = nullptr;
    // Configured: meant for the stars count; nothing writes it.
    platform::Object* collectedStartText = nullptr;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnDestroy() override;

  private:
    static platform::PreferenceStore* Store();
    static GameStateManager* instance;
};

}  // namespace Orvo
