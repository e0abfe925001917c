#include "recognition/template_recognizer.h"
#include "recognition/contour_helpers.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/template_codecs.h"

#include "platform/registry.h"
#include "recognition/picture_matrix.h"
#include "recognition/utilities.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvo::OpenCV {
namespace {}  // namespace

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
    m_mask = Utilities::GenerateMask(templateSize, 2);
    m_turns.clear();
    m_turnSources.clear();
}

void TileFrameAnalysis::Allocate(cv::Size frameSize, int templateSize) {
    perspectiveSquare.create(templateSize, templateSize, CV_8UC3);
    similarityTestMat.create(templateSize, templateSize, CV_8UC1);
    processedMat1.create(frameSize, CV_8UC1);
    processedMat2.create(frameSize, CV_8UC1);
    processedMat3.create(frameSize, CV_8UC3);
    m_grey.create(frameSize, CV_8UC1);
    m_totalArea = static_cast<double>(frameSize.width * frameSize.height);
    m_centerPoint = cv::Point2d(frameSize.width / 2, frameSize.height / 2);
    dilateKernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
    erodeKernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3), cv::Point(-1, -1));
    if (m_mask.empty() || m_mask.rows != templateSize)
        m_mask = Utilities::GenerateMask(templateSize, 2);
}

void TileFrameAnalysis::Release() {
    perspectiveSquare.release();
    processedMat1.release();
    processedMat2.release();
    processedMat3.release();
    similarityTestMat.release();
    dilateKernel.release();
    erodeKernel.release();
    for (cv::Mat& matrix : squareHsvMatList) matrix.release();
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
    const cv::Rect boardRect = boardContour->boundingRect;
    if (showPreview)
        DrawPolygon(sourceMat, boardContour->points, kPreviewRed, 2);

    cv::findContours(processedMat2, m_contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    MeasureContours(m_contours, m_contourData);
    const double minArea = m_totalArea * static_cast<double>(settings.minAreaPerc);
    const double maxArea = m_totalArea * static_cast<double>(settings.maxAreaPerc);
    // Candidate records are reused from frame to frame; the first `count` are this frame's.
    std::size_t count = 0;
    for (const ContourData& contour : m_contourData) {
        if (contour.orientation != 1)
            continue;
        if (!boardRect.contains(cv::Point2d(contour.center)))
            continue;
        const double area = contour.area;
        if (!(minArea < area && area < maxArea))
            continue;

        m_floatPoints.assign(contour.points.begin(), contour.points.end());
        m_polygonScratch.approximator.Approximate(m_floatPoints, 0.03 * cv::arcLength(m_floatPoints, true),
                                                  true, m_polygon);
        if (m_polygon.size() != 4)
            continue;
        const float widest = std::max({CornerAngle(m_polygon[0], m_polygon[1], m_polygon[2]),
                                       CornerAngle(m_polygon[1], m_polygon[2], m_polygon[3]),
                                       CornerAngle(m_polygon[2], m_polygon[3], m_polygon[0])});
        if (!(widest < 110.0f))
            continue;

        std::vector<cv::Point>& corners = m_corners;
        corners.resize(4);
        for (int k = 0; k < 4; ++k) corners[k] = cv::Point(cvRound(m_polygon[k].x), cvRound(m_polygon[k].y));
        cv::Rect readRegion;
        if (HsvOnDemand::WarpReadRegion(corners, readRegion)) {
            m_hsv.Cover(readRegion);
        } else {
            m_hsv.CoverAll();
        }
        if (!Utilities::PerspectiveToSquareMat(processedMat3, perspectiveSquare, corners,
                                               settings.templateSize,
                                               static_cast<float>(contour.orientation))) {
            continue;
        }
        Utilities::MatInRange(perspectiveSquare, settings.minColorRange, settings.maxColorRange,
                              squareHsvMatList[0], squareHsvMatList[1]);
        // The mask holds 0 or 255, so its sum over 255 is its count of set pixels.
        if (!(cv::countNonZero(squareHsvMatList[0]) > 160))
            continue;

        // The square's conversions go through their own buffers rather than in place, so that no
        // step needs a fresh matrix.
        cv::cvtColor(perspectiveSquare, m_squareRgb, cv::COLOR_HSV2RGB);
        cv::cvtColor(m_squareRgb, m_squareGrey, cv::COLOR_RGB2GRAY);
        cv::threshold(m_squareGrey, m_squareGrey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::multiply(m_squareGrey, m_mask, m_squareGrey);

        const cv::Point2d centre(
            (static_cast<double>(corners[0].x) + corners[1].x + corners[2].x + corners[3].x) / 4.0,
            (static_cast<double>(corners[0].y) + corners[1].y + corners[2].y + corners[3].y) / 4.0);
        const auto [index, score] = FastSimilarity(m_squareGrey, templates);
        if (score < static_cast<float>(settings.threshold)) {
            if (count == m_candidates.size())
                m_candidates.emplace_back();
            MatchedTemplate& candidate = m_candidates[count++];
            candidate.point = centre;
            candidate.area = contour.area;
            candidate.approxContour.assign(corners.begin(), corners.end());
            candidate.matchIndex = index;
        }
    }

    // An outline seen twice (the tile's edge and a printed frame inside it) keeps the smaller one.
    for (std::size_t i = 0; i < count; ++i) {
        if (m_candidates[i].matchIndex == -1)
            continue;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (m_candidates[j].matchIndex == -1)
                continue;
            const float distance = Utilities::Distance(m_candidates[i].point, m_candidates[j].point);
            if (distance < std::sqrt(m_candidates[i].area) * 0.5f) {
                if (m_candidates[i].area < m_candidates[j].area) {
                    m_candidates[j].matchIndex = -1;
                } else {
                    m_candidates[i].matchIndex = -1;
                }
            }
        }
    }

    const auto end = m_candidates.begin() + static_cast<std::ptrdiff_t>(count);
    // Left to right; an insertion sort keeps equal positions in order and needs no buffer.
    for (auto it = m_candidates.begin() + (count > 0 ? 1 : 0); it < end; ++it) {
        for (auto at = it; at != m_candidates.begin() && at->point.x < (at - 1)->point.x; --at)
            std::iter_swap(at, at - 1);
    }
    for (auto it = m_candidates.begin(); it != end; ++it) {
        const MatchedTemplate& candidate = *it;
        if (showPreview) {
            if (candidate.matchIndex == -1) {
                DrawPolygon(sourceMat, candidate.approxContour, kPreviewBlue, 2);
            } else {
                DrawPolygon(sourceMat, candidate.approxContour, kPreviewRed, 2);
                cv::putText(sourceMat, templates[candidate.matchIndex].description,
                            cv::Point(candidate.point), cv::FONT_HERSHEY_COMPLEX, 1.0, kPreviewGreen, 2);
            }
        }
        if (candidate.matchIndex != -1)
            result.push_back(&templates[candidate.matchIndex]);
    }
    if (candidates)
        candidates->assign(m_candidates.begin(), end);
    return true;
}

void TileFrameAnalysis::CacheTurns(std::vector<Template>& templates) {
    bool current = m_turns.size() == templates.size();
    for (std::size_t k = 0; current && k < templates.size(); ++k) {
        current =
            m_turnSources[k] == templates[k].mat.data && m_turns[k][0].size() == templates[k].mat.size();
    }
    if (current)
        return;
    m_turns.assign(templates.size(), {});
    m_turnSources.assign(templates.size(), nullptr);
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const cv::Mat& mat = templates[k].mat;
        m_turnSources[k] = mat.data;
        if (mat.empty() || mat.type() != CV_8UC1 || mat.rows != mat.cols)
            continue;
        m_turns[k][0] = mat.clone();
        for (int turn = 1; turn < 4; ++turn)
            cv::rotate(m_turns[k][turn - 1], m_turns[k][turn], cv::ROTATE_90_CLOCKWISE);
    }
}

