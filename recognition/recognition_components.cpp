#include "recognition/recognition_components.h"

#include "platform/camera/camera_frame_helper.h"

namespace Orvo::OpenCV {

void RegisterRecognitionComponents(platform::ComponentRegistry& registry) {
    platform::RegisterCameraComponents(registry);
}

}  // namespace Orvo::OpenCV
