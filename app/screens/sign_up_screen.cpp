/*
 * Shows the next button only while the name, email and phone texts pass their checks, then stores
 * them and moves on to device adjustment. DetailsAreValid is the single test behind both the
 * button's visibility, refreshed at the start and in each frame without a back press, and the
 * press itself. A press checks, stores and then navigates, and a missing store or failed write
 * stops it before the screen changes.
 */
#include "app/screens/sign_up_screen.h"

#include "app/contact_utilities.h"
#include "app/game_state_manager.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/text_entry.h"

#include <spdlog/spdlog.h>

namespace Orvo {

// A field that is not configured counts as invalid, so the button stays hidden on an incomplete
// screen.
bool SignUpScreen::DetailsAreValid() const {
    if (!nameField || !emailField || !phoneField)
        return false;
    return !nameField->text.empty() && Vantor::Utilities::IsEmailValid(emailField->text) &&
           Vantor::Utilities::IsPhoneNumberValid(phoneField->text);
}

void SignUpScreen::OnStart() {
    if (!nameField || !emailField || !phoneField || !nextButton)
        spdlog::error("{}: the sign-up screen needs its three fields and its next button", object().Path());
    ShowNextButton();
}

void SignUpScreen::OnFrame() {
    if (runtime().input().BackPressed()) {
        if (GameStateManager* gameState = GameStateManager::GetInstance())
            gameState->GotoMainMenu();
        return;
    }
    ShowNextButton();
}

void SignUpScreen::ShowNextButton() {
    if (nextButton)
        nextButton->SetActive(DetailsAreValid());
}

void SignUpScreen::OnClickNext() {
    // The button may have been pressed in the frame in which a field changed: judge the texts as
    // they are now, not as they were when the button was last shown.
    if (!nextButton || !nextButton->IsActiveInHierarchy() || !DetailsAreValid())
        return;
    platform::PreferenceStore* store = runtime().preferences();
    if (!store) {
        spdlog::error("Sign-up details not stored: no preference store is open");
        return;
    }
    const std::pair<const char*, const std::string*> details[] = {
        {"Name", &nameField->text}, {"Email", &emailField->text}, {"PhoneNumber", &phoneField->text}};
    // Written one by one in this order: if Email fails, Name has already been set and PhoneNumber
    // is not tried. The screen stays open, so a new press writes all three again.
    for (const auto& [key, text] : details) {
        if (platform::Status stored = store->SetString(key, *text); !stored.ok()) {
            // The message of a failed write names the store's trouble, never the value.
            spdlog::error("Sign-up detail \"{}\" not stored: {}", key, stored.message());
            return;
        }
    }
    // Reached only after all three writes succeeded; without a game state the details stay stored
    // and this screen remains.
    if (GameStateManager* gameState = GameStateManager::GetInstance()) {
        gameState->GoToDeviceAdjustmentScreen();
    } else {
        spdlog::error("{}: no game state on this screen to open the device adjustment", object().Path());
    }
}

void SignUpScreen::Register(platform::ComponentRegistry& registry) {
    registry.Register<SignUpScreen>("SignUpScreen")
        .Field("nameField", &SignUpScreen::nameField)
        .Field("emailField", &SignUpScreen::emailField)
        .Field("phoneField", &SignUpScreen::phoneField)
        .Field("nextButton", &SignUpScreen::nextButton)
        .Operation("OnClickNext", &SignUpScreen::OnClickNext);
}

}  // namespace Orvo
