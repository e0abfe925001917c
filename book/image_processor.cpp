/*
 * Takes a captured picture through a chain of steps, each of which can end the run: edge
 * detection, contour search, choice of the board, choice of the page on it, straightening, and
 * cutting out along the mask. The steps hand their results on through members, so their order
 * matters: the page search reads the board and picture area stored just before, and the cropping
 * relies on both contours. The straightened page and the cut-out are both put on screen by the
 * same method, which also starts the animation and opens the panel.
 */
#include "book/image_processor.h"
#include "recognition/contour_helpers.h"

#include "app/sound_manager.h"
#include "platform/animation/animator.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/texture.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/raw_image.h"
#include "recognition/button_recogniser.h"
#include "recognition/picture_matrix.h"
#include "recognition/template_recognizer.h"
#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

namespace Vantor {
namespace {

using Orvo::OpenCV::RectContains;

// Side of the straightened page in pixels. The mask picture is not rescaled, so it must have
// exactly this size.
constexpr int kSquareSize = 256;

}  // namespace

// Runs the cheap tests first, so polygons are built only for contours that could beat the best so
// far. The best area rises only after all tests pass, so a large rejected contour does not hide a
// smaller valid one; of equal areas the first wins.
std::optional<ImageProcessor::ContourData> ImageProcessor::GetBoundingContour(
    const std::vector<ContourData>& contoursData, cv::Point2d centerPointArg, double totalArea) const {
    std::optional<ContourData> best;
    float bestArea = 0.0f;
    std::vector<cv::Point2f> points;
    std::vector<cv::Point2f> approx;
    std::vector<cv::Point> approxInt;
    for (const ContourData& entry : contoursData) {
        if (entry.orientation != -1 || !(entry.area > bestArea))
            continue;
        if (!RectContains(entry.boundingRect, centerPointArg))
            continue;
        points.assign(entry.points.begin(), entry.points.end());
        // The tolerance grows with the outline: a perimeter of 2000 pixels lets the polygon stray
        // 20 pixels from it.
        cv::approxPolyDP(points, approx, 0.01 * cv::arcLength(points, true), true);
        if (approx.size() > 8)
            continue;
        approxInt.resize(approx.size());
        for (std::size_t k = 0; k < approx.size(); ++k)
            approxInt[k] = cv::Point(cvRound(approx[k].x), cvRound(approx[k].y));
        if (!cv::isContourConvex(approxInt))
            continue;
        // The board must cover more than 12 % of the picture (the float 0.12 as the factor).
        if (!(cv::contourArea(approxInt) > totalArea * static_cast<double>(0.12f)))
            continue;
        // Keeps the contour with its full points; the polygon served only for the tests.
        best = entry;
        bestArea = entry.area;
    }
    return best;
}

// Uses the member boundingContour, so the board must have been stored before this call. The
// earlier result is cleared first, so a search without a board or page leaves none behind.
std::optional<ImageProcessor::ContourData> ImageProcessor::GetSecondBoundingContour(
    const std::vector<ContourData>& contoursData, cv::Point2d, double) {
    m_secondcontour.reset();
    if (!boundingContour)
        return std::nullopt;
    const int page =
        Orvo::OpenCV::FindPageContour(contoursData, *boundingContour, currTotalArea, minAreaPerc);
    if (page >= 0)
        m_secondcontour = contoursData[page];
    return m_secondcontour;
}

void ImageProcessor::ProcessImage(std::shared_ptr<platform::Texture> picture) {
    spdlog::info("Process");
    sourceTexture = std::move(picture);
    // Cleared before the checks, so a rejected picture does not leave the contours and corners of
    // the one before.
    boundingContour.reset();
    secondBoundingContour.reset();
    m_pageCorners.clear();
    if (!sourceTexture || sourceTexture->Width() <= 0 || sourceTexture->Height() <= 0) {
        spdlog::error("ImageProcessor: no picture to process");
        return;
    }
    dilateKernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
    currTotalArea = static_cast<double>(sourceTexture->Width() * sourceTexture->Height());
    if (!Orvo::OpenCV::PictureToMat(*sourceTexture, sourceMat, CV_8UC4))
        return;
    // Sized while sourceMat still has four channels; only allocated here, as Crop fills it.
    originalMat.create(sourceMat.size(), sourceMat.type());
    centerPoint = cv::Point2d(sourceTexture->Width() / 2, sourceTexture->Height() / 2);

    // From here sourceMat is overwritten step by step until it holds only edges. The blur damps
    // noise before Canny, which takes gradients above 90 as edges and those between 30 and 90 only
    // where they connect to such an edge. The dilation then closes small gaps, so that an outline
    // can be traced as one contour.
    cv::GaussianBlur(sourceMat, sourceMat, cv::Size(3, 3), 0);
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_RGB2GRAY);
    cv::Canny(sourceMat, sourceMat, 30, 90);
    cv::dilate(sourceMat, sourceMat, dilateKernel);

