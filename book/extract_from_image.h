#pragma once

#include "platform/component.h"

#include <memory>

namespace platform {
class ComponentRegistry;
class RawImage;
class Texture;
}  // namespace platform

namespace Vantor {

// Recentres the dark pixels of a picture: every pixel whose mean of red, green and blue (0-1) is at
// most 1 - threshold is moved by the offset that brings their centroid to the picture's centre; all
// other pixels become transparent. Main thread only.
class ExtractFromImage : public platform::Component {
  public:
    std::shared_ptr<platform::Texture> sourceImage;
    float threshold = 0.0f;
    std::shared_ptr<platform::Texture> targetImage;
    platform::RawImage* targetView = nullptr;

    // Builds targetImage from `source` and shows it in targetView. A null picture is ignored.
    void ExtractWhite(const std::shared_ptr<platform::Texture>& source);

    static void Register(platform::ComponentRegistry& registry);
};

}  // namespace Vantor
