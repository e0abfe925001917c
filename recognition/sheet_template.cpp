/*
 * Builds and releases the matrices a book page is matched with, one for each entry of its picture
 * list.
 */
#include "recognition/sheet_template.h"

#include "recognition/tile_template.h"

namespace Orvo::OpenCV {

SheetTemplate::SheetTemplate(int /*value*/, const std::string& /*description*/) {}

void SheetTemplate::Initialize(int matType, int templateSize) {
    mat.resize(texture.size());
    for (std::size_t i = 0; i < texture.size(); ++i) {
        // The clone gives the entry pixel memory of its own.
        mat[i] = MakeTemplateMatrix(texture[i].get(), matType, templateSize).clone();
    }
}

void SheetTemplate::Dispose() {
    for (cv::Mat& matrix : mat) matrix.release();
}

}  // namespace Orvo::OpenCV
