#pragma once

#include "platform/component.h"
#include "platform/routine.h"

namespace platform {
class ComponentRegistry;
namespace animation {
class Animator;
}
namespace widgets {
class Text;
}
}  // namespace platform

namespace Orvo {
class SplashScreen;
}

// The splash screen's four-digit counter. StartTimer runs it from 0 to 1200 in steps of 8, one step
// a frame, writing the units, tens, hundreds and thousands digit into `count1` … `count4`; after
// 1200 has been shown it fires the trigger "LoadTheme" on its animator, whose clip then calls
// CallNextScreen, which starts the splash's fade to the menu. The digits stay at 1200.
// Main thread only.
class ActivityCounter : public platform::Component {
  public:
    static constexpr int kLast = 1200;
    static constexpr int kStep = 8;

    // Configured: the digit texts, units first. A missing one is skipped.
    platform::widgets::Text* count1 = nullptr;
    platform::widgets::Text* count2 = nullptr;
    platform::widgets::Text* count3 = nullptr;
    platform::widgets::Text* count4 = nullptr;
    // Configured: the counter's animator; the one on this object when left empty.
    platform::animation::Animator* animator = nullptr;
    // Configured: the splash whose fade CallNextScreen starts.
    Orvo::SplashScreen* m_splash = nullptr;

    // Starts the count from 0; a count already running starts again from 0.
    void StartTimer();
    // Hands over to the splash's fade; logged and ignored without a splash.
    void CallNextScreen();

    // The value shown last; -1 before the first.
    int Shown() const { return m_shown; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnCreate() override;

  private:
    platform::Routine StartCounter();
    void Show(int value);

    platform::RoutineId m_counter;
    int m_shown = -1;
};
