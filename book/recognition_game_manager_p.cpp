/*
 * Runs the question-and-answer play of a book page: it picks the question, compares the recognized
 * answer with the expected one each frame, and reacts with marks, sounds, prompts and page
 * changes. OnCreate finds the widgets and OnStart chooses the page; AssignImage then sets up a
 * question and, a second later, MatchFalse opens the comparison that OnFrame runs through
 * MatchResults. A right answer closes it again by setting m_ismatched and leads to the next
 * question or the page transition. The page index lives in the recognizer, so the recognizer has
 * to be moved before anything for the new page is read.
 */
#include "book/recognition_game_manager_p.h"

#include "app/game_state_manager.h"
#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "app/sound_manager.h"
#include "app/timer_action_invoke.h"
#include "book/book_screen_parts.h"
#include "book/page_templates.h"
#include "book/template_recognizer_p.h"
#include "platform/animation/animator.h"
#include "platform/animation/particle_effect.h"
#include "platform/animation/path_follower.h"
#include "platform/audio/audio_player.h"
#include "platform/component_description.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

using platform::Object;
using platform::widgets::Button;
using platform::widgets::Image;
using platform::widgets::Text;

namespace {

// The error sound's volume, as the sound player plays it.
constexpr float kErrorVolume = 0.5f;

// The first component T at or below `object`, depth first in hierarchy order, inactive ones too.
template <typename T>
T* FirstBelow(Object* object) {
    return object ? object->GetComponentInChildren<T>(true) : nullptr;
}

// Collects in preorder: an object's own image comes before those of its children, and siblings
// keep hierarchy order. AssignImage picks tiles by their position in this list, so reordering the
// objects or adding an image among them changes which tile is shown.
void CollectImages(Object& object, std::vector<Image*>& out) {
    if (auto* image = object.GetComponent<Image>())
        out.push_back(image);
    for (const auto& child : object.Children()) CollectImages(*child, out);
}

}  // namespace

// Players already set are kept, and missing ones are created here. FindLayout has to run before
// the theme text and the tiles are touched, because it fills both.
void RecognitionGameManagerP::OnCreate() {
    if (!m_audioPlayer) {
        m_audioPlayer = object().GetComponent<platform::audio::AudioPlayer>();
        if (!m_audioPlayer)
            m_audioPlayer = &object().AddComponent<platform::audio::AudioPlayer>();
    }
    // The error sound gets a player on a child object of its own, so setting its clip does not
    // replace the question's clip, and StopPrompt silences the question without cutting the error
    // sound.
    if (!m_errorAudioPlayer) {
        Object& voice = object().AddChild("Error Voice");
        m_errorAudioPlayer = &voice.AddComponent<platform::audio::AudioPlayer>();
    }
    FindLayout();
    if (themeNameText)
        themeNameText->SetText(m_themeName);
    // Image 0 is the group's own panel and stays.
    for (std::size_t i = 1; i < m_tileToUse.size(); ++i) m_tileToUse[i]->object().SetActive(false);
}

