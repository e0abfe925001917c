#pragma once

namespace platform {
class ComponentRegistry;
}

namespace Orvo::OpenCV {

// Registers the shape, tile, button and done-button recognizers and the capture controller with
// their configured fields and bindable operations. Register RecognizerBaseClass's own entry first
// when scenes name the base type.
void RegisterRecognizerComponents(platform::ComponentRegistry& registry);

}  // namespace Orvo::OpenCV
