/*
 * Works in two passes, because the offset is known only once every pixel has been looked at. The
 * first pass gathers the dark pixels with their positions and colours and sums their coordinates;
 * the second writes them, shifted, into a new transparent picture of the same size. The source's
 * pixels are only read.
 */
#include "book/extract_from_image.h"

#include "platform/registry.h"
#include "platform/texture.h"
#include "platform/widgets/raw_image.h"

namespace Vantor {

void ExtractFromImage::ExtractWhite(const std::shared_ptr<platform::Texture>& source) {
    if (!source)
        return;
    sourceImage = source;
    const cv::Mat& pixels = source->Pixels();
    const int width = source->Width();
    const int height = source->Height();
    targetImage = std::make_shared<platform::Texture>(width, height);
    cv::Mat& target = targetImage->Pixels();
    target.setTo(cv::Scalar(0, 0, 0, 0));

    struct Dark {
        int x, y;
        cv::Vec4b colour;
    };
    std::vector<Dark> collected;
    // 64-bit sums, since coordinates add up fast: a fully dark 4000 x 3000 picture gives a sumX of
    // about 24 billion.
    long long sumX = 0, sumY = 0;
    // A threshold of 0.25 gives a limit of 0.75: grey 180 (mean 0.71) is collected, grey 200
    // (0.78) is not. At 0 even white passes.
    const float limit = 1.0f - threshold;
    for (int y = 0; y < height; ++y) {
        const auto* row = pixels.ptr<cv::Vec4b>(y);
        for (int x = 0; x < width; ++x) {
            const cv::Vec4b& p = row[x];
            const float mean = (p[0] / 255.0f + p[1] / 255.0f + p[2] / 255.0f) / 3.0f;
            if (mean <= limit) {
                collected.push_back({x, y, p});
                sumX += x;
                sumY += y;
            }
        }
    }
    const int count = static_cast<int>(collected.size());
    // Without dark pixels the division is skipped; the offsets then go unused, as the loop below
    // has nothing to move.
    const int centroidX = count > 0 ? static_cast<int>(sumX / count) : 0;
    const int centroidY = count > 0 ? static_cast<int>(sumY / count) : 0;
    // For a width of 100 and a centroid at x = 30, each pixel moves 20 to the right.
    const int offsetX = width / 2 - centroidX;
    const int offsetY = height / 2 - centroidY;
    for (const Dark& dark : collected) {
        const int x = dark.x + offsetX;
        const int y = dark.y + offsetY;
        // Pixels moved past the picture's edge are dropped.
        if (x < 0 || y < 0 || x >= width || y >= height)
            continue;
        target.at<cv::Vec4b>(y, x) = dark.colour;
    }
    targetImage->MarkUpdated();
    if (targetView)
        targetView->SetTexture(targetImage);
}

void ExtractFromImage::Register(platform::ComponentRegistry& registry) {
    registry.Register<ExtractFromImage>("ExtractFromImage")
        .Field("threshold", &ExtractFromImage::threshold)
        .Field("targetView", &ExtractFromImage::targetView);
}

}  // namespace Vantor