// Fills the pointers to the screen's parts from object paths. Paths are tied to names in the
// hierarchy, so a renamed object is no longer found; the code that uses these parts therefore
// tests them for null.
void RecognitionGameManagerP::FindLayout() {
    Object* top = &object();
    while (top->Parent()) top = top->Parent();
    // Searched from the topmost ancestor, since the recognizer need not be below this object; the
    // search includes inactive objects.
    templateRecognition = top->GetComponentInChildren<Orvo::OpenCV::TemplateRecognizerP>(true);
    Object* root = nullptr;
    // The climb starts at the transition screen itself and stops at the nearest object with an
    // OpacityGroup. Without a transition screen, or without such a group above it, root stays null
    // and the three lookups below are skipped.
    for (Object* at = m_pageTransitionScreen; at; at = at->Parent()) {
        if (at->GetComponent<platform::OpacityGroup>()) {
            root = at;
            break;
        }
    }
    if (root) {
        LowerHalfScreenParent = root->Find("Background/LowerHalf");
        upperHalfScreenParent = root->Find("Background/UpperHalf");
        goToLevelSelectionScreen = root->Find("Background/GO TO Level Selection");
    }
    if (LowerHalfScreenParent) {
        // Looked up in test mode alone. The calls that enable or disable this button elsewhere go
        // through SetInteractable, which accepts null.
        if (m_Test)
            m_previouQueBTN = BookScreenComponentAt<Button>(LowerHalfScreenParent, "Previous Question BTN");
        m_soundBTN = BookScreenComponentAt<Button>(LowerHalfScreenParent, "SoundButton");
        m_bookNextPageButton = BookScreenComponentAt<Button>(LowerHalfScreenParent, "Next Page BTN");
        m_bookPreviousPageButton = BookScreenComponentAt<Button>(LowerHalfScreenParent, "Previous Page BTN");
        m_tileToUseObj = LowerHalfScreenParent->Find("Tiles To Use");
    }
    // Emptied first so that a second run does not append the same images again and shift the
    // positions AssignImage relies on.
    m_tileToUse.clear();
    if (m_tileToUseObj)
        CollectImages(*m_tileToUseObj, m_tileToUse);
    if (goToLevelSelectionScreen) {
        goToLevelSelectionButton =
            BookScreenComponentAt<Button>(goToLevelSelectionScreen, "Go To Level selection Button");
        gotoLevelText = BookScreenComponentAt<Text>(goToLevelSelectionScreen, "Dialogue Box/Level Text");
        gotoThemeText = BookScreenComponentAt<Text>(goToLevelSelectionScreen, "Dialogue Box/Theme text");
        gotoThemeActivityText =
            BookScreenComponentAt<Text>(goToLevelSelectionScreen, "Dialogue Box/Activity");
    }
    themeNameText = FirstBelow<Text>(upperHalfScreenParent);
    pageTransitionActivity1 = BookScreenComponentAt<Text>(m_pageTransitionScreen, "Dialogue Box/Activity 1");
    pageTransitionActivity2 = BookScreenComponentAt<Text>(m_pageTransitionScreen, "Dialogue Box/Activity 2");
}

// Resets the question state, takes the page from the level manager and asks the first question.
// The recognizer's index is set before PageIndex() is read, because the page buttons,
// m_onPageOpened and AssignImage all depend on it.
void RecognitionGameManagerP::OnStart() {
    m_targetAnswer = -1;
    m_questionIndex = 0;
    m_userAnswer = -1;
    HideMarksAndPrompt();
    ShowHint(false);
    HideFinderImages();
    if (templateRecognition) {
        if (auto* levels = LevelManager::GetInstance())
            templateRecognition->sheetTemplateIndex = levels->Activity();
    }
    const int index = PageIndex();
    // On a page that is neither first nor last, both buttons keep the state they had.
    if (index >= PageCount() - 1) {
        SetInteractable(m_bookNextPageButton, false);
        SetInteractable(m_bookPreviousPageButton, true);
    } else if (index <= 0) {
        SetInteractable(m_bookPreviousPageButton, false);
        SetInteractable(m_bookNextPageButton, true);
    }
    m_onPageOpened.Invoke(index);
    AssignImage();

    m_buttonConnections.clear();
    if (m_soundBTN) {
        // Earlier listeners are dropped so that one click starts the clip once.
        m_soundBTN->onClick.RemoveAllListeners();
        m_buttonConnections.push_back(m_soundBTN->onClick.Connect([this] { SoundButton(); }));
    }
    auto attach = [this](Button* button, const std::function<void()>& call) {
        if (!button)
            return;
        m_buttonConnections.push_back(button->onClick.Connect(call));
        // A timer on the same object triggers the same action as a click, so the screen moves on
        // when the timer completes even if nobody presses the button.
        if (auto* timer = button->object().GetComponent<Orvo::TimerActionInvoke>())
            m_buttonConnections.push_back(timer->m_onTimerCompletion.Connect(call));
    };
    attach(m_nextPageButton, [this] { NextPage(); });
    attach(goToLevelSelectionButton, [this] { BackButtonClicked(); });

    m_userAnswer = -1;
    Schedule("OpenBook", 1.0f, [this] { OpenBook(); });
}

