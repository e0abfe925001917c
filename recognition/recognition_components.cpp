/*
 * Registers the camera components first and then the recognizer base type, both in the registry
 * the caller passes in.
 */
#include "recognition/recognition_components.h"

#include "platform/camera/camera_frame_helper.h"
#include "recognition/recognizer_base_class.h"

namespace Orvo::OpenCV {

void RegisterRecognitionComponents(platform::ComponentRegistry& registry) {
    platform::RegisterCameraComponents(registry);
    RecognizerBaseClass::RegisterBaseType(registry);
}

}  // namespace Orvo::OpenCV
