#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo::OpenCV {

// Registers the shape, tile, button and done-button recognizers and the capture controller with
// their configured fields and bindable operations. Each recognizer inherits the RecognizerBaseClass
// entry that RegisterRecognitionComponents registers; call that first (a registry without it gets
// the entry from the first recognizer registered here).
void RegisterRecognizerComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo::OpenCV
