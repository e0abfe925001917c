#pragma once

// Whether the recognizers' hand-written copies of OpenCV 4.6.0 functions are used. The build sets
// TILEBOOK_OPENCV_COPIES to 1 only against that very version (cmake/TilebookOpenCvCopies.cmake):
// the copies follow its code step by step, and with another version each copy gives way to the
// library call it stands for, so that the results are always the library's.
#ifndef TILEBOOK_OPENCV_COPIES
#define TILEBOOK_OPENCV_COPIES 0
#endif

namespace Orvo::OpenCV {

inline constexpr bool kOpenCvCopies = TILEBOOK_OPENCV_COPIES != 0;

// What a test of a copy's sameness with the library says when it skips on another version.
inline constexpr const char* kOpenCvCopiesSkipped =
    "built against an OpenCV other than 4.6.0: the library call is used instead of the copy";

}  // namespace Orvo::OpenCV
