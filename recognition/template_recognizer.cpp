#include "recognition/template_recognizer.h"
#include "recognition/contour_helpers.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/template_codecs.h"

#include "platform/registry.h"
#include "recognition/picture_matrix.h"
#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace Orvo::OpenCV {
namespace {

// The classic tile screens bound their tiles by the frame's area alone, and turn away blank faces.
SquareSettings ForSquares(const TileSettings& settings) {
    SquareSettings squares;
    squares.templateSize = settings.templateSize;
    squares.minColorRange = settings.minColorRange;
    squares.maxColorRange = settings.maxColorRange;
    squares.threshold = static_cast<float>(settings.threshold);
    squares.minAreaPerc = settings.minAreaPerc;
    squares.maxAreaPerc = settings.maxAreaPerc;
    // A blank card of the tile colour is no tile, whatever the threshold.
    squares.rejectBlank = true;
    return squares;
}

}  // namespace

bool ReadTemplateList(const nlohmann::json& value, std::vector<Template>& out, platform::LoadContext& ctx) {
    if (!value.is_array())
        return ctx.Fail("templates: expected a list of {value, description, texture}");
    // A template's value is its meaning: a list entry must give it.
    for (const nlohmann::json& entry : value) {
        if (!entry.is_object() || !entry.contains("value") || !entry["value"].is_number_integer())
            return ctx.Fail("templates: each entry needs an integer \"value\"");
    }
    return platform::FieldCodec<std::vector<Template>>::Read(value, out, ctx);
}

void MeasureContours(std::vector<std::vector<cv::Point>>& contours, std::vector<ContourData>& out) {
    out.resize(contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i) {
        // Swapping keeps both point buffers alive, so the next frame's contours reuse them.
        ContourData& data = out[i];
        data.points.swap(contours[i]);
        // The measures of ContourData's constructor.
        const float orientedArea =
            data.points.empty() ? 0.0f : static_cast<float>(cv::contourArea(data.points, true));
        data.orientation = orientedArea >= 0.0f ? 1 : -1;
        data.area = std::fabs(orientedArea);
        data.boundingRect = data.points.empty() ? cv::Rect() : cv::boundingRect(data.points);
        data.center = Utilities::GetCenterPoint(data.boundingRect);
    }
}

void TileFrameAnalysis::PrepareTemplates(std::vector<Template>& templates, int templateSize) {
    for (Template& tile : templates) {
        tile.Initialize(CV_8UC3, templateSize);
        // The matrix holds R, G, B but is greyed with the B-G-R weights: the templates were made
        // that way and the thresholds are tuned to it.
        if (!tile.mat.empty())
            cv::cvtColor(tile.mat, tile.mat, cv::COLOR_BGR2GRAY);
    }
    m_squares.Allocate(templateSize);
    m_squares.ForgetTemplates();
}

void TileFrameAnalysis::Allocate(cv::Size frameSize, int templateSize) {
    m_squares.Allocate(templateSize);
    processedMat1.create(frameSize, CV_8UC1);
    processedMat2.create(frameSize, CV_8UC1);
    processedMat3.create(frameSize, CV_8UC3);
    m_grey.create(frameSize, CV_8UC1);
    m_totalArea = static_cast<double>(frameSize.width * frameSize.height);
    m_centerPoint = cv::Point2d(frameSize.width / 2, frameSize.height / 2);
    dilateKernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
}

void TileFrameAnalysis::Release() {
    m_squares.Release();
    processedMat1.release();
    processedMat2.release();
    processedMat3.release();
    dilateKernel.release();
    m_grey.release();
    m_totalArea = 0.0;
}

bool TileFrameAnalysis::Analyse(cv::Mat& sourceMat, const TileSettings& settings,
                                std::vector<Template>& templates, bool showPreview, TemplateList& result,
                                std::vector<MatchedTemplate>* candidates) {
    bool boardFound = false;
    OnCallingThreadOnly(
        [&] { boardFound = AnalyseHere(sourceMat, settings, templates, showPreview, result, candidates); });
    return boardFound;
}

