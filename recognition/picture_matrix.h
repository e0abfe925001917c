#pragma once

#include "platform/status.h"
#include "platform/texture.h"

#include <opencv2/core.hpp>

#include <filesystem>
#include <memory>

namespace Orvo::OpenCV {

// Conversions between pictures (platform::Texture, RGBA, row 0 at the top) and OpenCV matrices.
// Matrices follow the camera's layout: row 0 is the top of the picture and 3-channel matrices hold
// R, G, B (alpha dropped). Pure functions; any thread may call them on pictures it owns.

// Fills `out` with `picture` as a matrix of `matType`: CV_8UC4 (R, G, B, A), CV_8UC3 (R, G, B) or
// CV_8UC1 (grey). With `flipRows` the bottom row of the picture becomes row 0. Returns false and
// leaves `out` empty for an unsupported type.
bool PictureToMat(const platform::Texture& picture, cv::Mat& out, int matType, bool flipRows = false);

// Copies an 8-bit matrix (grey, R-G-B or R-G-B-A) into `picture`, which must have the matrix's size;
// alpha becomes 255 where the matrix has none. Returns false, changing nothing, on a size or type
// mismatch.
bool MatToPicture(const cv::Mat& matrix, platform::Texture& picture, bool flipRows = false);

// A new picture of the matrix's size holding it; null for an empty or unsupported matrix.
std::shared_ptr<platform::Texture> MakePicture(const cv::Mat& matrix);

// Reads an image file (PNG, JPEG, ...) into a new picture. Fails with a message naming the file.
platform::StatusOr<std::shared_ptr<platform::Texture>> LoadPicture(const std::filesystem::path& file);

}  // namespace Orvo::OpenCV
