/*
 * Steps a colouring activity through its pages, with m_bookPage as the zero-based index behind the
 * mask, the question picture, the book pictures and the page number. CallPageTransitionScreen
 * pauses the webcam and shows the screen between pages or, on the last page, the way to level
 * selection. NextPage and PreviousPage change the index at once, then schedule the book turn and
 * AssignImage, which resumes the webcam. The book's pictures are swapped by separate operations
 * during the turn, and these take m_bookPage as the page being turned to.
 */
#include "book/coloring_game_manager.h"

#include "app/game_state_manager.h"
#include "app/level_manager.h"
#include "app/sound_manager.h"
#include "app/timer_action_invoke.h"
#include "book/book_screen_parts.h"
#include "platform/animation/animator.h"
#include "platform/animation/path_follower.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/text.h"
#include "recognition/button_recogniser.h"
#include "recognition/picture_matrix.h"

#include <spdlog/spdlog.h>

using platform::Object;
using platform::widgets::Button;
using platform::widgets::Image;
using platform::widgets::Text;

namespace {

// Layout parts may be absent, so a null target is skipped here instead of at each call.
void SetActive(Object* target, bool active) {
    if (target)
        target->SetActive(active);
}

void SetInteractable(Button* button, bool interactable) {
    if (button)
        button->interactable = interactable;
}

}  // namespace

void ColoringGameManager::OnCreate() {
    // Both recognizers are looked up from the topmost ancestor; either may stay null, and its
    // users check for that.
    Object* top = &object();
    while (top->Parent()) top = top->Parent();
    m_imageProcessor = top->GetComponentInChildren<Vantor::ImageProcessor>(true);
    m_buttonRecogniser = top->GetComponentInChildren<Orvo::OpenCV::ButtonRecogniser>(true);
}

void ColoringGameManager::FindLayout() {
    // The screen's root: the nearest object from the transition screen up that fades as a whole.
    Object* root = nullptr;
    // The walk begins at the transition screen itself, so a group on that very object counts as
    // the root. With no transition screen or no group, the level selection screen is not looked
    // up.
    for (Object* at = m_pageTransitionScreen; at; at = at->Parent()) {
        if (at->GetComponent<platform::OpacityGroup>()) {
            root = at;
            break;
        }
    }
    if (root)
        goToLevelSelectionScreen = root->Find("Background/GO TO Level Selection");
    if (goToLevelSelectionScreen) {
        goToLevelSelectionButton =
            BookScreenComponentAt<Button>(goToLevelSelectionScreen, "Go To Level selection Button");
        gotoLevelText = BookScreenComponentAt<Text>(goToLevelSelectionScreen, "Dialogue Box/Level Text");
        gotoThemeText = BookScreenComponentAt<Text>(goToLevelSelectionScreen, "Dialogue Box/Theme text");
        gotoThemeActivityText =
            BookScreenComponentAt<Text>(goToLevelSelectionScreen, "Dialogue Box/Activity");
    }
    // These paths are relative to the transition screen; a missing object or component gives null,
    // which the users of these fields accept.
    nextPageTransitionButton = BookScreenComponentAt<Button>(m_pageTransitionScreen, "Button");
    pageTransitionActivity1 = BookScreenComponentAt<Text>(m_pageTransitionScreen, "Dialogue Box/Activity 1");
    pageTransitionActivity2 = BookScreenComponentAt<Text>(m_pageTransitionScreen, "Dialogue Box/Activity 2");
}

void ColoringGameManager::OnStart() {
    AssignImage();
    FirstPageBook();
    // Must come before the handlers are attached below, since it finds the two buttons they go on.
    FindLayout();
    if (m_bookPage >= PageCount() - 1) {
        SetInteractable(m_previousPageButton, true);
        SetInteractable(m_nextPageButton, false);
    } else if (m_bookPage <= 0) {
        SetInteractable(m_previousPageButton, false);
        SetInteractable(m_nextPageButton, true);
    }
    m_connections.clear();
    // Binds one action to a button's click and, if the same object carries a TimerActionInvoke, to
    // the end of its countdown, so waiting has the same effect as pressing.
    auto attach = [this](Button* button, auto call) {
        if (!button)
            return;
        m_connections.push_back(button->onClick.Connect(call));
        if (auto* timer = button->object().GetComponent<Orvo::TimerActionInvoke>())
            m_connections.push_back(timer->m_onTimerCompletion.Connect(call));
    };
    // Clears the listeners already on the button, so that a click does not run them as well as the
    // NextPage attached next.
    if (nextPageTransitionButton)
        nextPageTransitionButton->onClick.RemoveAllListeners();
    attach(nextPageTransitionButton, [this] { NextPage(); });
    attach(goToLevelSelectionButton, [this] { BackButtonClicked(); });
    // Comes last, so listeners hear of page 0 once the layout is found and the buttons are
    // connected.
    m_onPageOpened.Invoke(m_bookPage);
}

