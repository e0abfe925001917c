#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo::OpenCV {

// Registers the recognition framework's own components: the camera frame source that every
// recognizer reads (CameraFrameHelper) and the entry of the abstract recognizer base
// (RecognizerBaseClass: its fields and operations, no factory). Call it before the recognizers are
// registered (RegisterRecognizerComponents, RegisterBookComponents): each recognizer inherits the
// base's entry.
void RegisterRecognitionComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo::OpenCV
