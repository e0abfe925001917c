#pragma once

#include "platform/status.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The largest picture side read, in pixels, and the largest picture file: a small file can claim
// a huge picture (a PNG of 8000 x 8000 at 16 bits would take 1.2 GB to decode).
inline constexpr int kMaxPictureSide = 4096;
inline constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;

// Turns an image as OpenCV's decoders give it (grey, BGR or BGRA; 8 or 16 bits per channel) into
// 8-bit RGBA with row 0 at the top. 16-bit values are scaled by 1/257, so 65535 stays white.
// Returns false for an empty matrix, another channel count or another depth.
bool DecodedImageToRgba(const cv::Mat& decoded, cv::Mat& rgba);

// The one picture reader: decodes a PNG, JPEG or BMP file's bytes as 8-bit RGBA. The format is
// told by the leading bytes and only these three are decoded; a picture whose header says it is
// larger than kMaxPictureSide on a side is refused before it is decoded. The error names `name`.
StatusOr<cv::Mat> DecodeRgbaImage(const std::vector<uchar>& bytes, const std::string& name);

// Reads a picture or frame file with DecodeRgbaImage. The error names the file.
StatusOr<cv::Mat> ReadRgbaImage(const std::filesystem::path& file);

}  // namespace platform
