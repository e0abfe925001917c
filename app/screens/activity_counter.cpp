/*
 * Shows a rising number, one value a frame, from a routine that ends by setting an animator
 * trigger. The routine never touches the splash: CallNextScreen is a separate registered operation
 * that has to be called from outside. OnCreate looks up the animator ahead of the count because
 * the trigger is the only thing that follows it.
 */
#include "app/screens/activity_counter.h"

#include "app/screens/splash_screen.h"
#include "platform/animation/animator.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/widgets/text.h"

#include <spdlog/spdlog.h>

#include <string>

void ActivityCounter::OnCreate() {
    if (!animator)
        animator = object().GetComponent<platform::animation::Animator>();
}

void ActivityCounter::StartTimer() {
    // Two counts at once would both write the digits and each set the trigger, so the old routine
    // is stopped first.
    if (m_counter)
        StopRoutine(m_counter);
    m_counter = StartRoutine(StartCounter());
}

platform::Routine ActivityCounter::StartCounter() {
    co_await platform::EndOfFrame();
    // The step divides the end exactly (150 × 8 = 1200), so 1200 itself is shown and gets its own
    // wait before the trigger.
    for (int n = 0; n <= kLast; n += kStep) {
        Show(n);
        // Far below one frame, so each value stays for exactly one frame.
        co_await platform::Seconds(0.0000001f);
    }
    if (animator) {
        animator->SetTrigger("LoadTheme");
    } else {
        spdlog::warn("Splash counter '{}' has no animator: nothing follows the count", object().Path());
    }
}

void ActivityCounter::Show(int value) {
    m_shown = value;
    platform::widgets::Text* digits[] = {count1, count2, count3, count4};
    int rest = value;
    // 1048 gives the texts 8, 4, 0 and 1; 8 gives 8, 0, 0 and 0. A missing text still uses up its
    // digit.
    for (platform::widgets::Text* digit : digits) {
        if (digit)
            digit->SetText(std::to_string(rest % 10));
        rest /= 10;
    }
}

void ActivityCounter::CallNextScreen() {
    if (!m_splash) {
        spdlog::error("Splash counter '{}' has no splash screen to hand over to", object().Path());
        return;
    }
    m_splash->StartFade();
}

void ActivityCounter::Register(platform::ComponentRegistry& registry) {
    registry.Register<ActivityCounter>("ActivityCounter")
        .Field("count1", &ActivityCounter::count1)
        .Field("count2", &ActivityCounter::count2)
        .Field("count3", &ActivityCounter::count3)
        .Field("count4", &ActivityCounter::count4)
        .Field("animator", &ActivityCounter::animator)
        .Field("m_splash", &ActivityCounter::m_splash)
        .Operation("StartTimer", &ActivityCounter::StartTimer)
        .Operation("CallNextScreen", &ActivityCounter::CallNextScreen);
}