std::pair<int, float> TileFrameAnalysis::FastSimilarity(const cv::Mat& square,
                                                        std::vector<Template>& templates) {
    CacheTurns(templates);
    // Scores compare as their integer sums (sum / 255 in float keeps their order and ties), so a
    // turn whose running sum reaches the best so far can stop: it cannot win.
    constexpr long long kNone = std::numeric_limits<long long>::max();
    long long bestSum = kNone;
    float best = std::numeric_limits<float>::infinity();
    int key = 0;
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const cv::Mat& first = m_turns[k][0];
        if (first.empty() || first.size() != square.size() || square.type() != CV_8UC1) {
            // Anything out of the ordinary takes the general path.
            const float score = CalculateSimilarity(square, templates[k].mat);
            if (score < best) {
                best = score;
                key = static_cast<int>(k);
                bestSum = kNone;  // no integer sum to stop at
            }
            continue;
        }
        long long templateBest = kNone;
        for (int turn = 0; turn < 4; ++turn) {
            const long long limit = std::min(templateBest, bestSum);
            templateBest = std::min(templateBest, m_erodedDifference.Sum(square, m_turns[k][turn], limit));
        }
        if (templateBest == kNone)
            continue;
        const float score = static_cast<float>(templateBest) / 255.0f;
        if (score < best) {
            best = score;
            bestSum = templateBest;
            key = static_cast<int>(k);
        }
    }
    return {key, best};
}

std::pair<int, float> TileFrameAnalysis::CalculateSimilarity(const cv::Mat& mat1,
                                                             std::vector<Template>& templates) {
    float best = std::numeric_limits<float>::infinity();
    int key = 0;
    for (std::size_t k = 0; k < templates.size(); ++k) {
        const float score = CalculateSimilarity(mat1, templates[k].mat);
        if (score < best) {
            best = score;
            key = static_cast<int>(k);
        }
    }
    return {key, best};
}

float TileFrameAnalysis::CalculateSimilarity(const cv::Mat& mat1, cv::Mat& mat2) {
    // A template without a usable matrix (no picture, another size) matches nothing.
    if (mat2.empty() || mat2.size() != mat1.size() || mat2.type() != mat1.type()) {
        return std::numeric_limits<float>::infinity();
    }
    if (erodeKernel.empty())
        erodeKernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
    float best = std::numeric_limits<float>::infinity();
    for (int turn = 0; turn < 4; ++turn) {
        cv::absdiff(mat1, mat2, similarityTestMat);
        // Differences only one pixel wide (slightly shifted edges) do not count.
        cv::erode(similarityTestMat, m_eroded, erodeKernel);
        const float score = static_cast<float>(cv::sum(m_eroded)[0]);
        best = std::min(best, score);
        if (turn < 3)
            cv::rotate(mat2, mat2, cv::ROTATE_90_CLOCKWISE);
    }
    return best / 255.0f;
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
    onRecognise.Invoke(recognizedData);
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
        .Field("templateSize", &TemplateRecognizer::templateSize)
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
        .Field("onRecognise", &TemplateRecognizer::onRecognise);
}

}  // namespace Orvo::OpenCV
