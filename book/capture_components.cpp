/*
 * Passes the registry to ImageProcessor and ExtractFromImage in turn, so that each class registers
 * itself.
 */
#include "book/capture_components.h"

#include "book/extract_from_image.h"
#include "book/image_processor.h"

namespace Vantor {

void RegisterCaptureComponents(platform::ComponentRegistry& registry) {
    ImageProcessor::Register(registry);
    ExtractFromImage::Register(registry);
}

}  // namespace Vantor
