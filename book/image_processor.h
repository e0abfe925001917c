#pragma once

#include "platform/component.h"
#include "recognition/captured_image_controller.h"
#include "recognition/contour_data.h"

#include <opencv2/core.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ComponentRegistry;
class Object;
class RawImage;
class Texture;
}  // namespace platform

namespace Vantor {

// What the page processor needs from the colouring screen of the current screen: the animation
// trigger of each page and the page being shown. The colouring screen component implements it.
class ColouringScreenHost {
  public:
    virtual ~ColouringScreenHost() = default;
    // One trigger name per page.
    virtual const std::vector<std::string>& AnimTriggers() const = 0;
    // Index of the page being shown.
    virtual int BookPage() const = 0;
};

// Turns one captured picture of the colouring board into the page straightened to a 256 x 256
// square (shown in rawMask) and the same page brightened and cut out along the page's mask picture
// (shown in cutoutView, transparent outside the mask). Finds the board (more than 12 % of the
// picture) and the page on it by their outlines. Showing a picture fires the page's animation
// trigger; the first picture of a capture while the panel is hidden plays the win sound.
//
// Pictures follow the platform's layout (row 0 at the top). The straightened page is shown as it
// lies in the square; the mask picture is read bottom row first and the cut-out is shown bottom row
// first, so the mask picture lines up with the cut-out as it is shown. Main thread only.
class ImageProcessor : public platform::Component, public Orvo::OpenCV::CapturedPictureProcessor {
  public:
    using ContourData = Orvo::OpenCV::ContourData;

    // Configured or set by the colouring screen: the current page's mask (non-zero on the drawing).
    std::shared_ptr<platform::Texture> imageMaskTexture;
    float minAreaPerc = 0.002f;
    platform::Object* m_imagePanel = nullptr;
    platform::RawImage* rawMask = nullptr;
    platform::RawImage* cutoutView = nullptr;
    // Moves the mask's edge onto the drawing's printed outline with grabCut before cutting out. On
    // virtual-table captures at an angle it brings the cut-out's edge from about 2.3 to about 0.6
    // pixels of the outline (neat, messy and partly coloured pages alike), so it is on by default.
    bool refineWithGrabCut = true;

    // The whole processing of one captured RGBA picture. Failures are logged; nothing is shown then.
    void ProcessImage(std::shared_ptr<platform::Texture> picture) override;

    // The board: the largest contour with orientation -1 whose 1 % polygon is convex with at most
    // 8 corners, covers more than 12 % of totalArea, and whose bounding rectangle holds centerPoint.
    std::optional<ContourData> GetBoundingContour(const std::vector<ContourData>& contoursData,
                                                  cv::Point2d centerPoint, double totalArea) const;
    // The page on the board found last (centerPoint and totalArea are not used: the processor's
    // own picture area is); none without a board.
    std::optional<ContourData> GetSecondBoundingContour(const std::vector<ContourData>& contoursData,
                                                        cv::Point2d centerPoint, double totalArea);
    // Shows `mat` (RGBA, square) in `view`, fires the page's trigger on view's animator, plays the
    // win sound when the panel is hidden and shows the panel. Returns the picture.
    std::shared_ptr<platform::Texture> CreateTexture(const cv::Mat& mat, platform::RawImage* view, bool flip);

    // What the last picture gave (for tests and tools).
    const std::optional<ContourData>& BoardContour() const { return boundingContour; }
    const std::optional<ContourData>& PageContour() const { return secondBoundingContour; }
    const std::vector<cv::Point>& LastPageCorners() const { return m_pageCorners; }
    // The straightened page before brightening, and the mask used for the cut-out (0/255).
    const cv::Mat& LastSquare() const { return m_square; }
    const cv::Mat& LastCutoutMask() const { return m_cutoutMask; }
    const std::shared_ptr<platform::Texture>& LastCutout() const { return m_cutout; }

    static void Register(platform::ComponentRegistry& registry);

  private:
    void Crop();

    std::optional<ContourData> m_secondcontour;
    cv::Mat originalMat;
    std::shared_ptr<platform::Texture> sourceTexture;
    std::optional<ContourData> boundingContour;
    std::optional<ContourData> secondBoundingContour;
    cv::Mat sourceMat;
    cv::Point2d centerPoint;
    std::vector<ContourData> contourDataList;
    double currTotalArea = 0.0;
    cv::Mat dilateKernel;

    std::vector<cv::Point> m_pageCorners;
    cv::Mat m_square;
    cv::Mat m_cutoutMask;
    std::shared_ptr<platform::Texture> m_cutout;
};

// Refines a 0/255 mask of a 3- or 4-channel 8-bit picture to the picture's own edges with grabCut
// (2 iterations, a 10-pixel inset rectangle, fresh models). Only a band of 6 pixels either side of
// the mask's outline may change: farther inside is kept, farther outside stays out. Returns the
// refined 0/255 mask, or the given mask when grabCut cannot run (an empty or full mask).
cv::Mat RefineMaskWithGrabCut(const cv::Mat& picture, const cv::Mat& mask);

}  // namespace Vantor
