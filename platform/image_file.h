#pragma once

#include "platform/status.h"

#include <opencv2/core.hpp>

#include <filesystem>

namespace platform {

// Turns an image as OpenCV's decoders give it (grey, BGR or BGRA; 8 or 16 bits per channel) into
// 8-bit RGBA with row 0 at the top. 16-bit values are scaled by 1/257, so 65535 stays white.
// Returns false for an empty matrix or another channel count.
bool DecodedImageToRgba(const cv::Mat& decoded, cv::Mat& rgba);

// Reads a picture or frame file (PNG, JPEG, BMP, ...) as 8-bit RGBA. The error names the file.
StatusOr<cv::Mat> ReadRgbaImage(const std::filesystem::path& file);

}  // namespace platform