    std::vector<std::vector<cv::Point>> contours;
    // RETR_LIST returns inner and outer contours without nesting, so board and page have to be
    // told apart by their measurements.
    cv::findContours(sourceMat, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    Orvo::OpenCV::MeasureContours(contours, contourDataList);
    boundingContour = GetBoundingContour(contourDataList, centerPoint, currTotalArea);
    secondBoundingContour = GetSecondBoundingContour(contourDataList, centerPoint, currTotalArea);
    spdlog::info("draw contour");
    if (!secondBoundingContour) {
        spdlog::info("Second contour not found");
        return;
    }
    Crop();
}

// Needs both contours: ProcessImage calls it only with a page found, and a page is never found
// without a board.
void ImageProcessor::Crop() {
    // Reads the colours again, because sourceMat now holds the edge image.
    Orvo::OpenCV::PictureToMat(*sourceTexture, originalMat, CV_8UC4);
    std::vector<cv::Point2f> points(secondBoundingContour->points.begin(),
                                    secondBoundingContour->points.end());
    std::vector<cv::Point2f> approx;
    // Coarser than the board's 1 %, so slightly rounded or bent corners still reduce to four: a
    // perimeter of 1000 allows 30 pixels. Any other corner count ends the run with nothing shown.
    cv::approxPolyDP(points, approx, 0.03 * cv::arcLength(points, true), true);
    if (approx.size() != 4)
        return;
    for (const cv::Point2f& corner : approx) m_pageCorners.emplace_back(cvRound(corner.x), cvRound(corner.y));

    cv::Mat square;
    if (!Orvo::OpenCV::Utilities::PerspectiveToSquareMat(originalMat, square, m_pageCorners, kSquareSize,
                                                         static_cast<float>(boundingContour->orientation))) {
        return;
    }
    // A deep copy, since the brightening below writes into the buffer of square.
    m_square = square.clone();
    CreateTexture(square, rawMask, true);

    // Each channel becomes 1.2 x value + 20, capped at 255: 100 turns into 140, and everything
    // from 196 up into 255. An opaque alpha therefore stays 255.
    square.convertTo(square, -1, 1.2, 20);

    // The mask picture is read bottom row first, matching the cut-out, which is shown that way.
    cv::Mat mask;
    if (!imageMaskTexture || !Orvo::OpenCV::PictureToMat(*imageMaskTexture, mask, CV_8UC1, true) ||
        mask.size() != square.size()) {
        spdlog::error("ImageProcessor: the page's mask picture must be {0} x {0}; no cut-out", kSquareSize);
        m_cutoutMask.release();
        return;
    }
    // Any non-zero mask value becomes 255, so faint grey counts as drawing just as white does.
    cv::threshold(mask, m_cutoutMask, 0, 255, cv::THRESH_BINARY);
    // The straightened page never lines up with the drawn mask to the pixel (the page's outline is
    // found on a dilated edge image); grabCut moves the mask's edge onto the printed outline.
    if (refineWithGrabCut)
        m_cutoutMask = RefineMaskWithGrabCut(square, m_cutoutMask);
    // Starts from zero in all four channels, which leaves alpha 0 wherever the mask copies
    // nothing.
    cv::Mat cutout = cv::Mat::zeros(square.size(), square.type());
    square.copyTo(cutout, m_cutoutMask);
    m_cutout = CreateTexture(cutout, cutoutView, false);
}

// The picture is built and returned even without a view; the view only decides whether it is
// displayed and animated. The panel is opened in either case.
std::shared_ptr<platform::Texture> ImageProcessor::CreateTexture(const cv::Mat& mat, platform::RawImage* view,
                                                                 bool flip) {
    spdlog::info("Set Texture");
    auto picture = std::make_shared<platform::Texture>(mat.cols, mat.rows);
    // The first matrix row is the top of the picture when `flip` is set, the bottom otherwise.
    Orvo::OpenCV::MatToPicture(mat, *picture, !flip);
    picture->MarkUpdated();
    if (view) {
        view->SetTexture(picture);
        view->SetEnabled(true);
        if (auto* animator = view->object().GetComponent<platform::animation::Animator>()) {
            auto* host = runtime().FindComponent<ColouringScreenHost>();
            if (host) {
                const auto& triggers = host->AnimTriggers();
                const int page = host->BookPage();
                // A page without an entry in the trigger list is shown without an animation.
                if (page >= 0 && page < static_cast<int>(triggers.size()))
                    animator->SetTrigger(triggers[page]);
            }
        }
    }
    if (m_imagePanel) {
        // Must be tested before the panel is activated. The straightened page opens the panel, so
        // the cut-out that follows finds it active and does not play the sound again.
        if (!m_imagePanel->IsActiveSelf() && SoundManager::m_instance)
            SoundManager::m_instance->WinSound();
        m_imagePanel->SetActive(true);
    }
    return picture;
}

cv::Mat RefineMaskWithGrabCut(const cv::Mat& picture, const cv::Mat& mask) {
    // The 10-pixel inset on each side needs more than 20 pixels in both directions to leave a
    // rectangle.
    if (picture.empty() || mask.size() != picture.size() || picture.cols <= 20 || picture.rows <= 20)
        return mask;
    cv::Mat colour;
    if (picture.channels() == 4) {
        // grabCut accepts only 8-bit pictures with three channels, so alpha is dropped.
        cv::cvtColor(picture, colour, cv::COLOR_RGBA2RGB);
    } else {
        colour = picture;
    }
    // Only the edge may move: well inside the drawn outline stays the drawing (also where the child
    // left it white), well outside stays the page; a band of kBand pixels either side of the
    // outline is left to grabCut, starting from the drawn mask.
    constexpr int kBand = 6;
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * kBand + 1, 2 * kBand + 1));
    cv::Mat inside, reach;
    cv::erode(mask, inside, kernel);
    cv::dilate(mask, reach, kernel);
    // Each line overwrites part of the one before, so the order runs from the widest area to the
    // narrowest. For a mask starting at x = 100, pixels below 94 are fixed background, 94 to 99
    // probable background, 100 to 105 probable foreground, and 106 onwards fixed foreground.
    cv::Mat labels(mask.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
    labels.setTo(cv::GC_PR_BGD, reach);
    labels.setTo(cv::GC_PR_FGD, mask);
    labels.setTo(cv::GC_FGD, inside);
    cv::Mat background, foreground;
    try {
        // In this mode the start comes from labels, not from the rectangle. The two empty matrices
        // receive the colour models, and labels is updated in place.
        cv::grabCut(colour, labels, cv::Rect(10, 10, picture.cols - 20, picture.rows - 20), background,
                    foreground, 2, cv::GC_INIT_WITH_MASK);
    } catch (const cv::Exception& error) {
        spdlog::error("ImageProcessor: grabCut failed: {}", error.what());
        // The mask itself was never written to, so the caller can go on with the drawn outline.
        return mask;
    }
    // Comparing matrices yields 0 or 255 per pixel, so the result has the same form as the mask
    // passed in.
    cv::Mat refined = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
    return refined;
}