// Loads a page's mask on first use and returns the kept texture afterwards. A page outside the
// list gives null.
std::shared_ptr<platform::Texture> ColoringGameManager::Mask(int page) {
    if (page < 0 || page >= static_cast<int>(m_imageMasks.size()))
        return nullptr;
    // Growing to the list's length keeps the masks already loaded and adds null entries for the
    // others.
    m_masks.resize(m_imageMasks.size());
    if (!m_masks[page]) {
        const auto file = platform::ResolveAssetPath(m_imageMasks[page]);
        // An unresolved path is turned into an error status, so that it shares the log message
        // below with a file that cannot be read.
        auto loaded = file.empty() ? platform::StatusOr<std::shared_ptr<platform::Texture>>(
                                         platform::Status::Error("not in the asset folders"))
                                   : Orvo::OpenCV::LoadPicture(file);
        if (!loaded.ok()) {
            spdlog::error("{}: the mask of page {} ({}) cannot be read: {}", object().Path(), page + 1,
                          m_imageMasks[page], loaded.status().message());
            // The entry stays null after a failure, so the next request for this page tries the
            // file again.
            return nullptr;
        }
        m_masks[page] = std::move(loaded).value();
    }
    return m_masks[page];
}

void ColoringGameManager::AssignImage() {
    // A null mask is assigned too, so the previous page's mask does not stay in use when this one
    // is missing.
    if (m_imageProcessor)
        m_imageProcessor->imageMaskTexture = Mask(m_bookPage);
    // The question pictures are a list of their own, checked against its own length; a page
    // without one keeps the picture shown.
    if (m_questionImage && m_bookPage >= 0 && m_bookPage < static_cast<int>(m_screenImages.size()))
        m_questionImage->SetPicture(m_screenImages[m_bookPage]);
    if (m_buttonRecogniser)
        m_buttonRecogniser->ResumeWebcam();
}

// Sets only the first book picture; the second is filled when a page turns.
void ColoringGameManager::FirstPageBook() {
    m_bookPage = 0;
    ShowBookPicture(m_bookPage1Img, 0);
    ShowPageNumber(0);
}

void ColoringGameManager::CallPageTransitionScreen() {
    // Paused for both outcomes below; AssignImage resumes it once the next page is set up.
    if (m_buttonRecogniser)
        m_buttonRecogniser->PauseWebcam();
    // The last index is PageCount() - 1: with 5 pages, indexes 0 to 3 lead to the transition
    // screen and index 4 to level selection.
    if (m_bookPage < PageCount() - 1) {
        // Shows the finished and the coming page counted from one: index 2 gives "3" and "4".
        if (pageTransitionActivity1)
            pageTransitionActivity1->SetText(std::to_string(m_bookPage + 1));
        if (pageTransitionActivity2)
            pageTransitionActivity2->SetText(std::to_string(m_bookPage + 2));
        SetActive(m_pageTransitionScreen, true);
        if (m_pageTransitionScreen) {
            if (auto* monster = m_pageTransitionScreen->Find("Dialogue Box/Monster")) {
                if (auto* path = monster->GetComponent<platform::animation::PathFollower>()) {
                    // Rewound before playing, so the monster runs the whole path each time the
                    // screen opens.
                    path->ResetToStart();
                    path->Play();
                }
            }
        }
    } else {
        auto* levels = LevelManager::GetInstance();
        // Level and theme count from zero, so one is added; without a LevelManager the texts read
        // "LEVEL 1" and "THEME 1".
        if (gotoLevelText)
            gotoLevelText->SetText("LEVEL " + std::to_string((levels ? levels->Level() : 0) + 1));
        if (gotoThemeText)
            gotoThemeText->SetText("THEME " + std::to_string((levels ? levels->Theme() : 0) + 1));
        if (gotoThemeActivityText)
            gotoThemeActivityText->SetText("COLORING");
        SetActive(goToLevelSelectionScreen, true);
    }
    SetActive(m_ImageScreen, false);
}

void ColoringGameManager::NextPage() {
    // Both screens are hidden before the last-page check, so they close even when there is no page
    // to go to.
    SetActive(m_pageTransitionScreen, false);
    SetActive(m_ImageScreen, false);
    if (m_bookPage >= PageCount() - 1)
        return;
    // The callback reads m_bookPage when it runs, so it sets up the page reached by the increment
    // below. Its delay is longer than that of the book turn, so the turn starts before the
    // question picture changes.
    Schedule("AssignImage", 2.0f, [this] { AssignImage(); });
    ++m_bookPage;
    // Listeners get the new index right away, ahead of the book turn and the new mask.
    m_onPageOpened.Invoke(m_bookPage);
    Schedule("BookNextPage", 1.0f, [this] { BookNextPage(); });
    if (m_bookPage < PageCount() - 1) {
        SetInteractable(m_nextPageButton, true);
        SetInteractable(m_previousPageButton, true);
    } else {
        SetInteractable(m_nextPageButton, false);
        SetInteractable(m_previousPageButton, true);
    }
}

