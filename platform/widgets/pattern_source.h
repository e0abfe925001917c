#pragma once

#include "platform/component.h"

#include <opencv2/core/mat.hpp>

namespace platform::widgets {

// Fills the RawImage on its object with a moving pattern of soft colour bands and dots every
// frame, through a matrix of `width` × `height` — a stand-in for a camera preview in galleries and
// display checks. Main thread only.
class PatternSource : public Component {
  public:
    int width = 320;
    int height = 240;

  protected:
    void OnFrame() override;

  private:
    cv::Mat m_frame;
};

}  // namespace platform::widgets
