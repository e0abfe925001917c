#pragma once

#include "platform/component.h"
#include "recognition/template_recognizer.h"

#include <string>

namespace platform {
class ComponentRegistry;
namespace widgets {
class Text;
}
}  // namespace platform

namespace tilebook {

// A line of text that says what the tile recognizer sees, for a child: "I see 3 and 5",
// "I see 1, 4 and 7", "Place a Tile" when no tile is found. Bound to the recognizer's onRecognise
// (ShowTiles). A list must arrive in `steadyFrames` analysed frames in a row before the line
// changes, so that one unclear frame does not make it flicker. Main thread only.
class TileReadout : public platform::Component {
  public:
    // Configured: the text widget to write; the Text on this object when left empty.
    platform::widgets::Text* text = nullptr;
    std::string emptyText = "Place a Tile";
    // Shown when the play board is not in view.
    std::string noBoardText = "Show me the board";
    std::string seeText = "I see";
    std::string andText = "and";
    int steadyFrames = 2;

    // One analysed frame's tiles, from left to right.
    void ShowTiles(const Orvo::OpenCV::TemplateList& tiles);
    // The line shown now.
    const std::string& Shown() const { return m_shown; }

    // The line for one list of tiles: each tile's description in order, the last two joined by
    // `andText` and the others by commas.
    std::string Describe(const Orvo::OpenCV::TemplateList& tiles) const;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;

  private:
    void Show(const std::string& line);

    std::string m_shown;
    std::string m_pending;
    int m_pendingFrames = 0;
};

}  // namespace tilebook
