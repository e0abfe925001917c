#pragma once

#include "platform/component.h"

#include <string>

namespace platform {
class ComponentRegistry;
namespace widgets {
class Image;
}
}  // namespace platform

class RecognitionGameManagerP;

// Sits on the on-screen book's object and receives the hooks that the book's page-turn clips call
// at the moments when a page picture is out of sight: the turning leaf turns blank, and the
// manager swaps the page pictures under it. Main thread only.
class ChangeBookImage : public platform::Component {
  public:
    // Found when the screen is created (the screen's manager) unless configured.
    RecognitionGameManagerP* m_recognitionManager = nullptr;
    // The turning leaf's picture, and the blank page it shows while it turns.
    platform::widgets::Image* m_pageImg = nullptr;
    std::string m_whitePageImg;

    // Shows the blank page on the leaf.
    void chnageImage();
    // The manager's ChangeBookNextpageImages.
    void chnageStartPageImage();
    // The manager's StartChangeBookPreviouspageImages.
    void StartPreviouschangeImage();
    // The manager's ChangeBookPreviouspageImages.
    void chnagePreviousPageImage();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
};