void ImageProcessor::Register(platform::ComponentRegistry& registry) {
    registry.Register<ImageProcessor>("ImageProcessor")
        .CustomField("imageMaskTexture",
                     [](ImageProcessor& processor, const nlohmann::json& value, platform::LoadContext& ctx) {
                         // An explicit null removes the mask; a page processed after that gets no
                         // cut-out until one is set.
                         if (value.is_null()) {
                             processor.imageMaskTexture.reset();
                             return true;
                         }
                         if (!value.is_string())
                             return ctx.Fail("imageMaskTexture: expected a picture path");
                         const auto file = platform::ResolveAssetPath(value.get<std::string>());
                         if (file.empty())
                             return ctx.Fail("imageMaskTexture: picture not found");
                         auto picture = Orvo::OpenCV::LoadPicture(file);
                         if (!picture.ok())
                             return ctx.Fail("imageMaskTexture: " + picture.status().message());
                         // Assigned only after loading succeeded, so a failed load leaves the
                         // previous mask in place.
                         processor.imageMaskTexture = std::move(picture).value();
                         return true;
                     })
        .Field("minAreaPerc", &ImageProcessor::minAreaPerc)
        .Field("m_imagePanel", &ImageProcessor::m_imagePanel)
        .Field("rawMask", &ImageProcessor::rawMask)
        .Field("cutoutView", &ImageProcessor::cutoutView)
        .Field("refineWithGrabCut", &ImageProcessor::refineWithGrabCut);
}

}  // namespace Vantor