// Mirrors NextPage with the same delays, but does nothing at all on the first page.
void ColoringGameManager::PreviousPage() {
    if (m_bookPage <= 0)
        return;
    Schedule("AssignImage", 2.0f, [this] { AssignImage(); });
    --m_bookPage;
    m_onPageOpened.Invoke(m_bookPage);
    Schedule("BookPreviousPage", 1.0f, [this] { BookPreviousPage(); });
    SetInteractable(m_previousPageButton, m_bookPage > 0);
    // Stepping back always leaves a later page to go to, so the next button can be on.
    SetInteractable(m_nextPageButton, true);
}

// Only starts the turn; the pictures are changed by ChangeBookNextpageImages when it is called.
void ColoringGameManager::BookNextPage() {
    TurnOnScreenBook(m_bookController, "NextPage");
}

void ColoringGameManager::BookPreviousPage() {
    TurnOnScreenBook(m_bookController, "PreviousPage");
}

// The index has already moved on: going from 2 to 3, the first picture shows page 2, the second
// page 3, and the number reads "4".
void ColoringGameManager::ChangeBookNextpageImages() {
    ShowBookPicture(m_bookPage1Img, m_bookPage - 1);
    ShowBookPicture(m_bookPage2Img, m_bookPage);
    ShowPageNumber(m_bookPage);
}

// First half of a backward turn. Going from 3 to 2, the second picture takes page 3, the one being
// left, while the first stays untouched until ChangeBookPreviouspageImages.
void ColoringGameManager::StartChangeBookPreviouspageImages() {
    ShowBookPicture(m_bookPage2Img, m_bookPage + 1);
    ShowPageNumber(m_bookPage);
}

// Completes the backward turn: with the index now 2, the first picture shows page 2 and the second
// page 3.
void ColoringGameManager::ChangeBookPreviouspageImages() {
    ShowBookPicture(m_bookPage1Img, m_bookPage);
    ShowBookPicture(m_bookPage2Img, m_bookPage + 1);
    ShowPageNumber(m_bookPage);
}

void ColoringGameManager::BackButtonClicked() {
    // The result is dropped on purpose of the cast, so a failed write does not keep the user from
    // leaving the screen.
    if (auto* store = runtime().preferences())
        (void)store->SetInt("BackClicked", 1);
    if (auto* state = Orvo::GameStateManager::GetInstance())
        state->LoadScene("MainMenuPortrait2.0");
    if (auto* sounds = SoundManager::m_instance)
        sounds->ButtonSound();
}

void ColoringGameManager::ShowBookPicture(Image* image, int page) {
    // Callers pass m_bookPage - 1 or + 1 without checking; an index off either end leaves the
    // picture as it is.
    if (image && page >= 0 && page < PageCount())
        image->SetPicture(m_bookImages[page]);
}

void ColoringGameManager::ShowPageNumber(int page) {
    if (m_PageNo)
        m_PageNo->SetText(std::to_string(page + 1));
}

// Operations are bound by these strings, among them the picture swaps that ChangeColorBookImage
// also calls directly.
void ColoringGameManager::Register(platform::ComponentRegistry& registry) {
    registry.Register<ColoringGameManager>("ColoringGameManager")
        .Field("m_imageMasks", &ColoringGameManager::m_imageMasks)
        .Field("m_bookImages", &ColoringGameManager::m_bookImages)
        .Field("m_animTrigger", &ColoringGameManager::m_animTrigger)
        .Field("m_screenImages", &ColoringGameManager::m_screenImages)
        .Field("m_questionImage", &ColoringGameManager::m_questionImage)
        .Field("m_bookController", &ColoringGameManager::m_bookController)
        .Field("m_bookPage1Img", &ColoringGameManager::m_bookPage1Img)
        .Field("m_bookPage2Img", &ColoringGameManager::m_bookPage2Img)
        .Field("m_PageNo", &ColoringGameManager::m_PageNo)
        .Field("m_pageTransitionScreen", &ColoringGameManager::m_pageTransitionScreen)
        .Field("m_ImageScreen", &ColoringGameManager::m_ImageScreen)
        .Field("m_nextPageButton", &ColoringGameManager::m_nextPageButton)
        .Field("m_previousPageButton", &ColoringGameManager::m_previousPageButton)
        .Field("m_onPageOpened", &ColoringGameManager::m_onPageOpened)
        .Operation("AssignImage", &ColoringGameManager::AssignImage)
        .Operation("FirstPageBook", &ColoringGameManager::FirstPageBook)
        .Operation("CallPageTransitionScreen", &ColoringGameManager::CallPageTransitionScreen)
        .Operation("NextPage", &ColoringGameManager::NextPage)
        .Operation("PreviousPage", &ColoringGameManager::PreviousPage)
        .Operation("BookNextPage", &ColoringGameManager::BookNextPage)
        .Operation("BookPreviousPage", &ColoringGameManager::BookPreviousPage)
        .Operation("ChangeBookNextpageImages", &ColoringGameManager::ChangeBookNextpageImages)
        .Operation("StartChangeBookPreviouspageImages",
                   &ColoringGameManager::StartChangeBookPreviouspageImages)
        .Operation("ChangeBookPreviouspageImages", &ColoringGameManager::ChangeBookPreviouspageImages)
        .Operation("BackButtonClicked", &ColoringGameManager::BackButtonClicked);
}
