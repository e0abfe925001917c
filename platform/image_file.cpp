#include "platform/image_file.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace platform {

bool DecodedImageToRgba(const cv::Mat& decoded, cv::Mat& rgba) {
    if (decoded.empty())
        return false;
    cv::Mat eight = decoded;
    if (decoded.depth() != CV_8U)
        decoded.convertTo(eight, CV_8U, decoded.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
    switch (eight.channels()) {
        case 1:
            cv::cvtColor(eight, rgba, cv::COLOR_GRAY2RGBA);
            return true;
        case 3:
            cv::cvtColor(eight, rgba, cv::COLOR_BGR2RGBA);
            return true;
        case 4:
            cv::cvtColor(eight, rgba, cv::COLOR_BGRA2RGBA);
            return true;
        default:
            return false;
    }
}

StatusOr<cv::Mat> ReadRgbaImage(const std::filesystem::path& file) {
    cv::Mat decoded;
    try {
        decoded = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& error) {
        return Status::Error("cannot read image '" + file.string() + "': " + error.what());
    }
    if (decoded.empty())
        return Status::Error("cannot read image '" + file.string() + "'");
    cv::Mat rgba;
    if (!DecodedImageToRgba(decoded, rgba)) {
        return Status::Error("image '" + file.string() + "' has " + std::to_string(decoded.channels()) +
                             " channels; expected 1, 3 or 4");
    }
    return rgba;
}

}  // namespace platform
