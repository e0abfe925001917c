/*
 * Keeps a player's progress through two levels of ten themes in member arrays and mirrors it into
 * a key-value preference store. Creation registers one holder and then either writes starting rows
 * or loads the stored ones. A save changes the array in memory first and then writes that whole
 * array under its key. Furthest-activity and theme-opened queries answer from memory, while
 * activity arrays and the counts made from them are read back from the store. With no store open,
 * writes are skipped and memory serves the run.
 */
#include "app/player_pref_manager.h"

#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <type_traits>

PlayerPrefManager* PlayerPrefManager::m_instance = nullptr;

namespace {

constexpr const char* kFirstTimeUserKey = "FirstTimeUser";

using IntArray = std::vector<int> PlayerPrefManager::*;

// The position in the table is the zero-based theme, so entry 4 is L1T5. The order has to match
// ActivityKey, which adds one to the theme, or an array would be saved under another theme's key.
constexpr IntArray kLevel1Activities[PlayerPrefManager::kThemesPerLevel] = {
    &PlayerPrefManager::L1T1, &PlayerPrefManager::L1T2, &PlayerPrefManager::L1T3, &PlayerPrefManager::L1T4,
    &PlayerPrefManager::L1T5, &PlayerPrefManager::L1T6, &PlayerPrefManager::L1T7, &PlayerPrefManager::L1T8,
    &PlayerPrefManager::L1T9, &PlayerPrefManager::L1T10};
constexpr IntArray kLevel2Activities[PlayerPrefManager::kThemesPerLevel] = {
    &PlayerPrefManager::L2T1, &PlayerPrefManager::L2T2, &PlayerPrefManager::L2T3, &PlayerPrefManager::L2T4,
    &PlayerPrefManager::L2T5, &PlayerPrefManager::L2T6, &PlayerPrefManager::L2T7, &PlayerPrefManager::L2T8,
    &PlayerPrefManager::L2T9, &PlayerPrefManager::L2T10};

bool IsTheme(int theme) {
    return theme >= 0 && theme < PlayerPrefManager::kThemesPerLevel;
}

}  // namespace

// Gives every array its full length before anything is loaded. SetUpNewUser relies on this: it
// sets element 0 without a check and writes the zeros around it as they stand.
PlayerPrefManager::PlayerPrefManager()
    : Level1ThemeData(kThemesPerLevel, 0),
      Level2ThemeData(kThemesPerLevel, 0),
      Level1ThemeStateData(kThemesPerLevel, 0),
      Level2ThemeStateData(kThemesPerLevel, 0),
      Level1ThemePlayed(kThemesPerLevel, false),
      Level2ThemePlayed(kThemesPerLevel, false) {
    for (int theme = 0; theme < kThemesPerLevel; ++theme) {
        (this->*kLevel1Activities[theme]).assign(kLevel1ActivityCounts[theme], 0);
        (this->*kLevel2Activities[theme]).assign(kLevel2ActivityCounts[theme], 0);
    }
}

// Both indexes are zero-based and the key is one-based, so level 0 with theme 9 gives "L1T10".
// Nothing is range-checked here: level 5 with theme 0 gives "L6T1", a key the first setup does not
// write.
std::string PlayerPrefManager::ActivityKey(int level, int theme) {
    return "L" + std::to_string(level + 1) + "T" + std::to_string(theme + 1);
}

platform::PreferenceStore* PlayerPrefManager::Store() const {
    platform::Runtime* runtime = object().GetRuntime();
    return runtime ? runtime->preferences() : nullptr;
}

void PlayerPrefManager::OnCreate() {
    if (m_instance && m_instance != this) {
        // A second holder: it goes whole, and the registered progress stays as it is.
        runtime().Destroy(object());
        return;
    }
    // Registered before the store check, so GetInstance still gives a holder with zeroed arrays
    // when no store is open.
    m_instance = this;
    if (!Store()) {
        spdlog::error("Progress is not stored: no preference store is open");
        return;
    }
    // A first start rewrites every row, so it runs only where it can lose nothing: a store that
    // cannot say it was set up (its "FirstTimeUser" row gone or unreadable) but holds progress is
    // read as an old user's, and what it holds is kept.
    const std::optional<int> firstTimeUser = Store()->GetInt(kFirstTimeUserKey);
    // Any nonzero value counts as set up. An empty optional and a stored 0 both go on to the
    // search for progress.
    if (firstTimeUser && *firstTimeUser != 0) {
        LoadOldUser();
        return;
    }
    std::string reason;
    // A setup that stopped partway also gets here. The rows it wrote equal the starting values, so
    // they do not count as progress and the setup runs again.
    if (StoreHoldsProgress(reason)) {
        spdlog::warn("The stored \"{}\" {}, but {}: the stored progress is kept", kFirstTimeUserKey,
                     Store()->HasKey(kFirstTimeUserKey) ? (firstTimeUser ? "is 0" : "cannot be decoded")
                                                        : "is missing",
                     reason);
        LoadOldUser();
        return;
    }
    SetUpNewUser();
}