void RecognitionGameManagerP::OnFrame() {
    // In test mode the recognizer does not overwrite m_userAnswer, which then keeps the value set
    // elsewhere.
    if (!m_Test && templateRecognition)
        m_userAnswer = templateRecognition->matchIndex;
    if (m_matchNO)
        m_matchNO->SetText("user : " + std::to_string(m_userAnswer));
    if (m_finderText)
        m_finderText->SetText("answer: " + std::to_string(m_targetAnswer));
    // m_ismatched is the gate: while it is true, as between a right answer and the next question,
    // answers are shown in the debug texts but not judged.
    if (!m_ismatched)
        MatchResults();
}

// BackButtonClicked stores 1 under this key; writing 0 on quitting keeps the flag from carrying
// over into the next run. A failed write is ignored.
void RecognitionGameManagerP::OnQuit() {
    if (auto* store = runtime().preferences())
        (void)store->SetInt("BackClicked", 0);
}

const Orvo::OpenCV::SheetTemplate* RecognitionGameManagerP::CurrentPage() const {
    return templateRecognition ? templateRecognition->CurrentPage() : nullptr;
}

// Without a recognizer the index is 0 and PageCount() is 0. NextPage and PreviousPage rely on this
// pair of values: both return before they use the recognizer pointer.
int RecognitionGameManagerP::PageIndex() const {
    return templateRecognition ? templateRecognition->sheetTemplateIndex : 0;
}

int RecognitionGameManagerP::PageCount() const {
    return templateRecognition ? static_cast<int>(templateRecognition->sheetTemplate.size()) : 0;
}

void RecognitionGameManagerP::OpenBook() {
    if (m_bookController)
        m_bookController->SetTrigger("StartBook");
    if (auto* sounds = SoundManager::m_instance)
        sounds->PageFlipSound();
    if (templateRecognition) {
        if (auto* levels = LevelManager::GetInstance())
            templateRecognition->sheetTemplateIndex = levels->Activity();
    }
    ShowPageNumber(PageIndex());
    ShowBookPicture(m_bookPage2Img, PageIndex());
}

// Sets up question m_questionIndex of the current page: clears the old marks, selects the tile
// pictures, loads the expected answer, picture and text, then prepares the recognizer and
// schedules the start of matching and the spoken question.
void RecognitionGameManagerP::AssignImage() {
    SetActive(m_rightIcon, false);
    SetActive(m_wrongIcon, false);
    HideFinderImages();
    for (std::size_t i = 1; i < m_tileToUse.size(); ++i) m_tileToUse[i]->object().SetActive(false);
    // -2 stands for no wrong answer on show, so the next wrong answer counts as newly appeared and
    // sounds at once.
    m_wrongAnswerShown = -2;

    const Orvo::OpenCV::SheetTemplate* page = CurrentPage();
    if (!page) {
        spdlog::warn("{}: page {} is not a page of the book; its questions are not asked", object().Path(),
                     PageIndex());
        // Nothing to answer: the expected -1 would otherwise meet the recognizer's -1 and count.
        m_ismatched = true;
        return;
    }
    // Activates a single tile picture within the group; the group as a whole is switched by
    // ShowHint. Positions past the end of the list are skipped, so a layout with fewer tiles is
    // accepted.
    auto showHint = [this](std::size_t i) {
        if (i < m_tileToUse.size())
            m_tileToUse[i]->object().SetActive(true);
    };
    // Types 0 to 2 use one tile each, at position type + 1, while types 3 and 4 use a pair: type 3
    // shows tiles 4 and 5, type 4 shows 6 and 7. Other types show no tile.
    switch (page->m_TileTypes) {
        case 0:
            showHint(1);
            break;
        case 1:
            showHint(2);
            break;
        case 2:
            showHint(3);
            break;
        case 3:
            showHint(4);
            showHint(5);
            break;
        case 4:
            showHint(6);
            showHint(7);
            break;
        default:
            break;
    }
    // The number of question texts decides how many questions the page has. Answers, pictures and
    // audio clips are separate lists read at the same index, so each is checked against its own
    // length before use.
    m_totalQuestion = static_cast<int>(page->m_questionText.size());
    m_totalImagesOnScreen = static_cast<int>(page->texture.size());
    if (m_Test && m_totalQuestion == 1)
        SetInteractable(m_previouQueBTN, false);

    const auto q = static_cast<std::size_t>(m_questionIndex);
    m_targetAnswer = q < page->m_answers.size() ? page->m_answers[q] : -1;
    // The page's own picture entry only tells whether there is one to show; what the widget gets
    // is the file path from the configuration. If no path is found, the previous picture stays.
    if (m_questionImage && q < page->m_questionImages.size() && page->m_questionImages[q]) {
        const std::string picture = ConfiguredPagePath(PageIndex(), "m_questionImages", m_questionIndex);
        if (!picture.empty())
            m_questionImage->SetPicture(picture);
    }
    if (m_questionText && q < page->m_questionText.size() && !page->m_questionText[q].empty())
        m_questionText->SetText(page->m_questionText[q]);
    // The expected answer has to be a position in the finder list for that number of pictures.
    // With four pictures and four finders, 0 to 3 stand and 4 becomes -1. Pages with neither four
    // nor two pictures are not limited here.
    if (m_targetAnswer >= static_cast<int>(m_FinderImages4.size()) && m_totalImagesOnScreen == 4)
        m_targetAnswer = -1;
    if (m_targetAnswer >= static_cast<int>(m_FinderImages2.size()) && m_totalImagesOnScreen == 2)
        m_targetAnswer = -1;

    // The recognizer is prepared before matching is opened. After a right answer, the next
    // question is set up 0.5 s later and judged 1 s after that, about 1.5 s in all; after a page
    // change it is 2 s + 1 s.
    PrepareRecognizer();
    Schedule("MatchFalse", 1.0f, [this] { MatchFalse(); });
    Schedule("SoundButton", 1.0f, [this] { SoundButton(); });
}

