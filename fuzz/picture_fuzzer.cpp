// The one picture reader on any bytes: it must refuse or decode, never crash, and what it gives is
// 8-bit RGBA within the size limit.
#include "fuzz/support/fuzz_support.h"
#include "platform/image_file.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tilebook::fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<uchar> bytes(data, data + size);
    const auto picture = platform::DecodeRgbaImage(bytes, "fuzz input");
    if (!picture.ok())
        return 0;
    const cv::Mat& rgba = picture.value();
    if (rgba.type() != CV_8UC4 || rgba.empty() || rgba.cols > platform::kMaxPictureSide ||
        rgba.rows > platform::kMaxPictureSide) {
        std::abort();
    }
    return 0;
}