// Compares the progress rows with what SetUpNewUser writes, stopping at the first difference. The
// expected arrays must change together with SetUpNewUser, or a partly finished setup would be
// taken for progress. The store is dereferenced unchecked, so this may run only after Store() gave
// a non-null pointer.
bool PlayerPrefManager::StoreHoldsProgress(std::string& reason) const {
    const platform::PreferenceStore& store = *Store();
    // What a first start writes under `key`; false (with the reason) when the row differs from it.
    auto asAtFirstStart = [&](const std::string& key, const auto& expected) {
        // An absent row has nothing to lose, so it counts as unchanged; a store with none of these
        // rows gives false.
        if (!store.HasKey(key))
            return true;
        std::optional<std::decay_t<decltype(expected)>> stored;
        // Chosen at compile time because the two getters give different array types, and only the
        // one matching `stored` can be assigned to it.
        if constexpr (std::is_same_v<std::decay_t<decltype(expected)>, std::vector<bool>>) {
            stored = store.GetBoolArray(key);
        } else {
            stored = store.GetIntArray(key);
        }
        if (!stored) {
            reason = "\"" + key + "\" cannot be decoded";
            return false;
        }
        // The comparison covers length as well as content. Level1ThemeStateData is expected to be
        // 1 followed by nine zeros, so a stored row beginning 2, 1 is progress, and so is a row of
        // another length.
        if (*stored != expected) {
            reason = "\"" + key + "\" holds progress";
            return false;
        }
        return true;
    };
    std::vector<int> firstThemeOn(kThemesPerLevel, 0);
    firstThemeOn[0] = 1;
    const std::vector<int> allZero(kThemesPerLevel, 0);
    const std::vector<bool> noneOpened(kThemesPerLevel, false);
    if (!asAtFirstStart("Level1ThemeData", allZero) || !asAtFirstStart("Level2ThemeData", allZero) ||
        !asAtFirstStart("Level1ThemeStateData", firstThemeOn) ||
        !asAtFirstStart("Level2ThemeStateData", firstThemeOn) ||
        !asAtFirstStart("Level1ThemePlayed", noneOpened) ||
        !asAtFirstStart("Level2ThemePlayed", noneOpened)) {
        return true;
    }
    for (int level = 0; level < 2; ++level) {
        for (int theme = 0; theme < kThemesPerLevel; ++theme) {
            std::vector<int> firstOn((level == 0 ? kLevel1ActivityCounts : kLevel2ActivityCounts)[theme], 0);
            firstOn[0] = 1;
            if (!asAtFirstStart(ActivityKey(level, theme), firstOn))
                return true;
        }
    }
    return false;
}

// A duplicate holder being destroyed must not clear the pointer to the registered one, hence the
// comparison.
void PlayerPrefManager::OnDestroy() {
    if (m_instance == this)
        m_instance = nullptr;
}

void PlayerPrefManager::OnStart() {
    // Not in OnCreate: creation calls run while a screen being made live walks its top-level
    // objects, and taking one out of that list then would make the walk skip its neighbour.
    if (m_instance == this)
        runtime().KeepAcrossScreens(object());
}

