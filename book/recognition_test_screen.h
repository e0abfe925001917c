#pragma once

#include "book/template_recognizer_p.h"
#include "recognition/recognizer_base_class.h"
#include "recognition/sheet_template.h"

#include <opencv2/core.hpp>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
class ComponentRegistry;
class RawImage;
class Texture;
namespace widgets {
class Slider;
class Text;
}  // namespace widgets
}  // namespace platform

namespace Orvo::OpenCV {

// The recognizer of the recognition test screen, for tuning the picture check of book pages: it
// finds the play area and the book page as the page recognizer does, and every half second
// straightens the page and searches it for the four pictures of one configured page with the
// matching threshold taken live from a slider, showing the sum of the worths found. It sets no
// answer and feeds no game; the searches draw rectangles on the debug view and log their scores.
//
// Threads: ProcessCameraMat on the worker (outlines and a circle overlay only); everything else on
// the main thread. The worker publishes the frame and both outlines as one snapshot under
// m_shareLock, and each scheduled step takes the latest snapshot once at its start.
class TemplateRecognizerTest : public RecognizerBaseClass {
  public:
    TemplateRecognizerTest();
    ~TemplateRecognizerTest() override;

    // ---- Configured ----
    int templateSize = 256;
    std::vector<SheetTemplate> sheetTemplate;
    int sheetTemplateIndex = 0;
    float minAreaPerc = 0.0f;
    platform::widgets::Text* m_matchResult = nullptr;
    platform::RawImage* m_squareImg = nullptr;
    platform::RawImage* m_matchImg = nullptr;
    platform::widgets::Slider* m_thresholdSlider = nullptr;
    platform::widgets::Text* m_thresholdSliderText = nullptr;
    platform::widgets::Slider* m_imageSlider = nullptr;
    platform::widgets::Text* m_imageSliderText = nullptr;
    bool isTestingEditor = false;

    // Overridable; nothing reads it.
    virtual bool Click() const { return click; }
    virtual void Click(bool value) { click = value; }

    // The scheduled step: the check on the latest snapshot, then the debug views are shown.
    void StopButton();
    // Straightens the page of `snapshot` (unsharpened) and shows "match: " and the sum of the worths
    // of the pictures found. Logs "First contour null" or "Second contour null" and does nothing
    // without the outlines; does nothing when the page does not reduce to 4 corners.
    void MyProcessCameraMat(const PageSnapshot& snapshot);
    // The chained searches for pictures 0 ... 3 of the page (worths 1, 3, 5, 7); 0 when the page has
    // fewer than four pictures.
    int Pairmatch();
    // One search, upright only, at the threshold slider's value: rectangles round every placement
    // above it, one log line per placement and one for the best; returns the marked image and
    // `worth` when found, else 0.
    std::pair<std::shared_ptr<platform::Texture>, int> FindMatch(
        const std::shared_ptr<platform::Texture>& imgTexture, const platform::Texture& tempTexture,
        int worth);
    // Bound to the sliders: each shows its current value in its caption.
    void OnThresholdSliderValueChange();
    void OnImageSliderValueChange();
    // Loads the screen at index 1 of the screen list.
    void ResumeButton();

    // ---- For tests and tools (calling thread; not while a worker runs) ----
    // Analyses one RGBA frame as the worker would (sizing the working matrices to it first).
    void AnalyseFrame(cv::Mat& rgbaFrame);
    std::shared_ptr<const PageSnapshot> LatestSnapshot() const;
    // The threshold of the searches: the slider's value, or 0.38 without a slider.
    float Threshold() const;
    int LastSum() const { return m_lastSum; }
    // Circles of the last analysed frame drawn on it (centre inside the play area, outside the page).
    int LastCircleCount() const { return m_lastCircleCount; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void ProcessCameraMat(cv::Mat& sourceMat) override;
    void OnProcessComplete() override {}
    void OnInitialized(const cv::Mat& cameraMat) override;
    void OnDisposed() override;

  private:
    void Allocate(cv::Size frameSize);
    const SheetTemplate* CurrentPage() const;

    bool click = false;
    int m_lastSum = 0;
    int m_lastCircleCount = 0;

    // Worker-owned while a frame is being analysed.
    double currTotalArea = 0.0;
    cv::Point2d centerPoint;
    cv::Mat processedMat1;
    cv::Mat processedMat2;
    cv::Mat processedMat3;
    cv::Mat dilateKernel;
    cv::Mat erodeKernel;
    std::optional<ContourData> m_lastSecondContour;

    // Main thread.
    cv::Mat mask;
    cv::Mat perspectiveSquare;
    cv::Mat similarityTestMat;
    cv::Mat squareHsvMatList[3];
    std::shared_ptr<platform::Texture> finalTexture;
    TemplateList recognizedData;
    cv::Mat rgbmat;
    cv::Mat imgMat;
    cv::Mat tempMat;
    cv::Mat result;

    // Guarded by m_shareLock.
    mutable std::mutex m_shareLock;
    std::shared_ptr<const PageSnapshot> m_snapshot;
};

}  // namespace Orvo::OpenCV
