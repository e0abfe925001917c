// How the portrait menu draws its theme buttons and its activity list from the stored progress.
#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "app/screens/main_menu2.h"
#include "platform/object.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>

namespace {

// One row per book length. LayOutActivityList picks a row by exact count, so 16 activities give
// position (0, 3278) and size 1064 by 8174.
struct ListLayout {
    int count;
    float y;
    float height;
};
// The activity list's content for the book lengths there are: placed at (0, y), 1064 wide.
constexpr ListLayout kListLayouts[] = {
    {12, 2275.0f, 6167.0f}, {16, 3278.0f, 8174.0f}, {19, 4054.0f, 9726.0f}};
constexpr float kListWidth = 1064.0f;

// Gives null for an index outside the list, so a configured list that is shorter than the number
// of themes or buttons leaves those entries undrawn instead of being read past its end.
template <typename T>
T* At(const std::vector<T*>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : nullptr;
}

void SetShown(platform::Object* object, bool shown) {
    if (object)
        object->SetActive(shown);
}

}  // namespace

// Works in two passes: every icon and star is hidden first, then the stored states switch on what
// each theme needs. For a level other than 0 or 1 the first pass still takes effect, so the icons
// and stars stay hidden when the error is logged. The progress singleton must exist.
void MainMenu2::DrawThemeButtons(int level) {
    PlayerPrefManager* progress = PlayerPrefManager::GetInstance();
    // The switch below only ever turns icons and stars on. Without this reset, a theme drawn as
    // complete for one level would keep its star when the other level is drawn.
    for (int t = 0; t < kThemes; ++t) {
        SetShown(At(m_themeIcons, t), false);
        SetShown(At(m_themeStars, t), false);
    }
    const std::vector<int>* states = level == 0   ? &progress->Level1ThemeStateData
                                     : level == 1 ? &progress->Level2ThemeStateData
                                                  : nullptr;
    if (!states) {
        spdlog::error("Level is null");
        return;
    }
    const std::vector<std::string>& icons = level == 0 ? m_themeIconsSpriteL1 : m_themeIconsSpriteL2;
    // Bounded by the stored states as well as by kThemes. With 8 stored states, buttons 8 and 9
    // keep their old picture and caption and show neither icon nor star.
    for (int t = 0; t < kThemes && t < static_cast<int>(states->size()); ++t) {
        platform::widgets::Image* picture = At(m_themeImages, t);
        switch ((*states)[t]) {
            case 0:
                if (picture)
                    picture->SetPicture(m_themeUnPlayedSprite);
                break;
            case 1:
                if (picture)
                    picture->SetPicture(m_themePlaySprite);
                // The icon object is shown even when it has no Image or the level's icon list is
                // too short; it then keeps the picture it already had.
                if (platform::Object* icon = At(m_themeIcons, t)) {
                    if (auto* image = icon->GetComponent<platform::widgets::Image>();
                        image && t < static_cast<int>(icons.size()))
                        image->SetPicture(icons[t]);
                    icon->SetActive(true);
                }
                break;
            case 2:
                if (picture)
                    picture->SetPicture(m_themeCompleteSprite);
                SetShown(At(m_themeStars, t), true);
                break;
            // An unknown state leaves the picture alone, but the break ends only the switch, so a
            // first-level caption is still brought up to date.
            default:
                break;
        }
        // The second level's captions keep what they show: only the first level counts here.
        if (level != 0)
            continue;
        platform::widgets::Text* caption = At(m_themeTextInfo, t);
        if (!caption)
            continue;
        const int completed = progress->GetTotalActivitiesCompleted(0, t);
        const int total = progress->GetTotalActivities(0, t);
        // With 0 completed the caption is hidden, though its text is still set below. With 3 of 12
        // it reads "3/12 Activities Completed".
        caption->object().SetActive(completed != 0);
        if (completed == total) {
            caption->SetText("All Activities Completed");
        } else {
            caption->SetText(std::to_string(completed) + "/" + std::to_string(total) +
                             " Activities Completed");
        }
    }
}

