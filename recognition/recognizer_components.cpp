/*
 * Gathers the Register calls of five component classes behind one function, so that a caller can
 * fill a registry through a header that pulls in neither the recognizer headers nor OpenCV.
 */
#include "recognition/recognizer_components.h"

#include "recognition/button_recogniser.h"
#include "recognition/captured_image_controller.h"
#include "recognition/done_button_recogniser.h"
#include "recognition/shape_recognizer.h"
#include "recognition/template_recognizer.h"

namespace Orvo::OpenCV {

void RegisterRecognizerComponents(platform::ComponentRegistry& registry) {
    ShapeRecognizer::Register(registry);
    TemplateRecognizer::Register(registry);
    CapturedImageController::Register(registry);
    ButtonRecogniser::Register(registry);
    DoneButtonRecogniser::Register(registry);
}

}  // namespace Orvo::OpenCV
