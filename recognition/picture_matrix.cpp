/*
 * Converts between RGBA pictures and OpenCV matrices in both directions. MatToPicture and
 * MakePicture first bring a matrix to four channels through ToRgba, then hand it to the picture's
 * CopyFrom; LoadPicture does the same with the pixels read from a file.
 */
#include "recognition/picture_matrix.h"

#include "platform/image_file.h"

#include <opencv2/imgproc.hpp>

namespace Orvo::OpenCV {

bool PictureToMat(const platform::Texture& picture, cv::Mat& out, int matType, bool flipRows) {
    const cv::Mat& rgba = picture.Pixels();
    cv::Mat converted;
    switch (matType) {
        case CV_8UC4:
            // The clone gives `converted` its own pixels; a plain assignment would share them, and
            // the flip below would turn the picture itself upside down.
            converted = rgba.clone();
            break;
        case CV_8UC3:
            cv::cvtColor(rgba, converted, cv::COLOR_RGBA2RGB);
            break;
        case CV_8UC1:
            cv::cvtColor(rgba, converted, cv::COLOR_RGBA2GRAY);
            break;
        default:
            out.release();
            return false;
    }
    if (flipRows)
        cv::flip(converted, converted, 0);
    out = converted;
    return true;
}

namespace {

bool ToRgba(const cv::Mat& matrix, cv::Mat& rgba) {
    if (matrix.empty() || matrix.depth() != CV_8U)
        return false;
    switch (matrix.channels()) {
        case 1:
            cv::cvtColor(matrix, rgba, cv::COLOR_GRAY2RGBA);
            return true;
        case 3:
            cv::cvtColor(matrix, rgba, cv::COLOR_RGB2RGBA);
            return true;
        case 4:
            // Shares the matrix's pixels instead of copying them, so `rgba` must be treated as
            // read-only here.
            rgba = matrix;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool MatToPicture(const cv::Mat& matrix, platform::Texture& picture, bool flipRows) {
    // Checked before any conversion, so a refused matrix leaves the picture as it was.
    if (matrix.cols != picture.Width() || matrix.rows != picture.Height())
        return false;
    cv::Mat rgba;
    if (!ToRgba(matrix, rgba))
        return false;
    picture.CopyFrom(rgba, flipRows);
    return true;
}

std::shared_ptr<platform::Texture> MakePicture(const cv::Mat& matrix) {
    cv::Mat rgba;
    if (!ToRgba(matrix, rgba))
        return nullptr;
    auto picture = std::make_shared<platform::Texture>(rgba.cols, rgba.rows);
    picture->CopyFrom(rgba);
    return picture;
}

platform::StatusOr<std::shared_ptr<platform::Texture>> LoadPicture(const std::filesystem::path& file) {
    auto rgba = platform::ReadRgbaImage(file);
    // A failed read passes its status on before any picture is made.
    if (!rgba.ok())
        return rgba.status();
    auto picture = std::make_shared<platform::Texture>(rgba.value().cols, rgba.value().rows);
    picture->CopyFrom(rgba.value());
    return picture;
}

}  // namespace Orvo::OpenCV