bool TileFrameAnalysis::AnalyseHere(cv::Mat& sourceMat, const TileSettings& settings,
                                    std::vector<Template>& templates, bool showPreview, TemplateList& result,
                                    std::vector<MatchedTemplate>* candidates) {
    result.clear();
    if (candidates)
        candidates->clear();

    // Both edge images start from the same grey conversion of the blurred frame.
    cv::GaussianBlur(sourceMat, sourceMat, cv::Size(3, 3), 0);
    cv::cvtColor(sourceMat, m_grey, cv::COLOR_RGB2GRAY);
    // Both edge images come from the same gradients: compute them once (Canny's own 3 x 3 Sobel
    // with replicated borders) and give them to both passes.
    SobelPair(m_grey, m_gradientX, m_gradientY);
    // The two Canny passes also share the magnitude and the non-maximum suppression.
    m_canny.Run(m_gradientX, m_gradientY, {30, 90}, processedMat1, {70, 90}, processedMat2);
    cv::dilate(processedMat1, processedMat1, dilateKernel);
    cv::morphologyEx(processedMat2, processedMat2, cv::MORPH_CLOSE, dilateKernel);
    // The HSV copy is read only inside the squares that get straightened: convert it there, when
    // first needed. The preview overwrites the frame, so then it is converted whole beforehand.
    m_hsv.Start(sourceMat, processedMat3);
    if (showPreview) {
        m_hsv.CoverAll();
        cv::cvtColor(processedMat2, sourceMat, cv::COLOR_GRAY2RGBA);
    }

    cv::findContours(processedMat1, m_contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    MeasureContours(m_contours, m_contourData);
    const ContourData* boardContour =
        BoundingContour(m_contourData, m_centerPoint, m_totalArea, m_polygonScratch);
    if (!boardContour) {
        result.push_back(&Template::ViewNotClearTemplate());
        return false;
    }
    // Kept apart: the board's contour is overwritten when the tile edges are traced.
    const TileSquareFinder::Board board{boardContour->boundingRect, boardContour->area};
    if (showPreview)
        DrawPolygon(sourceMat, boardContour->points, kPreviewRed, 2);

    cv::findContours(processedMat2, m_contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    MeasureContours(m_contours, m_contourData);
    const std::span<const MatchedTemplate> found = m_squares.Find(
        m_contourData, board, m_totalArea, m_hsv, processedMat3, ForSquares(settings), templates);
    if (showPreview)
        DrawCandidates(sourceMat, found, templates);
    for (const MatchedTemplate& candidate : found) {
        if (candidate.matchIndex != -1)
            result.push_back(&templates[candidate.matchIndex]);
    }
    if (candidates)
        candidates->assign(found.begin(), found.end());
    return true;
}

std::atomic<bool> TemplateRecognizer::isDeviceAdjustedProperly{false};

TileSettings TemplateRecognizer::Settings() const {
    return TileSettings{templateSize, minColorRange, maxColorRange, threshold, minAreaPerc, maxAreaPerc};
}

void TemplateRecognizer::PrepareOnce() {
    if (m_prepared)
        return;
    m_analysis.PrepareTemplates(templates, templateSize);
    recognizedData = TemplateList{};
    // Room for a full board of tiles, so that the lists do not grow frame after frame.
    recognizedData.reserve(kResultRoom);
    m_spareResult = TemplateList{};
    m_spareResult.reserve(kResultRoom);
    m_delivered.reserve(kResultRoom);
    m_prepared = true;
}

void TemplateRecognizer::OnStart() {
    PrepareOnce();
    RecognizerBaseClass::OnStart();
}

void TemplateRecognizer::OnInitialized(const cv::Mat& cameraMat) {
    PrepareOnce();
    m_analysis.Allocate(cameraMat.size(), templateSize);
}

void TemplateRecognizer::OnDisposed() {
    m_analysis.Release();
}

void TemplateRecognizer::ProcessCameraMat(cv::Mat& sourceMat) {
    // Two lists that keep their storage: the frame's result is built in the spare one, which then
    // takes the place of the last result.
    const bool boardFound = m_analysis.Analyse(sourceMat, Settings(), templates, showPreview, m_spareResult);
    isDeviceAdjustedProperly.store(boardFound);
    recognizedData.swap(m_spareResult);
}

void TemplateRecognizer::OnProcessComplete() {
    // The worker is idle now; it fills recognizedData again with the next frame, so handlers get
    // a copy of their own (a few pointers, into storage kept from frame to frame).
    m_delivered.assign(recognizedData.begin(), recognizedData.end());
    onRecognise.Invoke(m_delivered);
}

const TemplateList& TemplateRecognizer::AnalyseFrame(cv::Mat& rgbaFrame) {
    PrepareOnce();
    if (!m_analysis.allocated() || m_analysis.boardEdges().size() != rgbaFrame.size()) {
        m_analysis.Allocate(rgbaFrame.size(), templateSize);
    }
    ProcessCameraMat(rgbaFrame);
    return recognizedData;
}

void TemplateRecognizer::Register(platform::ComponentRegistry& registry) {
    RecognizerBaseClass::RegisterBase(registry.Register<TemplateRecognizer>("TemplateRecognizer"))
        .Field("templateSize", &TemplateRecognizer::templateSize, kMinTemplateSize, kMaxTemplateSize)
        .Field("minColorRange", &TemplateRecognizer::minColorRange)
        .Field("maxColorRange", &TemplateRecognizer::maxColorRange)
        .CustomField(
            "templates",
            [](TemplateRecognizer& recognizer, const nlohmann::json& value, platform::LoadContext& ctx) {
                return ReadTemplateList(value, recognizer.templates, ctx);
            })
        .Field("threshold", &TemplateRecognizer::threshold)
        .Field("minAreaPerc", &TemplateRecognizer::minAreaPerc)
        .Field("maxAreaPerc", &TemplateRecognizer::maxAreaPerc)
        .Field("onRecognise", &TemplateRecognizer::onRecognise)
        // Without a single tile picture the screen could only ever say "Place a Tile": that is a
        // screen whose content was not built or a wrong content folder, said when it loads.
        .Check([](const TemplateRecognizer& recognizer) -> std::string {
            for (const Template& tile : recognizer.templates) {
                if (tile.texture)
                    return "";
            }
            return "the tile recognizer has no tile pictures (\"templates\" lists none): build the content "
                   "(scripts/build) or check the content folder";
        });
}

}  // namespace Orvo::OpenCV