// Starts from the constructor's zeros and opens the first theme of both levels and the first
// activity of every theme. Memory is complete before the first row is written.
void PlayerPrefManager::SetUpNewUser() {
    Level1ThemeStateData[0] = 1;
    Level2ThemeStateData[0] = 1;
    for (int theme = 0; theme < kThemesPerLevel; ++theme) {
        (this->*kLevel1Activities[theme])[0] = 1;
        (this->*kLevel2Activities[theme])[0] = 1;
    }
    WriteIntArray("Level1ThemeData", Level1ThemeData);
    WriteIntArray("Level2ThemeData", Level2ThemeData);
    WriteIntArray("Level1ThemeStateData", Level1ThemeStateData);
    WriteIntArray("Level2ThemeStateData", Level2ThemeStateData);
    WriteBoolArray("Level1ThemePlayed", Level1ThemePlayed);
    WriteBoolArray("Level2ThemePlayed", Level2ThemePlayed);
    for (int theme = 0; theme < kThemesPerLevel; ++theme)
        WriteIntArray(ActivityKey(0, theme), this->*kLevel1Activities[theme]);
    for (int theme = 0; theme < kThemesPerLevel; ++theme)
        WriteIntArray(ActivityKey(1, theme), this->*kLevel2Activities[theme]);
    // Written last: a run stopped before this line starts over as a new user next time.
    SetFirstTimeUser(1);
    spdlog::info("New user");
}

// Replaces the arrays the constructor sized, so afterwards one can be empty or have an unexpected
// length. That is why the methods below compare an index with size() and not just with
// kThemesPerLevel. Needs an open store.
void PlayerPrefManager::LoadOldUser() {
    spdlog::info("Old user");
    platform::PreferenceStore& store = *Store();
    // A key that is absent or cannot be decoded reads as never written: an empty array.
    auto ints = [&store](const std::string& key) {
        return store.GetIntArray(key).value_or(std::vector<int>{});
    };
    auto bools = [&store](const std::string& key) {
        return store.GetBoolArray(key).value_or(std::vector<bool>{});
    };
    Level1ThemeData = ints("Level1ThemeData");
    Level2ThemeData = ints("Level2ThemeData");
    Level1ThemeStateData = ints("Level1ThemeStateData");
    Level2ThemeStateData = ints("Level2ThemeStateData");
    Level1ThemePlayed = bools("Level1ThemePlayed");
    Level2ThemePlayed = bools("Level2ThemePlayed");
    for (int theme = 0; theme < kThemesPerLevel; ++theme) {
        this->*kLevel1Activities[theme] = ints(ActivityKey(0, theme));
        this->*kLevel2Activities[theme] = ints(ActivityKey(1, theme));
    }
}

int PlayerPrefManager::FirstTimeUser() const {
    platform::PreferenceStore* store = Store();
    return store ? store->GetInt(kFirstTimeUserKey, 0) : 0;
}

void PlayerPrefManager::SetFirstTimeUser(int value) {
    if (platform::PreferenceStore* store = Store())
        (void)store->SetInt(kFirstTimeUserKey, value);
}

void PlayerPrefManager::WriteIntArray(const std::string& key, const std::vector<int>& values) {
    // A failed write is logged by the store; memory keeps the new value for this run.
    if (platform::PreferenceStore* store = Store())
        (void)store->SetIntArray(key, values);
}

void PlayerPrefManager::WriteBoolArray(const std::string& key, const std::vector<bool>& values) {
    if (platform::PreferenceStore* store = Store())
        (void)store->SetBoolArray(key, values);
}

// The pointer refers to the member itself, so a change through it alters the progress in memory
// but reaches the store only through WriteIntArray.
std::vector<int>* PlayerPrefManager::ActivityArray(int level, int theme) {
    if (!IsTheme(theme))
        return nullptr;
    return &(this->*(level == 0 ? kLevel1Activities : kLevel2Activities)[theme]);
}

int PlayerPrefManager::GetlastPlayedActivity(int level, int theme) const {
    const std::vector<int>* data = nullptr;
    if (level == 0) {
        data = &Level1ThemeData;
    } else if (level == 1) {
        data = &Level2ThemeData;
    } else {
        spdlog::error("Level is null");
        return 0;
    }
    // Checked against the loaded length: when the row could not be read the array is empty, and
    // any theme is logged and answered with 0.
    if (theme < 0 || static_cast<std::size_t>(theme) >= data->size()) {
        spdlog::error("Theme {} is outside the {} themes of level {}", theme, data->size(), level);
        return 0;
    }
    return (*data)[theme];
}

int PlayerPrefManager::GetTotalActivities(int level, int theme) const {
    return static_cast<int>(GetActivitiesData(level, theme).size());
}

// An array of 2, 2, 1, 0 gives 2. The count is made on the stored row, so a change in memory is
// seen only after it has been written.
int PlayerPrefManager::GetTotalActivitiesCompleted(int level, int theme) const {
    std::vector<int> data = GetActivitiesData(level, theme);
    return static_cast<int>(std::count(data.begin(), data.end(), 2));
}

