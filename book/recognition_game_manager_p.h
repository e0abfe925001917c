#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
namespace animation {
class Animator;
class ParticleEffect;
}  // namespace animation
namespace audio {
class AudioPlayer;
}
namespace widgets {
class Button;
class Image;
class Text;
}  // namespace widgets
}  // namespace platform

namespace Orvo::OpenCV {
class TemplateRecognizerP;
struct SheetTemplate;
}  // namespace Orvo::OpenCV

// Runs one book activity of the portrait line: the on-screen book opened at the activity's page,
// the page's questions asked one after the other (picture, text, spoken prompt), the answer read
// from the page and tile recognizer's matchIndex every frame, the feedback (marks, confetti,
// sounds), the progress writes, and the way on to the next page or back to the menu.
//
// The layout must hold the objects the fields name (configured in the scene file, or found under
// the paths that the creation step looks up); a missing one is skipped where it is used. Nothing
// is thrown at the child: a page that cannot be opened is logged and its questions stay unasked.
// Main thread only.
class RecognitionGameManagerP : public platform::Component {
  public:
    // ---- Configured ----
    std::string m_themeName;
    std::vector<platform::Object*> m_FinderImages4;
    std::vector<platform::Object*> m_FinderImages2;
    platform::widgets::Image* m_questionImage = nullptr;
    platform::widgets::Text* m_questionText = nullptr;
    platform::animation::ParticleEffect* confetti = nullptr;
    platform::animation::Animator* m_bookController = nullptr;
    platform::widgets::Image* m_bookPage1Img = nullptr;
    platform::widgets::Image* m_bookPage2Img = nullptr;
    platform::widgets::Text* m_PageNo = nullptr;
    bool m_Test = false;
    platform::Object* m_pageTransitionScreen = nullptr;
    platform::widgets::Button* m_nextPageButton = nullptr;
    platform::Object* m_rightIcon = nullptr;
    platform::Object* m_wrongIcon = nullptr;
    platform::widgets::Text* m_displayText = nullptr;
    platform::widgets::Text* m_matchNO = nullptr;
    platform::widgets::Text* m_finderText = nullptr;
    // Plays the spoken prompts; added to this object when none is configured.
    platform::audio::AudioPlayer* m_audioPlayer = nullptr;
    // Plays the error sound while a wrong picture stays covered, so that it is started again only
    // once the last one has finished; added to this object when none is configured.
    platform::audio::AudioPlayer* m_errorAudioPlayer = nullptr;
    // Raised with the page index whenever a page is opened (screen start, next and previous page),
    // for the virtual table to lay that page.
    platform::Event<int> m_onPageOpened;

    // ---- Found when the screen is created ----
    platform::Object* m_tileToUseObj = nullptr;
    std::vector<platform::widgets::Image*> m_tileToUse;
    platform::widgets::Button* m_bookNextPageButton = nullptr;
    platform::widgets::Button* m_bookPreviousPageButton = nullptr;
    platform::widgets::Button* m_soundBTN = nullptr;
    platform::widgets::Button* m_previouQueBTN = nullptr;
    platform::Object* LowerHalfScreenParent = nullptr;
    platform::Object* upperHalfScreenParent = nullptr;
    platform::Object* goToLevelSelectionScreen = nullptr;
    platform::widgets::Button* goToLevelSelectionButton = nullptr;
    platform::widgets::Text* gotoLevelText = nullptr;
    platform::widgets::Text* gotoThemeText = nullptr;
    platform::widgets::Text* gotoThemeActivityText = nullptr;
    platform::widgets::Text* themeNameText = nullptr;
    platform::widgets::Text* pageTransitionActivity1 = nullptr;
    platform::widgets::Text* pageTransitionActivity2 = nullptr;
    Orvo::OpenCV::TemplateRecognizerP* templateRecognition = nullptr;

    // ---- State ----
    bool m_ismatched = false;
    int m_questionIndex = 0;
    int m_targetAnswer = -1;
    int m_totalImagesOnScreen = 0;
    int m_totalQuestion = 0;
    int m_userAnswer = -1;

    // Sets the book's "StartBook" trigger and shows the activity's page on it.
    void OpenBook();
    // Prepares the current question: marks and hints, picture and text, the recognizer for the
    // page's kind; evaluation and the prompt follow 1 s later.
    void AssignImage();
    // Plays the current question's spoken prompt.
    void SoundButton();
    // Lets answers be evaluated again.
    void MatchFalse();
    // Compares the answer read this frame with the expected one and gives the feedback.
    void MatchResults();
    void NextQuestion();
    void PreviousQuestion();
    // The transition screen between pages, or the end-of-book dialogue after the last page.
    void CallPageTransitionScreen();
    void NextPage();
    void PreviousPage();
    void BookNextPage();
    void BookPreviousPage();
    // Page pictures during a turn, called through ChangeBookImage's hooks.
    void ChangeBookNextpageImages();
    void StartChangeBookPreviouspageImages();
    void ChangeBookPreviouspageImages();
    // Stores "BackClicked" = 1 and goes back to the portrait menu.
    void BackButtonClicked();

    // The page the recognizer is on; null when there is no recognizer or the index is outside.
    const Orvo::OpenCV::SheetTemplate* CurrentPage() const;
    int PageIndex() const;
    int PageCount() const;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnQuit() override;

  private:
    void FindLayout();
    void SetActive(platform::Object* object, bool active);
    void SetActive(platform::widgets::Text* text, bool active);
    void HideFinderImages();
    void HideMarksAndPrompt();
    void ShowHint(bool shown);
    void ShowPrompt(const std::string& text);
    void ShowPageNumber(int pageIndex);
    void ShowBookPicture(platform::widgets::Image* image, int pageIndex);
    void SetInteractable(platform::widgets::Button* button, bool interactable);
    void PrepareRecognizer();
    void PlayErrorSound();
    void StopPrompt();
    // The file that the recognizer's configuration names for page `pageIndex` under `key` (item
    // `item` of a list, or the value itself for -1); empty when it names none.
    std::string ConfiguredPagePath(int pageIndex, const char* key, int item) const;

    // The wrong answer the error sound was last started for; -2 while no wrong answer stands.
    int m_wrongAnswerShown = -2;
    std::vector<platform::Connection> m_buttonConnections;
};
