#pragma once

namespace tools {

// The camera that the printed sizes are made for: a tablet on its stand, 35 to 45 cm above the
// board, 640 × 480 frames, 60° horizontal field of view. The recognizers' area fractions and the
// round button's size are derived from it, so a change here moves them together.
struct CameraModel {
    static constexpr double kNearestMillimetres = 350;
    static constexpr double kFarthestMillimetres = 450;
    static constexpr int kFrameWidth = 640;
    static constexpr int kFrameHeight = 480;
    static constexpr double kHorizontalFieldOfViewDegrees = 60;

    // Millimetres of board per frame pixel at `distance` millimetres.
    static double MillimetresPerPixel(double distance);
    // Fraction of the frame's area that a square of `side` millimetres covers at `distance`.
    static double AreaFraction(double side, double distance);
};

}  // namespace tools
