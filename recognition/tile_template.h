#pragma once

#include "platform/texture.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace Orvo::OpenCV {

// The comparison squares a screen may configure (templateSize and the like), in pixels a side:
// outside this a recognizer would fail (or take gigabytes) when it sizes its matrices.
inline constexpr int kMinTemplateSize = 8;
inline constexpr int kMaxTemplateSize = 1024;

// One recognisable printed tile: the value and text it stands for, the picture printed on it and
// the small comparison matrix made from that picture. Configured with the screen; a recognizer
// builds `mat` when its screen starts and its worker reads (and turns) it while analysing.
// Recognizers report what they see as pointers to the templates of their own list, so a result is
// compared by identity. Not thread-safe: the owning recognizer's hand-off decides who touches it.
class Template {
  public:
    Template() = default;
    Template(int value, std::string description);

    // The shared result for "the play area is not in view": value -1, description
    // "Error: View not clear!", no picture, no matrix. Made on first use and kept for the whole
    // run; consumers recognise it by its address.
    static const Template& ViewNotClearTemplate();

    // Builds `mat` from `texture`: an empty description first becomes the decimal text of
    // `value`; then the picture is converted to `matType` (row 0 at the top, R-G-B order for
    // 3 channels) and resized to templateSize x templateSize with area interpolation (the aspect
    // ratio is not kept). Replaces any earlier matrix. Without a picture, or with a bad type or
    // size, `mat` is left empty and one line is logged; the template then matches nothing.
    void Initialize(int matType, int templateSize);
    // Releases `mat`.
    void Dispose();

    int value = 0;
    std::string description;
    std::shared_ptr<platform::Texture> texture;
    cv::Mat mat;
};

// Builds one templateSize x templateSize comparison matrix of `matType` from a picture (shared by
// Template and SheetTemplate). Returns an empty matrix, after one log line, when it cannot.
cv::Mat MakeTemplateMatrix(const platform::Texture* picture, int matType, int templateSize);

}  // namespace Orvo::OpenCV
