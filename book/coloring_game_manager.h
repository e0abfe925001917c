#pragma once

#include "book/image_processor.h"
#include "platform/component.h"
#include "platform/event.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
class Texture;
namespace animation {
class Animator;
}
namespace widgets {
class Button;
class Image;
class Text;
}  // namespace widgets
}  // namespace platform

namespace Orvo::OpenCV {
class ButtonRecogniser;
}

// Runs a theme's colouring book in the portrait line: the page's picture and the on-screen book at
// that page; the button recognizer captures the coloured page when it sees the printed round
// button, and the image processor cuts the colouring out along the page's mask and shows it,
// moving with the page's own animation trigger. The child then moves on page by page; after the
// last page a dialogue leads back to the menu. Stores no progress besides "BackClicked".
//
// What leaves the picture of a capture (CallPageTransitionScreen) is configured with the screen: a
// next button on the picture screen with a fill timer. The layout's objects are found as the
// activity screen finds its own; a missing one is skipped where it is used. Main thread only.
class ColoringGameManager : public platform::Component, public Vantor::ColouringScreenHost {
  public:
    // ---- Configured ----
    // One entry per page (the book's length is m_bookImages'): the page's mask, its picture in the
    // on-screen book, its animation trigger and the picture shown above the book.
    std::vector<std::string> m_imageMasks;
    std::vector<std::string> m_bookImages;
    std::vector<std::string> m_animTrigger;
    std::vector<std::string> m_screenImages;
    platform::widgets::Image* m_questionImage = nullptr;
    platform::animation::Animator* m_bookController = nullptr;
    platform::widgets::Image* m_bookPage1Img = nullptr;
    platform::widgets::Image* m_bookPage2Img = nullptr;
    platform::widgets::Text* m_PageNo = nullptr;
    platform::Object* m_pageTransitionScreen = nullptr;
    platform::Object* m_ImageScreen = nullptr;
    platform::widgets::Button* m_nextPageButton = nullptr;
    platform::widgets::Button* m_previousPageButton = nullptr;
    // Raised with the page index whenever a page is opened (screen start, next and previous page),
    // for the virtual table to take up that page's sheet.
    platform::Event<int> m_onPageOpened;

    // ---- Found when the screen is created ----
    platform::Object* goToLevelSelectionScreen = nullptr;
    platform::widgets::Button* nextPageTransitionButton = nullptr;
    platform::widgets::Button* goToLevelSelectionButton = nullptr;
    platform::widgets::Text* gotoLevelText = nullptr;
    platform::widgets::Text* gotoThemeText = nullptr;
    platform::widgets::Text* gotoThemeActivityText = nullptr;
    platform::widgets::Text* pageTransitionActivity1 = nullptr;
    platform::widgets::Text* pageTransitionActivity2 = nullptr;
    Vantor::ImageProcessor* m_imageProcessor = nullptr;
    Orvo::OpenCV::ButtonRecogniser* m_buttonRecogniser = nullptr;

    // ---- State ----
    int m_bookPage = 0;

    // The page being shown, as the image processor reads it.
    int BookPage() const override { return m_bookPage; }
    void SetBookPage(int page) { m_bookPage = page; }
    const std::vector<std::string>& AnimTriggers() const override { return m_animTrigger; }
    int PageCount() const { return static_cast<int>(m_bookImages.size()); }

    // Prepares the current page: its mask to the image processor, its picture, the camera playing.
    void AssignImage();
    // Page 0, shown in the book.
    void FirstPageBook();
    // Leaves the captured picture: the transition screen, or the end-of-book dialogue after the
    // last page; the camera pauses.
    void CallPageTransitionScreen();
    void NextPage();
    void PreviousPage();
    void BookNextPage();
    void BookPreviousPage();
    // Page pictures during a turn, called through ChangeColorBookImage's hooks.
    void ChangeBookNextpageImages();
    void StartChangeBookPreviouspageImages();
    void ChangeBookPreviouspageImages();
    // Stores "BackClicked" = 1 and goes back to the portrait menu.
    void BackButtonClicked();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
    void OnStart() override;

  private:
    void FindLayout();
    void ShowBookPicture(platform::widgets::Image* image, int page);
    void ShowPageNumber(int page);
    // The mask picture of `page`, read once.
    std::shared_ptr<platform::Texture> Mask(int page);

    std::vector<std::shared_ptr<platform::Texture>> m_masks;
    std::vector<platform::Connection> m_connections;
};
