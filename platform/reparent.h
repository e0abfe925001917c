#pragma once

#include "platform/status.h"
#include "platform/widgets/layout.h"

namespace platform {

class Object;

// Moves `object` to be the last child of `parent` and changes its local transform (position, the
// rotation and the x and y scale) so that it stays where it was on the screen; its layout rectangle
// and the z values stay as they are. `window` is the window rectangle that placements are
// computed in; it matters only when the old and the new parent do not share an ancestor with a
// Canvas (under one Canvas every window gives the same result). A shear that the transform cannot
// express (a rotated child of an unevenly scaled parent) is dropped. Fails, changing nothing, when
// `object` has no parent or `parent` is the object itself or lies below it. Main thread only.
[[nodiscard]] Status SetParentKeepingWorld(Object& object, Object& parent,
                                           const widgets::Rect& window = {0.0f, 0.0f, 1920.0f, 1080.0f});

}  // namespace platform