// A failure is logged and goes no further: AssignImage still schedules the matching and the sound.
void RecognitionGameManagerP::PrepareRecognizer() {
    if (!templateRecognition)
        return;
    const platform::Status prepared = Orvo::OpenCV::PrepareBookPage(*templateRecognition, PageIndex());
    if (!prepared.ok())
        spdlog::warn("{}: the page cannot be opened: {}", object().Path(), prepared.message());
}

// Plays the current question's clip, both on a click and as the call AssignImage schedules. It
// stays silent when the page, the player or a clip for this question is missing.
void RecognitionGameManagerP::SoundButton() {
    // A click that comes before the scheduled call cancels it, so the clip does not start over in
    // the middle of playing.
    CancelScheduled("SoundButton");
    const Orvo::OpenCV::SheetTemplate* page = CurrentPage();
    const auto q = static_cast<std::size_t>(m_questionIndex);
    if (!page || !m_audioPlayer || q >= page->m_questionAudios.size() || page->m_questionAudios[q].empty())
        return;
    m_audioPlayer->SetClip(page->m_questionAudios[q]);
    m_audioPlayer->Play();
}

// Opens the gate that OnFrame tests. It runs delayed, so a tile still lying there from the last
// question is not judged at once.
void RecognitionGameManagerP::MatchFalse() {
    m_ismatched = false;
}

// Judges the current answer, once per frame while the gate is open. Equality is tested first, so
// the values 5 and -1 reach their prompts only when they are not the expected answer.
void RecognitionGameManagerP::MatchResults() {
    if (m_ismatched)
        return;
    if (m_targetAnswer == m_userAnswer) {
        if (templateRecognition)
            templateRecognition->StopCamProcess();
        // Closes the gate at the first match. Otherwise the same tile would match again in the
        // next frame and raise m_questionIndex once more.
        m_ismatched = true;
        m_wrongAnswerShown = -2;
        if (confetti)
            confetti->Play();
        if (auto* sounds = SoundManager::m_instance)
            sounds->WinSound();
        SetActive(m_rightIcon, true);
        SetActive(m_wrongIcon, false);
        SetActive(m_displayText, false);
        ++m_questionIndex;
        // The index was just raised, so it counts the questions answered. With three questions, 1
        // and 2 lead to another question, and 3 ends the page; it then stays at 3 until a page
        // change sets it to 0.
        if (m_questionIndex < m_totalQuestion) {
            NextQuestion();
        } else {
            auto* levels = LevelManager::GetInstance();
            auto* progress = PlayerPrefManager::GetInstance();
            if (levels && progress) {
                const int page = PageIndex();
                progress->SaveActivityState(levels->Level(), levels->Theme(), page, 2);
                // The next page is stored only if the theme has one. With five activities,
                // finishing page 3 also stores page 4 (5 > 4), while finishing page 4 stores
                // nothing further (5 > 5 fails).
                if (progress->GetTotalActivities(levels->Level(), levels->Theme()) > page + 1)
                    progress->SaveActivityState(levels->Level(), levels->Theme(), page + 1, 1);
            }
            // Two seconds pass before the transition, which leaves the right mark and the confetti
            // in view.
            Schedule("CallPageTransitionScreen", 2.0f, [this] { CallPageTransitionScreen(); });
        }
        ShowHint(false);
        return;
    }
    // No answer to judge yet: the tile group is shown as a hint. Resetting m_wrongAnswerShown here
    // and in the -1 case makes the same wrong tile sound at once when it is laid down again.
    if (m_userAnswer == 5) {
        m_wrongAnswerShown = -2;
        ShowPrompt("Place a Tile");
        ShowHint(true);
        return;
    }
    if (m_userAnswer == -1) {
        m_wrongAnswerShown = -2;
        ShowPrompt("Place a Book");
        ShowHint(false);
        return;
    }
    // What is left is a wrong answer, for example 3 where 2 is expected. The gate stays open, so
    // the player can correct it without any further step.
    SetActive(m_displayText, false);
    SetActive(m_rightIcon, false);
    SetActive(m_wrongIcon, true);
    ShowHint(false);
    PlayErrorSound();
}

