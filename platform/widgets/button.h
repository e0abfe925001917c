#pragma once

#include "platform/event.h"
#include "platform/widgets/pointer_target.h"

namespace platform::widgets {

// A pressable widget: a press released over it raises `onClick` (when interactable). While it is
// held it shows its pressed look: it shrinks to `pressedScale` and tints the Image on its object
// with `pressedColor`. Main thread only.
class Button : public PointerTarget {
  public:
    Event<> onClick;
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color pressedColor{0.8f, 0.8f, 0.8f, 1.0f};
    Color disabledColor{0.75f, 0.75f, 0.75f, 0.6f};
    float pressedScale = 0.94f;

    // Raises onClick as a release over the button would (ignored when not interactable).
    void Click();
    // The tint the renderer multiplies into the Image of this object.
    Color CurrentTint() const;
    // The extra scale of the pressed look (1 when released).
    float CurrentScale() const { return IsPressed() && interactable ? pressedScale : 1.0f; }

    void PointerUp(Vec2 position, const Rect& rect, bool inside) override;
    int ClickCount() const { return m_clicks; }

  private:
    int m_clicks = 0;
};

}  // namespace platform::widgets
