/*
 * Relates board millimetres to frame pixels from the horizontal field of view: at 400 mm, 640
 * pixels span about 462 mm, 0.72 mm each.
 */
#include "tools/camera_model.h"

#include <cmath>

namespace tools {

double CameraModel::MillimetresPerPixel(double distance) {
    const double halfAngle = kHorizontalFieldOfViewDegrees / 2 * 3.14159265358979323846 / 180;
    return 2 * distance * std::tan(halfAngle) / kFrameWidth;
}

double CameraModel::AreaFraction(double side, double distance) {
    const double pixels = side / MillimetresPerPixel(distance);
    return pixels * pixels / (kFrameWidth * kFrameHeight);
}

}  // namespace tools