void RecognitionGameManagerP::PlayErrorSound() {
    // Once when the wrong answer appears; while it stands, again only after the last one has ended
    // (started every frame, the sound would restart 60 times a second into a buzz).
    const bool appeared = m_wrongAnswerShown != m_userAnswer;
    // Stored before the early returns so that the next frame can compare with it. Going from -2 to
    // 3 starts the sound; 3 again waits for its end; a change to 4 starts it over even while it is
    // playing.
    m_wrongAnswerShown = m_userAnswer;
    if (!appeared && m_errorAudioPlayer && m_errorAudioPlayer->IsPlaying())
        return;
    if (!appeared && !m_errorAudioPlayer)
        return;
    auto* sounds = SoundManager::m_instance;
    if (!sounds || sounds->m_errorSound.empty() || !m_errorAudioPlayer)
        return;
    m_errorAudioPlayer->SetClip(sounds->m_errorSound);
    m_errorAudioPlayer->SetVolume(kErrorVolume);
    m_errorAudioPlayer->Play();
}

// Schedules the question at m_questionIndex without raising the index itself: MatchResults has
// already done that.
void RecognitionGameManagerP::NextQuestion() {
    if (m_Test)
        SetInteractable(m_previouQueBTN, true);
    if (m_questionIndex < m_totalQuestion) {
        if (m_Test && m_questionIndex == 0)
            SetInteractable(m_previouQueBTN, false);
        Schedule("AssignImage", 0.5f, [this] { AssignImage(); });
        m_userAnswer = -1;
        SetActive(m_displayText, false);
    } else {
        // Past the end, the index goes back to the last question: with three questions, 3 becomes
        // 2.
        m_questionIndex = m_totalQuestion - 1;
    }
}

// Steps back one question. Unlike NextQuestion, it changes the index itself, and at the first
// question it puts the index back to 0 and schedules nothing, so the question on show stays.
void RecognitionGameManagerP::PreviousQuestion() {
    if (m_Test)
        SetInteractable(m_previouQueBTN, true);
    --m_questionIndex;
    if (m_questionIndex < 0) {
        m_questionIndex = 0;
        SetInteractable(m_previouQueBTN, false);
        return;
    }
    Schedule("AssignImage", 0.1f, [this] { AssignImage(); });
    m_userAnswer = -1;
    SetActive(m_displayText, false);
    if (m_Test && m_questionIndex <= 0)
        SetInteractable(m_previouQueBTN, false);
}

