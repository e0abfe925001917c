#pragma once

#include "platform/component.h"

#include <string>

namespace platform {
class ComponentRegistry;
namespace widgets {
class Image;
}
}  // namespace platform

class ColoringGameManager;

// The colouring screen's twin of ChangeBookImage: sits on the on-screen book's object and
// receives the hooks that the book's page-turn clips call while a page picture is out of sight.
// Main thread only.
class ChangeColorBookImage : public platform::Component {
  public:
    // Found when the screen is created (the screen's manager) unless configured.
    ColoringGameManager* m_coloringManager = nullptr;
    // The turning leaf's picture, and the blank page it shows while it turns.
    platform::widgets::Image* m_pageImg = nullptr;
    std::string m_whitePageImg;

    void chnageImage();
    void chnageStartPageImage();
    void StartPreviouschangeImage();
    void chnagePreviousPageImage();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;
};
