/*
 * Builds the small comparison matrix of a printed tile from its picture. Initialize passes the
 * texture on to MakeTemplateMatrix, which reports failure as an empty matrix rather than an
 * exception of its own.
 */
#include "recognition/tile_template.h"

#include "recognition/picture_matrix.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

namespace Orvo::OpenCV {

Template::Template(int value, std::string description) : value(value), description(std::move(description)) {}

const Template& Template::ViewNotClearTemplate() {
    static const Template viewNotClear(-1, "Error: View not clear!");
    return viewNotClear;
}

cv::Mat MakeTemplateMatrix(const platform::Texture* picture, int matType, int templateSize) {
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) {
        // The book screen empties the answer templates a page does not use: not a fault.
        spdlog::debug("Template has no picture; it will match nothing");
        return cv::Mat();
    }
    if (templateSize <= 0) {
        spdlog::error("Template size {} is not positive; the template will match nothing", templateSize);
        return cv::Mat();
    }
    cv::Mat matrix;
    if (!PictureToMat(*picture, matrix, matType)) {
        spdlog::error("Template matrix type {} is not supported (use CV_8UC1, CV_8UC3 or CV_8UC4)", matType);
        return cv::Mat();
    }
    // Area interpolation averages pixels, so even a pure black-and-white picture can gain grey
    // values along its edges.
    cv::resize(matrix, matrix, cv::Size(templateSize, templateSize), 0, 0, cv::INTER_AREA);
    return matrix;
}

void Template::Initialize(int matType, int templateSize) {
    if (description.empty())
        description = std::to_string(value);
    // The result is stored even when it is empty, so a failed rebuild does not leave the old
    // matrix in use.
    mat = MakeTemplateMatrix(texture.get(), matType, templateSize);
}

// Texture and description stay, so Initialize can build the matrix again.
void Template::Dispose() {
    mat.release();
}

}  // namespace Orvo::OpenCV