// Between pages it shows the transition screen, and after the last page the dialogue that leads
// back to the level selection.
void RecognitionGameManagerP::CallPageTransitionScreen() {
    const int index = PageIndex();
    if (index < PageCount() - 1) {
        // Indices count from 0 and the labels from 1: after page index 2 the screen reads 3 and 4.
        if (pageTransitionActivity1)
            pageTransitionActivity1->SetText(std::to_string(index + 1));
        if (pageTransitionActivity2)
            pageTransitionActivity2->SetText(std::to_string(index + 2));
        SetActive(m_pageTransitionScreen, true);
        if (m_pageTransitionScreen) {
            if (auto* monster = m_pageTransitionScreen->Find("Waypoint Manager/Monster")) {
                // The path is put back to its start before playing, because the same object is
                // used again at each transition.
                if (auto* path = monster->GetComponent<platform::animation::PathFollower>()) {
                    path->ResetToStart();
                    path->Play();
                }
            }
        }
        return;
    }
    // Without a level manager the texts fall back to LEVEL 1 and THEME 1.
    auto* levels = LevelManager::GetInstance();
    const int level = levels ? levels->Level() : 0;
    const int theme = levels ? levels->Theme() : 0;
    if (gotoLevelText)
        gotoLevelText->SetText("LEVEL " + std::to_string(level + 1));
    if (gotoThemeText)
        gotoThemeText->SetText("THEME " + std::to_string(theme + 1));
    if (gotoThemeActivityText)
        gotoThemeActivityText->SetText("ACTIVITIES");
    SetActive(goToLevelSelectionScreen, true);
}

// Closes the transition screen and moves on one page. The screen is hidden before the check for
// the last page, so it goes away even when there is no page to turn to.
void RecognitionGameManagerP::NextPage() {
    StopPrompt();
    SetActive(m_pageTransitionScreen, false);
    // Also the guard for the recognizer pointer used below: without a recognizer, 0 >= -1 holds
    // and the method returns here.
    if (PageIndex() >= PageCount() - 1)
        return;
    m_questionIndex = 0;
    if (m_Test)
        SetInteractable(m_previouQueBTN, false);
    auto* levels = LevelManager::GetInstance();
    // Saved before the recognizer moves, so the coming page is PageIndex() + 1. After the move,
    // PageIndex() is read again for the level manager and for m_onPageOpened.
    if (auto* progress = PlayerPrefManager::GetInstance(); progress && levels)
        progress->SaveActivityState(levels->Level(), levels->Theme(), PageIndex() + 1, 1);
    templateRecognition->NextPage();
    if (levels)
        levels->ChangeLastActivityPlayed(PageIndex());
    templateRecognition->StopCamProcess();
    m_onPageOpened.Invoke(PageIndex());
    // The on-screen book starts to turn after 1 s and the question follows after 2 s, so the new
    // question does not appear over the old page.
    Schedule("AssignImage", 2.0f, [this] { AssignImage(); });
    HideFinderImages();
    m_userAnswer = -1;
    HideMarksAndPrompt();
    Schedule("BookNextPage", 1.0f, [this] { BookNextPage(); });
    SetInteractable(m_bookNextPageButton, PageIndex() < PageCount() - 1);
    SetInteractable(m_bookPreviousPageButton, true);
}

// The counterpart of NextPage, without the saving of progress. The check below also covers a
// missing recognizer, since PageIndex() is then 0.
void RecognitionGameManagerP::PreviousPage() {
    StopPrompt();
    if (PageIndex() <= 0)
        return;
    m_questionIndex = 0;
    if (m_Test)
        SetInteractable(m_previouQueBTN, false);
    templateRecognition->PreviousPage();
    templateRecognition->StopCamProcess();
    m_onPageOpened.Invoke(PageIndex());
    Schedule("AssignImage", 2.0f, [this] { AssignImage(); });
    HideFinderImages();
    m_userAnswer = -1;
    HideMarksAndPrompt();
    Schedule("BookPreviousPage", 1.0f, [this] { BookPreviousPage(); });
    SetInteractable(m_bookPreviousPageButton, PageIndex() > 0);
    SetInteractable(m_bookNextPageButton, true);
}

void RecognitionGameManagerP::BookNextPage() {
    TurnOnScreenBook(m_bookController, "NextPage");
}

void RecognitionGameManagerP::BookPreviousPage() {
    TurnOnScreenBook(m_bookController, "PreviousPage");
}

// Expects the index to have moved already. Going from page 2 to 3, the first picture shows 2 and
// the second 3. On page 0 the first picture is left as it is, because ShowBookPicture ignores -1.
void RecognitionGameManagerP::ChangeBookNextpageImages() {
    const int i = PageIndex();
    ShowBookPicture(m_bookPage1Img, i - 1);
    ShowBookPicture(m_bookPage2Img, i);
    ShowPageNumber(i);
}

