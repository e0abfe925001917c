#pragma once

#include "platform/component.h"

namespace platform {
class ComponentRegistry;
class Object;
namespace widgets {
class TextEntry;
}
}  // namespace platform

namespace Orvo {

// The sign-up screen: a grown-up types a name, an e-mail address and a phone number. The next
// button shows only while the name is not empty and the address and number are valid (checked
// every frame); pressing it stores the three texts as typed ("Name", "Email", "PhoneNumber") and
// opens the device-adjustment screen. The address and the number are personal details: they are
// never written to the log. The back key leads to the classic menu. Main thread only.
class SignUpScreen : public platform::Component {
  public:
    // Configured: the three entry fields and the next button's object.
    platform::widgets::TextEntry* nameField = nullptr;
    platform::widgets::TextEntry* emailField = nullptr;
    platform::widgets::TextEntry* phoneField = nullptr;
    platform::Object* nextButton = nullptr;

    // True when the texts typed now may be stored.
    bool DetailsAreValid() const;
    // Stores the three texts and opens "DeviceAdjustmentLandscape"; does nothing while the next
    // button is hidden (the details are not complete), so half-typed details are never stored. A
    // store that cannot be written is logged (by key only) and the screen stays.
    void OnClickNext();

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void OnFrame() override;

  private:
    void ShowNextButton();
};

}  // namespace Orvo
