#pragma once

#include "platform/event.h"
#include "platform/math_types.h"
#include "platform/registry.h"
#include "recognition/contour_helpers.h"
#include "recognition/hsv_on_demand.h"
#include "recognition/recognizer_base_class.h"
#include "recognition/shared_gradient_canny.h"
#include "recognition/tile_square_finder.h"
#include "recognition/tile_template.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Orvo::OpenCV {

// What a tile recognizer reports for one frame: the recognised tiles from left to right, as
// pointers into the recognizer's own template list (or the single ViewNotClearTemplate when the
// play board is not in view). Compare entries by address.
using TemplateList = std::vector<const Template*>;

// The configured values that decide what counts as a tile (the square stage's settings, with an
// integer threshold in differing pixels).
struct TileSettings {
    int templateSize = 32;
    platform::Vec3 minColorRange;
    platform::Vec3 maxColorRange;
    int threshold = 0;
    float minAreaPerc = 0.0f;
    float maxAreaPerc = 0.0f;
};

// The per-frame tile analysis shared by the tile recognizer and the done-button recognizer: finds
// the board and the outlines of the tile edge image, and hands them to the square stage
// (TileSquareFinder), which keeps the squares of tile size and colour and identifies them.
// Holds the working matrices and reuses them from frame to frame. One instance per recognizer; used
// by one thread at a time (the recognizer's worker).
class TileFrameAnalysis {
  public:
    // Prepares the templates' comparison matrices (grey, templateSize square) and the border mask.
    // Called when the screen starts. Templates without a picture get an empty matrix and never match.
    void PrepareTemplates(std::vector<Template>& templates, int templateSize);
    // Sizes the working matrices for frames of `frameSize` (camera ready).
    void Allocate(cv::Size frameSize, int templateSize);
    // Releases the working matrices (camera released).
    void Release();
    bool allocated() const { return m_totalArea > 0.0; }

    // Analyses one RGBA frame in place (blurred; with `showPreview` it is left holding the tile
    // edges and the overlays). Every OpenCV call of the analysis runs on the calling thread. Returns whether
    // the board was found; `result` receives the tiles from left to right, or only ViewNotClearTemplate
    // without the board. `candidates`, when given, receives every accepted candidate in left-to-right order
    // (duplicates with matchIndex -1).
    bool Analyse(cv::Mat& sourceMat, const TileSettings& settings, std::vector<Template>& templates,
                 bool showPreview, TemplateList& result, std::vector<MatchedTemplate>* candidates = nullptr);

    // The square stage's comparisons (TileSquareFinder), for tools and tests.
    std::pair<int, float> CalculateSimilarity(const cv::Mat& mat1, std::vector<Template>& templates) {
        return m_squares.CalculateSimilarity(mat1, templates);
    }
    float CalculateSimilarity(const cv::Mat& mat1, cv::Mat& mat2) {
        return m_squares.CalculateSimilarity(mat1, mat2);
    }
    std::pair<int, float> FastSimilarity(const cv::Mat& square, std::vector<Template>& templates) {
        return m_squares.FastSimilarity(square, templates);
    }

    const cv::Mat& mask() const { return m_squares.mask(); }
    const cv::Mat& boardEdges() const { return processedMat1; }
    const cv::Mat& tileEdges() const { return processedMat2; }

  private:
    bool AnalyseHere(cv::Mat& sourceMat, const TileSettings& settings, std::vector<Template>& templates,
                     bool showPreview, TemplateList& result, std::vector<MatchedTemplate>* candidates);

    TileSquareFinder m_squares;
    SharedGradientCanny m_canny;
    HsvOnDemand m_hsv;
    std::vector<std::vector<cv::Point>> m_contours;
    PolygonScratch m_polygonScratch;
    cv::Mat processedMat1;
    cv::Mat processedMat2;
    cv::Mat processedMat3;
    cv::Mat dilateKernel;
    // Scratch reused across frames: the grey frame (both edge images start from the same grey
    // conversion), its gradients, the contours.
    cv::Mat m_grey;
    cv::Mat m_gradientX;
    cv::Mat m_gradientY;
    std::vector<ContourData> m_contourData;
    double m_totalArea = 0.0;
    cv::Point2d m_centerPoint;
};

// Reads a configured template list: [{"value": 3, "description": "3", "texture": "tiles/3.png"}, ...],
// each entry as FieldCodec<Template> reads it (recognition/template_codecs.h), "value" required.
// "description" may be left out (it then becomes the value's text when the template is prepared);
// "texture" names a picture under the asset roots. A missing picture fails the screen load.
bool ReadTemplateList(const nlohmann::json& value, std::vector<Template>& out, platform::LoadContext& ctx);

// Measures every contour of `contours` into `out`, reusing its storage.
void MeasureContours(std::vector<std::vector<cv::Point>>& contours, std::vector<ContourData>& out);

// The tile recognizer of the classic games and the device-adjustment screen. In every analysed
// frame it reports the tiles it sees from left to right through onRecognise, or
// [ViewNotClearTemplate] when the play board is not in view. The list handed to handlers belongs
// to the main thread: the worker never writes it, and it stays as it is until the next delivery
// (a handler that keeps it longer keeps a copy).
// Threads: ProcessCameraMat on the recognizer's worker, everything else on the main thread;
// isDeviceAdjustedProperly may be read from any thread.
class TemplateRecognizer : public RecognizerBaseClass {
  public:
    using TemplateEvent = platform::Event<TemplateList>;
    using MatchedTemplate = Orvo::OpenCV::MatchedTemplate;

    // Configured.
    int templateSize = 32;
    platform::Vec3 minColorRange;
    platform::Vec3 maxColorRange;
    std::vector<Template> templates;
    int threshold = 0;
    float minAreaPerc = 0.0f;
    float maxAreaPerc = 0.0f;

    TemplateEvent onRecognise;

    // True after a frame in which the board was found, false after one in which it was not.
    static std::atomic<bool> isDeviceAdjustedProperly;

    std::pair<int, float> CalculateSimilarity(const cv::Mat& mat1, std::vector<Template>& list) {
        return m_analysis.CalculateSimilarity(mat1, list);
    }
    float CalculateSimilarity(const cv::Mat& mat1, cv::Mat& mat2) {
        return m_analysis.CalculateSimilarity(mat1, mat2);
    }

    // The result last delivered to the handlers (main thread).
    const TemplateList& RecognizedData() const { return m_delivered; }

    // Runs the analysis of one RGBA frame without the camera pipeline (tools and tests), sizing
    // the working matrices to the frame first when needed. Prepares the templates on first use.
    const TemplateList& AnalyseFrame(cv::Mat& rgbaFrame);

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;
    void ProcessCameraMat(cv::Mat& sourceMat) override;
    void OnProcessComplete() override;
    void OnInitialized(const cv::Mat& cameraMat) override;
    void OnDisposed() override;

  private:
    TileSettings Settings() const;
    void PrepareOnce();

    TileFrameAnalysis m_analysis;
    TemplateList recognizedData;
    TemplateList m_spareResult;
    // What the handlers were given: a main-thread copy of the worker's last result.
    TemplateList m_delivered;
    static constexpr std::size_t kResultRoom = 32;
    bool m_prepared = false;
};

}  // namespace Orvo::OpenCV