// First half of turning back: going from page 3 to 2, the second picture shows 3, the page being
// left. The first picture is not touched until ChangeBookPreviouspageImages sets it to 2.
void RecognitionGameManagerP::StartChangeBookPreviouspageImages() {
    const int i = PageIndex();
    ShowBookPicture(m_bookPage2Img, i + 1);
    ShowPageNumber(i);
}

void RecognitionGameManagerP::ChangeBookPreviouspageImages() {
    const int i = PageIndex();
    ShowBookPicture(m_bookPage1Img, i);
    ShowBookPicture(m_bookPage2Img, i + 1);
    ShowPageNumber(i);
}

// The flag is stored before the change of scene is requested.
void RecognitionGameManagerP::BackButtonClicked() {
    if (auto* store = runtime().preferences())
        (void)store->SetInt("BackClicked", 1);
    if (auto* state = Orvo::GameStateManager::GetInstance())
        state->GotoActivityScene("MainMenuPortrait2.0");
    if (auto* sounds = SoundManager::m_instance)
        sounds->ButtonSound();
}

// Accepts null, as does the overload for texts, so a layout may lack any of these parts.
void RecognitionGameManagerP::SetActive(Object* target, bool active) {
    if (target)
        target->SetActive(active);
}

void RecognitionGameManagerP::SetActive(Text* text, bool active) {
    if (text)
        text->object().SetActive(active);
}

void RecognitionGameManagerP::HideFinderImages() {
    for (Object* finder : m_FinderImages4) SetActive(finder, false);
    for (Object* finder : m_FinderImages2) SetActive(finder, false);
}

// Forgetting the wrong answer goes together with hiding its mark: otherwise the same answer on the
// new page would count as still standing.
void RecognitionGameManagerP::HideMarksAndPrompt() {
    SetActive(m_rightIcon, false);
    SetActive(m_wrongIcon, false);
    SetActive(m_displayText, false);
    m_wrongAnswerShown = -2;
}

void RecognitionGameManagerP::ShowHint(bool shown) {
    SetActive(m_tileToUseObj, shown);
}

void RecognitionGameManagerP::ShowPrompt(const std::string& text) {
    if (!m_displayText)
        return;
    m_displayText->SetText(text);
    m_displayText->object().SetActive(true);
}

void RecognitionGameManagerP::ShowPageNumber(int pageIndex) {
    if (m_PageNo)
        m_PageNo->SetText(std::to_string(pageIndex + 1));
}

// An index outside the book, or a page without a configured picture, leaves the present picture in
// place. Callers can therefore pass i - 1 or i + 1 without checking.
void RecognitionGameManagerP::ShowBookPicture(Image* image, int pageIndex) {
    if (!image || !templateRecognition || pageIndex < 0 || pageIndex >= PageCount())
        return;
    const std::string picture = ConfiguredPagePath(pageIndex, "m_bookImage", -1);
    if (!picture.empty())
        image->SetPicture(picture);
}

// Reads sheetTemplate[pageIndex][key], or with item >= 0 the entry [item] of the list found there;
// -1 means that the value itself is the path. Whatever is missing or of another type gives an
// empty string, which callers take as nothing to change.
std::string RecognitionGameManagerP::ConfiguredPagePath(int pageIndex, const char* key, int item) const {
    // The recognizer keeps the pages' pictures as pixels; the widgets show pictures by file, so
    // the files are read back from the recognizer's configuration.
    if (!templateRecognition || !templateRecognition->Description() ||
        !templateRecognition->Description()->fields)
        return {};
    const nlohmann::json& fields = *templateRecognition->Description()->fields;
    // The checks come before the indexing because operator[] on a const json object must not be
    // given a missing key. The page index is tested against the configured list itself, not
    // against PageCount().
    if (!fields.contains("sheetTemplate") || !fields["sheetTemplate"].is_array() || pageIndex < 0 ||
        pageIndex >= static_cast<int>(fields["sheetTemplate"].size())) {
        return {};
    }
    const nlohmann::json& page = fields["sheetTemplate"][static_cast<std::size_t>(pageIndex)];
    if (!page.contains(key))
        return {};
    const nlohmann::json* value = &page[key];
    if (item >= 0) {
        if (!value->is_array() || item >= static_cast<int>(value->size()))
            return {};
        value = &(*value)[static_cast<std::size_t>(item)];
    }
    return value->is_string() ? value->get<std::string>() : std::string();
}

