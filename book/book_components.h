#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo::OpenCV {

// Registers the book recognizers (the page and tile recognizer and the recognition test screen's
// recognizer) and the book activity screen's components with their configured fields and bindable operations.
// RegisterRecognitionComponents must have run first: it registers the RecognizerBaseClass entry that these
// inherit.
void RegisterBookComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo::OpenCV
