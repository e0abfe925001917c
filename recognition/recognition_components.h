#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo::OpenCV {

// Registers the recognition framework's own components: the camera frame source that every
// recognizer reads (CameraFrameHelper). The recognizers register themselves (their registration
// adds the base's fields and operations through RecognizerBaseClass::RegisterBase).
void RegisterRecognitionComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo::OpenCV
