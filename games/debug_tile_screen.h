#pragma once

#include "platform/component.h"
#include "recognition/template_recognizer.h"

#include <deque>
#include <map>
#include <string>

namespace platform {
class ComponentRegistry;
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {

// The readout of the debug tile screens, for a grown-up checking a set-up: whether the board is
// in view, and each tile found (left to right) with its value, its description and how steady it
// is (the share of the last `historyFrames` analysed frames in which it was found). The preview
// beside it shows the recognizer's overlays (found squares, their values). Bound to the tile
// recognizer's result. Main thread only.
class DebugTileScreen : public platform::Component {
  public:
    // Configured.
    platform::widgets::Text* title = nullptr;
    platform::widgets::Text* boardText = nullptr;
    platform::widgets::Text* tilesText = nullptr;
    // The tile set the screen's recognizer is configured with (the content build sets it).
    std::string tileSet;
    int historyFrames = 30;

    void OnRecogniseData(const Orvo::OpenCV::TemplateList& templates);

    // Frames analysed, and those with the board found, since the screen started.
    int FramesAnalysed() const { return m_frames; }
    int FramesWithBoard() const { return m_framesWithBoard; }
    // The share of the recent frames in which a tile of `value` was found, 0..1.
    float Steadiness(int value) const;
    // The tiles line shown now.
    std::string TilesLine() const;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;

  private:
    std::deque<std::map<int, int>> m_history;
    Orvo::OpenCV::TemplateList m_last;
    bool m_boardFound = false;
    int m_frames = 0;
    int m_framesWithBoard = 0;
};

}  // namespace Orvo
