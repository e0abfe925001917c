#pragma once

#include "recognition/recognizer_base_class.h"
#include "recognition/template_recognizer.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <string>
#include <vector>

namespace platform {
class RawImage;
}

namespace Orvo::OpenCV {

// Finishes a screen when the child lays the printed done tile: every frame is analysed exactly as
// by the tile recognizer, and as soon as the leftmost recognised tile is the template of value 1
// the configured next screen is loaded, once. A screen button may ask for a still (PressedClick):
// the next frame handed to the worker is shown unprocessed in `capturedImage`, and from then on no
// frame is analysed (the last result stays and the done-tile test keeps applying to it).
// Threads: ProcessCameraMat on the worker; PressedClick and everything else on the main thread.
class DoneButtonRecogniser : public RecognizerBaseClass {
  public:
    using MatchedTemplate = Orvo::OpenCV::MatchedTemplate;

    bool imageCaptured = false;
    // Capture requested and not yet done; written on the main thread, read by the worker.
    std::atomic<bool> buttonFound{false};
    // Configured.
    platform::RawImage* capturedImage = nullptr;
    bool isProcessingImage = false;
    std::string sceneName;
    int templateSize = 32;
    platform::Vec3 minColorRange;
    platform::Vec3 maxColorRange;
    std::vector<Template> templates;
    int threshold = 0;
    float minAreaPerc = 0.0f;
    float maxAreaPerc = 0.0f;

    // Bound in the layout to a screen button: capture the next analysed frame as a still.
    void PressedClick();
    // Shows `sourceMat` (an RGBA frame) in capturedImage and stops the analysis. Main thread.
    void CreateTexture(const cv::Mat& sourceMat);

    std::pair<int, float> CalculateSimilarity(const cv::Mat& mat1, std::vector<Template>& list) {
        return m_analysis.CalculateSimilarity(mat1, list);
    }
    float CalculateSimilarity(const cv::Mat& mat1, cv::Mat& mat2) {
        return m_analysis.CalculateSimilarity(mat1, mat2);
    }

    const TemplateList& RecognizedData() const { return recognizedData; }
    // The still shown by the last capture (empty before one).
    const std::shared_ptr<platform::Texture>& CapturedTexture() const { return m_capturedTexture; }

    // Runs the analysis of one RGBA frame without the camera pipeline (tools, tests).
    const TemplateList& AnalyseFrame(cv::Mat& rgbaFrame);
    // True when `result` would change the screen: its first (leftmost) entry is of value 1.
    static bool IsDone(const TemplateList& result);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void ProcessCameraMat(cv::Mat& sourceMat) override;
    void OnProcessComplete() override;
    void OnInitialized(const cv::Mat& cameraMat) override;
    void OnDisposed() override;

  private:
    void PrepareOnce();

    TileFrameAnalysis m_analysis;
    TemplateList recognizedData;
    bool m_prepared = false;
    // Written by the worker, read on the main thread in OnProcessComplete (hand-off rules).
    cv::Mat m_still;
    bool m_stillKept = false;
    std::shared_ptr<platform::Texture> m_capturedTexture;
};

}  // namespace Orvo::OpenCV