// Both singletons must exist before this is called. The furthest activity is read for the menu's
// own m_level and m_theme, the activity states for the level and theme held by the bookkeeping, so
// the two pairs have to agree for pictures and pressable buttons to describe the same theme.
void MainMenu2::DrawActivityList() {
    PlayerPrefManager* progress = PlayerPrefManager::GetInstance();
    LevelManager* bookkeeping = LevelManager::GetInstance();
    const std::vector<ThemeManagerAsset>* themes = bookkeeping->ThemesOfLevel(m_level);
    const ThemeManagerAsset* record =
        themes && m_theme >= 0 && m_theme < static_cast<int>(themes->size()) ? &(*themes)[m_theme] : nullptr;
    if (!record)
        spdlog::error("Portrait menu: no theme record for level {} theme {}", m_level, m_theme);
    SetShown(m_coloringActivityButton, record && record->haveColoringSheets);

    const int buttons = static_cast<int>(m_activitiesButtons.size());
    // Without a record the count is 0: every button is hidden and the content keeps its last
    // layout, since no layout row has a count of 0.
    int count = record ? static_cast<int>(record->m_activities.size()) : 0;
    if (count > buttons) {
        spdlog::error("Portrait menu: theme {} of level {} has {} activities but the list has {} buttons",
                      m_theme + 1, m_level + 1, count, buttons);
        // The loops up to count index m_activitiesButtons directly, so the count must not exceed
        // the buttons.
        count = buttons;
    }
    const int last = progress->GetlastPlayedActivity(m_level, m_theme);
    const std::vector<int> states = progress->GetActivitiesData(bookkeeping->Level(), bookkeeping->Theme());

    for (int j = 0; j < buttons; ++j) m_activitiesButtons[j]->SetActive(j < count);

    // The clamp keeps the marker on a button in use: with 12 activities, a last of 15 marks index
    // 11. For an empty list the index is 0, and At gives null if there are no buttons. A marked
    // button at y 900 puts the marker at 620 with the default lift.
    if (platform::Object* marked = At(m_activitiesButtons, std::clamp(last, 0, std::max(count - 1, 0)));
        marked && m_themeMonster) {
        m_themeMonster->layout().position = {marked->layout().position.x,
                                             marked->layout().position.y - m_monsterLift};
    }
    for (int j = 0; j < count; ++j) {
        // A button is pressable up to the furthest activity opened, and wherever the stored
        // state already says playable, so a page reached but not yet opened can be opened.
        const bool reached = j <= last || (j < static_cast<int>(states.size()) && states[j] >= 1);
        if (auto* button = m_activitiesButtons[j]->GetComponent<platform::widgets::Button>())
            button->interactable = reached;
    }
    // Only stores the target; nothing in this method moves the scroll bar.
    m_finalScrollValue = ScrollTarget(last, count);
    LayOutActivityList(count);
    PlayerPrefManager::GetInstance()->SaveLevelThemeData(m_level, m_theme);

    // Covers all buttons, not just the first count, so stars and captions from a longer theme
    // drawn earlier do not linger.
    for (int j = 0; j < buttons; ++j) {
        SetShown(At(m_activityStars, j), false);
        SetShown(At(m_activityCompletedText, j), false);
    }
    // Runs over the stored states, which may differ in number from the activities; At skips those
    // without a picture, star or caption. A button without a stored state keeps its previous
    // picture.
    for (int j = 0; j < static_cast<int>(states.size()); ++j) {
        platform::widgets::Image* picture = At(m_activityImages, j);
        switch (states[j]) {
            case 0:
                if (picture)
                    picture->SetPicture(m_activityUnPlayedSprite);
                break;
            case 1:
                if (picture)
                    picture->SetPicture(m_activityPlaySprite);
                break;
            case 2:
                if (picture)
                    picture->SetPicture(m_activityCompleteSprite);
                SetShown(At(m_activityStars, j), true);
                SetShown(At(m_activityCompletedText, j), true);
                break;
            default:
                break;
        }
    }
}

// A count without a row, such as 13, leaves the content's position and size as they were, so a new
// book length needs its own row in kListLayouts.
void MainMenu2::LayOutActivityList(int count) {
    if (!m_activityScreenViewPort)
        return;
    for (const ListLayout& layout : kListLayouts) {
        if (layout.count != count)
            continue;
        m_activityScreenViewPort->layout().position = {0.0f, layout.y};
        m_activityScreenViewPort->layout().size = {kListWidth, layout.height};
        return;
    }
}
