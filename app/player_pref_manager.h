#pragma once

#include "platform/component.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class PreferenceStore;
}  // namespace platform

// The progress of the portrait line across runs: per level and theme the furthest activity opened,
// the theme state (0 not started, 1 started, 2 completed) and whether it has been opened from the
// menu; per activity its state (0 not reached, 1 playable, 2 completed). Every record is kept in
// memory and each change is written at once, whole array by whole array, to the runtime's
// preference store under the key of the member's name; the store's write is durable when it
// returns.
//
// One instance per run: the first holder created registers itself and is kept across screens; a
// holder created while one is registered destroys itself (its whole object) and touches nothing.
// Main thread only.
class PlayerPrefManager : public platform::Component {
  public:
    static constexpr int kThemesPerLevel = 10;
    // The number of activities of each theme, written as the array lengths at the first start.
    static constexpr int kLevel1ActivityCounts[kThemesPerLevel] = {16, 16, 16, 16, 19, 19, 19, 19, 16, 16};
    static constexpr int kLevel2ActivityCounts[kThemesPerLevel] = {16, 16, 19, 19, 19, 16, 16, 16, 16, 12};

    // The registered instance; null before a holder exists.
    static PlayerPrefManager* GetInstance() { return m_instance; }

    PlayerPrefManager();

    // "FirstTimeUser": 1 once the store has been set up, 0 when absent.
    int FirstTimeUser() const;
    void SetFirstTimeUser(int value);

    // The furthest activity opened (in memory) for level 0 or 1; another level logs "Level is
    // null" and gives 0, as does a theme outside the level's array.
    int GetlastPlayedActivity(int level, int theme) const;
    // The length of the activity array stored for (level, theme), read from the store; 0 for a key
    // that was never written (a level or theme out of range).
    int GetTotalActivities(int level, int theme) const;
    // How many elements of the stored activity array are 2 (completed).
    int GetTotalActivitiesCompleted(int level, int theme) const;
    // A copy of the stored activity array; empty when never written.
    std::vector<int> GetActivitiesData(int level, int theme) const;

    // Raises one activity's state to `state` (never lowers it) and recomputes the theme state.
    // Level 0 is the first level and every other level the second; a theme outside 0..9 stores
    // nothing. An activity outside the stored array is logged and stores nothing.
    void SaveActivityState(int level, int theme, int activity, int state);
    // Raise the furthest activity opened of a theme; a lower or equal value changes nothing.
    void SaveLevel1ThemeData(int theme, int lastActivity);
    void SaveLevel2ThemeData(int theme, int lastActivity);
    // The in-memory "theme opened" array of level 0 or 1 itself (not a copy); another level logs
    // "Level is null" and gives null.
    std::vector<bool>* GetIsThemePlayedData(int level);
    // Marks a theme as opened from the menu and writes that level's array.
    void SaveLevelThemeData(int level, int theme);

    // The key of an activity array: "L" + (level + 1) + "T" + (theme + 1).
    static std::string ActivityKey(int level, int theme);

    static void Register(platform::ComponentRegistry& registry);

    std::vector<int> Level1ThemeData;
    std::vector<int> Level2ThemeData;
    std::vector<int> Level1ThemeStateData;
    std::vector<int> Level2ThemeStateData;
    std::vector<bool> Level1ThemePlayed;
    std::vector<bool> Level2ThemePlayed;
    std::vector<int> L1T1, L1T2, L1T3, L1T4, L1T5, L1T6, L1T7, L1T8, L1T9, L1T10;
    std::vector<int> L2T1, L2T2, L2T3, L2T4, L2T5, L2T6, L2T7, L2T8, L2T9, L2T10;

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

  private:
    static PlayerPrefManager* m_instance;

    // The in-memory activity array of (level, theme): level 0 the first level, any other the
    // second; null for a theme outside 0..9.
    std::vector<int>* ActivityArray(int level, int theme);
    platform::PreferenceStore* Store() const;
    void WriteIntArray(const std::string& key, const std::vector<int>& values);
    void WriteBoolArray(const std::string& key, const std::vector<bool>& values);
    void SetUpNewUser();
    void LoadOldUser();
    // True when a first start would overwrite something: a progress row that cannot be decoded or
    // that holds other than a first start writes. Its first such key goes into `reason`.
    bool StoreHoldsProgress(std::string& reason) const;
    void RaiseLastActivity(int level, std::vector<int>& data, const char* key, int theme, int lastActivity);
};