std::vector<int> PlayerPrefManager::GetActivitiesData(int level, int theme) const {
    platform::PreferenceStore* store = Store();
    if (!store)
        return {};
    return store->GetIntArray(ActivityKey(level, theme)).value_or(std::vector<int>{});
}

// The order matters: memory is raised, the array is written, and the counts are then read back
// from the store, so counting before the write would miss this activity. The theme state follows
// from the counts: 16 of 16 completed gives 2, 1 to 15 of them gives 1, and none leaves it as it
// was.
void PlayerPrefManager::SaveActivityState(int level, int theme, int activity, int state) {
    std::vector<int>* activities = ActivityArray(level, theme);
    if (!activities)
        return;
    if (activity < 0 || static_cast<std::size_t>(activity) >= activities->size()) {
        spdlog::error("Activity {} is outside the {} activities of {}; nothing stored", activity,
                      activities->size(), ActivityKey(level == 0 ? 0 : 1, theme));
        return;
    }
    // Levels other than 0 are folded to 1, in step with ActivityArray. With the raw value, level 2
    // would be written under an "L3" key while the change sits in an L2 array.
    const int storedLevel = level == 0 ? 0 : 1;
    if ((*activities)[activity] < state)
        (*activities)[activity] = state;
    WriteIntArray(ActivityKey(storedLevel, theme), *activities);

    int total = GetTotalActivities(storedLevel, theme);
    int completed = GetTotalActivitiesCompleted(storedLevel, theme);
    std::vector<int>& themeStates = storedLevel == 0 ? Level1ThemeStateData : Level2ThemeStateData;
    // A loaded theme state row may be too short for this theme. The activity is already stored by
    // then, and only the theme state is left out.
    const bool hasThemeState = static_cast<std::size_t>(theme) < themeStates.size();
    if (completed == total) {
        if (hasThemeState)
            themeStates[theme] = 2;
        spdlog::info("Completed theme{}completed{}", total, completed);
    } else if (completed >= 1) {
        if (hasThemeState)
            themeStates[theme] = 1;
    }
    if (!hasThemeState)
        spdlog::error("No theme state is stored for {}; it stays unset", ActivityKey(storedLevel, theme));
    WriteIntArray("Level1ThemeStateData", Level1ThemeStateData);
    WriteIntArray("Level2ThemeStateData", Level2ThemeStateData);
}

// `data` and `key` must belong to `level`, because the comparison reads through
// GetlastPlayedActivity while the write goes to `data`. With 5 recorded, 3 and 5 change nothing
// and 7 is stored.
void PlayerPrefManager::RaiseLastActivity(int level, std::vector<int>& data, const char* key, int theme,
                                          int lastActivity) {
    if (theme < 0 || static_cast<std::size_t>(theme) >= data.size()) {
        spdlog::error("Theme {} is outside the {} themes of level {}; nothing stored", theme, data.size(),
                      level);
        return;
    }
    if (GetlastPlayedActivity(level, theme) < lastActivity) {
        data[theme] = lastActivity;
        WriteIntArray(key, data);
    }
}

void PlayerPrefManager::SaveLevel1ThemeData(int theme, int lastActivity) {
    RaiseLastActivity(0, Level1ThemeData, "Level1ThemeData", theme, lastActivity);
}

void PlayerPrefManager::SaveLevel2ThemeData(int theme, int lastActivity) {
    RaiseLastActivity(1, Level2ThemeData, "Level2ThemeData", theme, lastActivity);
}

std::vector<bool>* PlayerPrefManager::GetIsThemePlayedData(int level) {
    if (level == 0)
        return &Level1ThemePlayed;
    if (level == 1)
        return &Level2ThemePlayed;
    spdlog::error("Level is null");
    return nullptr;
}

void PlayerPrefManager::SaveLevelThemeData(int level, int theme) {
    std::vector<bool>* played = GetIsThemePlayedData(level);
    if (!played)
        return;
    if (theme < 0 || static_cast<std::size_t>(theme) >= played->size()) {
        spdlog::error("Theme {} is outside the {} themes of level {}; nothing stored", theme, played->size(),
                      level);
        return;
    }
    (*played)[theme] = true;
    // Other levels gave null above and have returned, so `level` is 0 or 1 here.
    WriteBoolArray(level == 0 ? "Level1ThemePlayed" : "Level2ThemePlayed", *played);
}

void PlayerPrefManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<PlayerPrefManager>("PlayerPrefManager");
}
