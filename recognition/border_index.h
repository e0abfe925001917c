#pragma once

#include <opencv2/core.hpp>

namespace Orvo::OpenCV {

// The index that OpenCV's default border (BORDER_REFLECT_101: …, 2, 1 | 0, 1, 2 … n-1 | n-2, …)
// reads for `index` in a row or column of `count` pixels, worked out inline for indices less than
// count past either end. Rows or columns of fewer than three pixels, where the mirror may fold
// more than once, take OpenCV's own rule.
inline int ReflectIndex(int index, int count) {
    if (count < 3)
        return cv::borderInterpolate(index, count, cv::BORDER_REFLECT_101);
    if (index < 0)
        return -index;
    if (index >= count)
        return 2 * count - 2 - index;
    return index;
}

}  // namespace Orvo::OpenCV