void RecognitionGameManagerP::SetInteractable(Button* button, bool interactable) {
    if (button)
        button->interactable = interactable;
}

void RecognitionGameManagerP::StopPrompt() {
    if (m_audioPlayer)
        m_audioPlayer->Stop();
}

// The strings are the names by which fields and operations are addressed from outside, so renaming
// a member must leave its string alone. Parts that FindLayout looks up by path are not listed,
// except for the transition screen, where its search begins.
void RecognitionGameManagerP::Register(platform::ComponentRegistry& registry) {
    registry.Register<RecognitionGameManagerP>("RecognitionGameManagerP")
        .Field("m_themeName", &RecognitionGameManagerP::m_themeName)
        .Field("m_FinderImages4", &RecognitionGameManagerP::m_FinderImages4)
        .Field("m_FinderImages2", &RecognitionGameManagerP::m_FinderImages2)
        .Field("m_questionImage", &RecognitionGameManagerP::m_questionImage)
        .Field("m_questionText", &RecognitionGameManagerP::m_questionText)
        .Field("confetti", &RecognitionGameManagerP::confetti)
        .Field("m_bookController", &RecognitionGameManagerP::m_bookController)
        .Field("m_bookPage1Img", &RecognitionGameManagerP::m_bookPage1Img)
        .Field("m_bookPage2Img", &RecognitionGameManagerP::m_bookPage2Img)
        .Field("m_PageNo", &RecognitionGameManagerP::m_PageNo)
        .Field("m_Test", &RecognitionGameManagerP::m_Test)
        .Field("m_pageTransitionScreen", &RecognitionGameManagerP::m_pageTransitionScreen)
        .Field("m_nextPageButton", &RecognitionGameManagerP::m_nextPageButton)
        .Field("m_rightIcon", &RecognitionGameManagerP::m_rightIcon)
        .Field("m_wrongIcon", &RecognitionGameManagerP::m_wrongIcon)
        .Field("m_displayText", &RecognitionGameManagerP::m_displayText)
        .Field("m_matchNO", &RecognitionGameManagerP::m_matchNO)
        .Field("m_finderText", &RecognitionGameManagerP::m_finderText)
        .Field("m_audioPlayer", &RecognitionGameManagerP::m_audioPlayer)
        .Field("m_errorAudioPlayer", &RecognitionGameManagerP::m_errorAudioPlayer)
        .Field("m_onPageOpened", &RecognitionGameManagerP::m_onPageOpened)
        .Operation("OpenBook", &RecognitionGameManagerP::OpenBook)
        .Operation("AssignImage", &RecognitionGameManagerP::AssignImage)
        .Operation("SoundButton", &RecognitionGameManagerP::SoundButton)
        .Operation("MatchFalse", &RecognitionGameManagerP::MatchFalse)
        .Operation("NextQuestion", &RecognitionGameManagerP::NextQuestion)
        .Operation("PreviousQuestion", &RecognitionGameManagerP::PreviousQuestion)
        .Operation("CallPageTransitionScreen", &RecognitionGameManagerP::CallPageTransitionScreen)
        .Operation("NextPage", &RecognitionGameManagerP::NextPage)
        .Operation("PreviousPage", &RecognitionGameManagerP::PreviousPage)
        .Operation("BookNextPage", &RecognitionGameManagerP::BookNextPage)
        .Operation("BookPreviousPage", &RecognitionGameManagerP::BookPreviousPage)
        .Operation("ChangeBookNextpageImages", &RecognitionGameManagerP::ChangeBookNextpageImages)
        .Operation("StartChangeBookPreviouspageImages",
                   &RecognitionGameManagerP::StartChangeBookPreviouspageImages)
        .Operation("ChangeBookPreviouspageImages", &RecognitionGameManagerP::ChangeBookPreviouspageImages)
        .Operation("BackButtonClicked", &RecognitionGameManagerP::BackButtonClicked);
}
