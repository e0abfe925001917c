/*
 * Runs GameStateManager inside a real platform runtime, with small screen files in a temporary
 * folder and preferences kept in memory. Each screen file holds its own GameStateManager, so the
 * singleton is present again after every screen change. The tests request a screen, step the
 * runtime, and then compare the active screen's name. Others cover the star count, the sign-up
 * check, and the wait for a leave transition.
 */
#include "app/game_state_manager.h"

#include "memory_preference_store.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace Orvo {
namespace {

namespace fs = std::filesystem;

// Stands in for a screen's closing animation: it holds the action until the test finishes it.
class HeldTransition : public LeaveTransition {
  public:
    // Keeps only the latest action; a second leave before Complete would replace the first, and
    // the leaves counter would show it.
    void OnLeave(std::function<void()> action) override {
        ++leaves;
        pending = std::move(action);
    }
    // Empties pending before the action runs, so the same action cannot run twice. Calling this
    // with nothing pending throws std::bad_function_call, which fails the test.
    void Complete() { std::exchange(pending, nullptr)(); }
    int leaves = 0;
    std::function<void()> pending;
};

class GameState : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device seed;
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        m_folder = fs::temp_directory_path() / ("tilebook-gsm-" + std::to_string(seed()));
        fs::create_directories(m_folder);
        for (const char* name : {"Start", "NumbersGamePortrait", "MainMenuPortrait",
                                 "DeviceAdjustmentLandscape", "SignUpScreenPortrait", "DebugMatchTest"}) {
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before a screen is loaded.
            std::ofstream(m_folder / (std::string(name) + ".json"))
                << R"({"objects":[{"name":"State","components":[{"type":"GameStateManager"}]}]})";
        }
        runtime.screens().SetSceneFolders({m_folder});
        GameStateManager::Register(runtime.registry());
        auto store = std::make_unique<tilebook_test::MemoryPreferenceStore>();
        // The raw pointer is taken before ownership moves to the runtime; the tests use it to read
        // and write the same store the manager uses.
        m_store = store.get();
        runtime.SetPreferences(std::move(store));
        // Both flags are static and outlive a test, so they are set again here; one test below
        // switches isDebuging off.
        GameStateManager::isDebuging = true;
        GameStateManager::isFrontFacing = true;
        ASSERT_TRUE(runtime.screens().Load("Start").ok());
        runtime.Step();
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Looks the instance up on each call, because a screen change replaces it. It must not be
    // called while no instance is registered.
    GameStateManager& Manager() { return *GameStateManager::GetInstance(); }
    const std::string& Active() { return runtime.screens().ActiveScreenName(); }

    fs::path m_folder;
    platform::Runtime runtime;
    tilebook_test::MemoryPreferenceStore* m_store = nullptr;
};

TEST_F(GameState, GotoAppendsTheOrientationOrNot) {
    struct Case {
        void (GameStateManager::*go)();
        const char* screen;
    };
    // Two targets gain "Portrait" or "Landscape" in ways the method names do not show: the device
    // screen is the landscape one, and DebugMatchTest has no suffix at all.
    const Case cases[] = {
        {&GameStateManager::GotoNumbersGame, "NumbersGamePortrait"},
        {&GameStateManager::GotoMainMenu, "MainMenuPortrait"},
        {&GameStateManager::GotoSignUpScreen, "SignUpScreenPortrait"},
        {&GameStateManager::GoToDeviceAdjustmentScreen, "DeviceAdjustmentLandscape"},
        {&GameStateManager::GotoDebugNumbersScene, "DebugMatchTest"},
    };
    for (const Case& c : cases) {
        (Manager().*c.go)();  // loads at once: no transition configured
        runtime.Step();
        EXPECT_EQ(Active(), c.screen);
    }
}

TEST_F(GameState, OneRegistrationPerScreenThatLapsesWithTheScreen) {
    GameStateManager* first = GameStateManager::GetInstance();
    ASSERT_NE(first, nullptr);
    // The newcomer destroys itself while it is being added, yet the returned reference can still
    // be asked whether it is destroyed.
    auto& duplicate = runtime.CreateObject("Second").AddComponent<GameStateManager>();
    EXPECT_TRUE(duplicate.IsDestroyed());
    EXPECT_EQ(GameStateManager::GetInstance(), first);
    EXPECT_NE(runtime.Find("Second"), nullptr);  // only the component went
    Manager().GotoMainMenu();
    runtime.Step();
    EXPECT_NE(GameStateManager::GetInstance(), nullptr);
    EXPECT_NE(GameStateManager::GetInstance(), first);
}

TEST_F(GameState, DebugScenesAreTheThreeNamedOnes) {
    EXPECT_FALSE(Manager().IsDebugSceneActive());
    Manager().GoToDeviceAdjustmentScreen();
    runtime.Step();
    EXPECT_TRUE(Manager().IsDebugSceneActive());
    Manager().EnableDebugMode(false);
    EXPECT_FALSE(GameStateManager::isDebuging);
    // Debug mode is off by now, so the verdict below depends on the active screen and not on the
    // flag.
    Manager().GotoDebugNumbersScene();
    runtime.Step();
    EXPECT_TRUE(Manager().IsDebugSceneActive());
}

TEST_F(GameState, StarsAddUpInTheStore) {
    EXPECT_EQ(GameStateManager::CollectedStars(), 0);
    GameStateManager::IncreaseCollectedStars(1);
    GameStateManager::IncreaseCollectedStars(1);
    // The fallback of -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(m_store->GetInt("StartCollected", -1), 2);
    GameStateManager::IncreaseCollectedStars(5);
    EXPECT_EQ(GameStateManager::CollectedStars(), 7);
}

TEST_F(GameState, SignedUpOnlyWithAllThreeDetails) {
    EXPECT_FALSE(GameStateManager::userHasSignedUp());
    ASSERT_TRUE(m_store->SetString("Name", "Ada").ok());
    ASSERT_TRUE(m_store->SetString("Email", "ada@example.org").ok());
    EXPECT_FALSE(GameStateManager::userHasSignedUp());
    // A phone number that is stored but empty still counts as missing.
    ASSERT_TRUE(m_store->SetString("PhoneNumber", "").ok());
    EXPECT_FALSE(GameStateManager::userHasSignedUp());
    ASSERT_TRUE(m_store->SetString("PhoneNumber", "0123 456").ok());
    EXPECT_TRUE(GameStateManager::userHasSignedUp());
}

TEST_F(GameState, LoadSceneWaitsForTheLeaveTransition) {
    auto& transition = runtime.CreateObject("Transition").AddComponent<HeldTransition>();
    Manager().sceneTransition = &transition;
    Manager().LoadScene("MainMenuPortrait");
    // Ten steps show that time alone does not trigger the load and that the transition is asked
    // only once.
    runtime.Steps(10);
    EXPECT_EQ(transition.leaves, 1);
    EXPECT_EQ(Active(), "Start");  // the screen stays until the transition ends
    transition.Complete();
    runtime.Step();
    EXPECT_EQ(Active(), "MainMenuPortrait");
}

TEST_F(GameState, AnUnknownScreenKeepsTheCurrentOne) {
    // No file exists for this name, so the request must fail without unloading Start.
    Manager().LoadScene("NoSuchScreen");
    runtime.Step();
    EXPECT_EQ(Active(), "Start");
}

}  // namespace
}  // namespace Orvo
