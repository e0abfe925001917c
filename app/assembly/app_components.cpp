#include "app/assembly/app_components.h"

#include "app/game_state_manager.h"
#include "app/screens/classic_menu_components.h"
#include "app/screens/portrait_menu_components.h"
#include "app/screens/screen_components.h"
#include "app/service_components.h"
#include "app/transition_components.h"
#include "arithmetic/arithmetic_components.h"
#include "book/book_components.h"
#include "book/capture_components.h"
#include "games/number_game_components.h"
#include "games/word_game_components.h"
#include "platform/widgets/widget_components.h"
#include "recognition/recognition_components.h"
#include "recognition/recognizer_components.h"
#include "sim/virtual_table_pointer.h"
#include "wordkit/wordkit_components.h"

namespace tilebook {

void RegisterAppComponents(platform::ComponentRegistry& registry) {
    Orvo::GameStateManager::Register(registry);
    RegisterServiceComponents(registry);
    platform::RegisterWidgetComponents(registry);
    RegisterTransitionComponents(registry);
    // The camera source and the abstract RecognizerBaseClass entry first: every recognizer
    // registered below inherits the base's fields and operations, and inheriting a base that is
    // not registered yet stops the program.
    Orvo::OpenCV::RegisterRecognitionComponents(registry);
    Orvo::OpenCV::RegisterRecognizerComponents(registry);
    Orvo::OpenCV::RegisterBookComponents(registry);
    Vantor::RegisterCaptureComponents(registry);
    RegisterScreenComponents(registry);
    RegisterClassicMenuComponents(registry);
    RegisterPortraitMenuComponents(registry);
    Orvo::RegisterNumberGameComponents(registry);
    Vantor::RegisterArithmeticComponents(registry);
    Orvo::RegisterWordGameComponents(registry);
    Vantor::CodeLibrary::RegisterWordKitComponents(registry);
    // The virtual table stands in for the camera when there is none; its pointer lets the mouse
    // move the pieces that the table view shows.
    sim::RegisterVirtualTableComponents(registry);
}

}  // namespace tilebook
