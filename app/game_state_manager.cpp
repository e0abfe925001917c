/*
 * Moves the app between its screens by name and keeps the small state that goes with it: two
 * static switches, the star count and the sign-up check, the last two read from the preference
 * store. Each Goto method builds a screen name and hands it to LoadScene, which loads it at once
 * or passes the load to the configured transition. The live component registers itself in a static
 * pointer on creation and clears it on destruction. The static methods need no component, only a
 * running Runtime with preferences to give stored values.
 */
#include "app/game_state_manager.h"

#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

namespace Orvo {

// Set in OnCreate and cleared in OnDestroy; it does not own the component.
GameStateManager* GameStateManager::instance = nullptr;
bool GameStateManager::isDebuging = true;
bool GameStateManager::isFrontFacing = true;

namespace {
// Shared by the reader and the writer of the count. It is the name under which the count is
// stored, so changing the text would make existing counts read as 0.
constexpr const char* kStarsKey = "StartCollected";
}

// Looked up afresh on each call, never cached, so it follows the current Runtime. Null when there
// is no Runtime or it has no preferences; callers must check.
platform::PreferenceStore* GameStateManager::Store() {
    platform::Runtime* runtime = platform::Runtime::Current();
    return runtime ? runtime->preferences() : nullptr;
}

// The result is the ending of most screen names: "MainMenu" becomes "MainMenuPortrait" while
// isFrontFacing is true. These words must match the names of the screens.
std::string GameStateManager::Orientation() {
    return isFrontFacing ? "Portrait" : "Landscape";
}

int GameStateManager::CollectedStars() {
    platform::PreferenceStore* store = Store();
    return store ? store->GetInt(kStarsKey, 0) : 0;
}

// Adds to the stored count by reading it and writing the sum: with 5 stored, a call with 3 writes
// 8. The store is checked first so that a missing one is logged rather than passed over.
void GameStateManager::IncreaseCollectedStars(int numOfStars) {
    platform::PreferenceStore* store = Store();
    if (!store) {
        spdlog::error("Stars not stored: no preference store is open");
        return;
    }
    // A failed write is logged by the store; the count simply stays.
    (void)store->SetInt(kStarsKey, numOfStars + CollectedStars());
}

bool GameStateManager::userHasSignedUp() {
    platform::PreferenceStore* store = Store();
    if (!store)
        return false;
    // A key that was never stored reads as the empty default, so it counts the same as a blank
    // entry. The texts are not checked for form here.
    return !store->GetString("Name", "").empty() && !store->GetString("Email", "").empty() &&
           !store->GetString("PhoneNumber", "").empty();
}

// The first component to arrive keeps the registration for as long as it lives.
void GameStateManager::OnCreate() {
    if (instance && instance != this) {
        // Another screen part already holds the registration: only this component goes.
        runtime().Destroy(*this);
        return;
    }
    // Reached only when nothing is registered yet or this component already is.
    instance = this;
}

void GameStateManager::OnDestroy() {
    // A duplicate turned away in OnCreate must not clear the registration of the component that
    // holds it, hence the comparison.
    if (instance == this)
        instance = nullptr;
}

void GameStateManager::EnableDebugMode(bool enable) {
    isDebuging = enable;
}

void GameStateManager::UpdateCollectedStarsText() {}

bool GameStateManager::IsDebugSceneActive() const {
    // The three names carry no orientation ending, so whole names are compared. The debug
    // selection screen has one and gives false.
    const std::string& name = runtime().screens().ActiveScreenName();
    return name == "DebugMatchTest" || name == "DebugAlphabets" || name == "DeviceAdjustmentLandscape";
}

// Every Goto method ends up here, so a rule for all of these screen changes belongs in this
// method.
void GameStateManager::LoadScene(const std::string& sceneName) {
    platform::Runtime* rt = &runtime();
    // A transition may run this after LoadScene has returned, so it holds its own copy of the
    // name; callers often pass a temporary string. It captures the runtime pointer rather than
    // this, and so does not depend on the component still being alive by then.
    auto load = [rt, sceneName] {
        // A failed load is logged by the screen manager and the current screen stays.
        (void)rt->screens().Load(sceneName);
    };
    // With a transition the screen changes only when that runs the action; without one the load is
    // requested before this method returns.
    if (sceneTransition) {
        sceneTransition->OnLeave(load);
    } else {
        load();
    }
}

void GameStateManager::GotoActivityScene(const std::string& scenename) {
    LoadScene(scenename);
}

// The ending is chosen at the moment of the call, so a later change of isFrontFacing does not
// affect a transition already under way.
void GameStateManager::GotoSignUpScreen() {
    LoadScene("SignUpScreen" + Orientation());
}
void GameStateManager::GotoInstructionScreen() {
    LoadScene("InstructionScreen" + Orientation());
}
void GameStateManager::GotoMainMenu() {
    LoadScene("MainMenu" + Orientation());
}
void GameStateManager::GotoNumbersGame() {
    LoadScene("NumbersGame" + Orientation());
}
void GameStateManager::GotoAdditionGame() {
    LoadScene("AdditionGame" + Orientation());
}
void GameStateManager::GotoLetterRecognisationGame() {
    LoadScene("LetterRecognisationGame" + Orientation());
}
void GameStateManager::GotoSpellingGame() {
    LoadScene("SpellingGame" + Orientation());
}
void GameStateManager::GotoShapeRecognisationGame() {
    LoadScene("ShapeRecognisationGame" + Orientation());
}
void GameStateManager::GotoShapeIdentificationGame() {
    LoadScene("ShapeIdentificationGame" + Orientation());
}
void GameStateManager::GotoColorRecognisationGame() {
    LoadScene("ColorRecognisationGame" + Orientation());
}
void GameStateManager::GotoDebugScene() {
    LoadScene("DebugSelectionScene" + Orientation());
}
// This screen and the next two have one fixed name, without Orientation(). IsDebugSceneActive
// compares against the same three texts, so a renamed screen must be changed in both places.
void GameStateManager::GoToDeviceAdjustmentScreen() {
    LoadScene("DeviceAdjustmentLandscape");
}
void GameStateManager::GotoDebugAlphabetsScene() {
    LoadScene("DebugAlphabets");
}
void GameStateManager::GotoDebugNumbersScene() {
    LoadScene("DebugMatchTest");
}

// Ties text names to members. The names are plain strings the compiler does not compare with the
// methods, so renaming a method leaves its registered name as it was, and a new Goto method needs
// its own line here to be reachable by name.
void GameStateManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<GameStateManager>("GameStateManager")
        .Field("sceneTransition", &GameStateManager::sceneTransition)
        .Field("collectedStartText", &GameStateManager::collectedStartText)
        .Operation("EnableDebugMode", &GameStateManager::EnableDebugMode)
        .Operation("UpdateCollectedStarsText", &GameStateManager::UpdateCollectedStarsText)
        .Operation("LoadScene", &GameStateManager::LoadScene)
        .Operation("GotoActivityScene", &GameStateManager::GotoActivityScene)
        .Operation("GotoSignUpScreen", &GameStateManager::GotoSignUpScreen)
        .Operation("GotoInstructionScreen", &GameStateManager::GotoInstructionScreen)
        .Operation("GotoMainMenu", &GameStateManager::GotoMainMenu)
        .Operation("GotoNumbersGame", &GameStateManager::GotoNumbersGame)
        .Operation("GotoAdditionGame", &GameStateManager::GotoAdditionGame)
        .Operation("GotoLetterRecognisationGame", &GameStateManager::GotoLetterRecognisationGame)
        .Operation("GotoSpellingGame", &GameStateManager::GotoSpellingGame)
        .Operation("GotoShapeRecognisationGame", &GameStateManager::GotoShapeRecognisationGame)
        .Operation("GotoShapeIdentificationGame", &GameStateManager::GotoShapeIdentificationGame)
        .Operation("GotoColorRecognisationGame", &GameStateManager::GotoColorRecognisationGame)
        .Operation("GotoDebugScene", &GameStateManager::GotoDebugScene)
        .Operation("GoToDeviceAdjustmentScreen", &GameStateManager::GoToDeviceAdjustmentScreen)
        .Operation("GotoDebugAlphabetsScene", &GameStateManager::GotoDebugAlphabetsScene)
        .Operation("GotoDebugNumbersScene", &GameStateManager::GotoDebugNumbersScene);
}

}  // namespace Orvo
