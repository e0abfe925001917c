/*
 * Sets the fill amount, limited to the range 0 to 1.
 */
#include "platform/widgets/image.h"

#include <algorithm>

namespace platform::widgets {

void Image::SetFillAmount(float amount) {
    fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

}  // namespace platform::widgets
