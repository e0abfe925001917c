/*
 * Turns one camera frame into at most one classified shape. The base class passes each frame to
 * ProcessCameraMat on the worker, where ProcessHere builds an edge image, picks the board among
 * its contours, then the largest fitting contour on that board, reduces it to a polygon and has
 * Classify name it. The outcome waits in recognizedData until OnProcessComplete hands it to the
 * listeners. OnInitialized must run before a frame is processed; AnalyseFrame sees to that itself
 * when used without the camera.
 */
#include "recognition/shape_recognizer.h"

#include "platform/registry.h"
#include "recognition/contour_helpers.h"
#include "recognition/opencv_calling_thread.h"
#include "recognition/shared_gradient_canny.h"
#include "recognition/template_recognizer.h"
#include "recognition/utilities.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace Orvo::OpenCV {
namespace {

// Indexed by the ShapeType value, so the order must follow the enum.
constexpr std::array<std::string_view, 14> kShapeNames = {
    "None",      "Semicircle", "Cone",    "Triangle", "Trapezium", "Diamond", "Square",
    "Rectangle", "Pentagon",   "Hexagon", "Circle",   "Oval",      "Octagon", "Star"};

// Unsigned angle in degrees between two vectors, in float as the geometry helpers compute it.
float VectorAngle(cv::Point2f u, cv::Point2f v) {
    const float lengths = std::sqrt(u.x * u.x + u.y * u.y) * std::sqrt(v.x * v.x + v.y * v.y);
    if (lengths < 1e-15f)
        return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
    const float cosine = std::clamp((u.x * v.x + u.y * v.y) / lengths, -1.0f, 1.0f);
    return std::acos(cosine) * (180.0f / static_cast<float>(CV_PI));
}

}  // namespace

std::string_view ShapeRecognizer::ShapeName(ShapeType type) {
    // A negative value becomes a huge index here, so the single upper bound check covers both
    // ends.
    const auto index = static_cast<std::size_t>(type);
    return index < kShapeNames.size() ? kShapeNames[index] : kShapeNames[0];
}

ShapeRecognizer::ShapeType ShapeRecognizer::ShapeFromName(std::string_view name) {
    for (std::size_t i = 0; i < kShapeNames.size(); ++i) {
        if (kShapeNames[i] == name)
            return static_cast<ShapeType>(i);
    }
    return ShapeType::None;
}

bool ShapeRecognizer::IsSemiCircle(const std::vector<float>& edgesLengths) {
    if (edgesLengths.size() < 5)
        return false;
    // Relies on the descending sort: lengths 100, 48, 40, 35, 30 pass because 48 <= 50.
    return edgesLengths[1] <= edgesLengths[0] * 0.5f;
}

bool ShapeRecognizer::IsCone(const std::vector<float>& edgesLengths) {
    const int n = static_cast<int>(edgesLengths.size());
    if (n < 4)
        return false;
    int first = 0;
    int second = 1;
    for (int i = 1; i < n; ++i) {
        if (edgesLengths[first] < edgesLengths[i]) {
            second = first;
            first = i;
        } else if (edgesLengths[second] < edgesLengths[i]) {
            second = i;
        }
    }
    // Edge n - 1 ends at corner 0, where edge 0 starts, so the first and last index count as
    // neighbours too.
    const bool neighbours =
        std::abs(first - second) == 1 || (first == 0 && second == n - 1) || (second == 0 && first == n - 1);
    if (!neighbours)
        return false;
    float others = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (i != first && i != second)
            others += edgesLengths[i];
    }
    // With n at least 4 the divisor is at least 2. Edges 100, 100, 30, 40 give a mean of 35
    // against a limit of 50, so they form a cone.
    const float mean = others / static_cast<float>(n - 2);
    return mean <= (edgesLengths[first] + edgesLengths[second]) * 0.5f * 0.5f;
}

ShapeRecognizer::ShapeType ShapeRecognizer::Classify(const std::vector<cv::Point>& corners, float pieceArea) {
    if (corners.empty())
        return ShapeType::None;
    ClassifyScratch scratch;
    scratch.floatCorners.assign(corners.begin(), corners.end());
    return ClassifyMeasured(corners, pieceArea, Utilities::GetAspectRatio(scratch.floatCorners), scratch);
}

ShapeRecognizer::ShapeType ShapeRecognizer::Classify(const std::vector<cv::Point>& corners, float pieceArea,
                                                     ClassifyScratch& scratch) {
    if (corners.empty())
        return ShapeType::None;
    scratch.floatCorners.assign(corners.begin(), corners.end());
    return ClassifyMeasured(corners, pieceArea, Utilities::GetAspectRatio(scratch.floatCorners), scratch);
}

// The order of the rules matters: the edge-length tests come before the corner counts, so a
// five-corner outline with one dominant edge is a Semicircle, not a Pentagon.
ShapeRecognizer::ShapeType ShapeRecognizer::ClassifyMeasured(const std::vector<cv::Point>& corners,
                                                             float pieceArea, float aspect,
                                                             ClassifyScratch& scratch) {
    const int n = static_cast<int>(corners.size());
    std::vector<float>& edges = scratch.edges;
    edges.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) edges[i] = Utilities::Distance(corners[i], corners[(i + 1) % n]);
    std::vector<float>& sortedEdges = scratch.sortedEdges;
    sortedEdges.assign(edges.begin(), edges.end());
    std::sort(sortedEdges.begin(), sortedEdges.end(), std::greater<float>());

    std::vector<float>& angles = scratch.angles;
    angles.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        // Adding n before the modulo keeps the index of the previous corner from going negative at
        // j = 0.
        angles[j] = Utilities::Angle(corners[(j - 1 + n) % n], corners[j], corners[(j + 1) % n]);
    }
    std::sort(angles.begin(), angles.end());

    // IsSemiCircle needs the sorted lengths, while IsCone needs contour order for its neighbour
    // test; the two lists cannot be swapped.
    if (IsSemiCircle(sortedEdges))
        return ShapeType::Semicircle;
    if (IsCone(edges))
        return ShapeType::Cone;
    if (n == 3)
        return ShapeType::Triangle;
    if (n == 4) {
        // Opposite sides are taken in the same sense (0 to 1 with 3 to 2), so parallel sides give
        // an angle near 0 rather than 180.
        const float a1 = VectorAngle(Utilities::PointToVector2(corners[0], corners[1]),
                                     Utilities::PointToVector2(corners[3], corners[2]));
        const float a2 = VectorAngle(Utilities::PointToVector2(corners[1], corners[2]),
                                     Utilities::PointToVector2(corners[0], corners[3]));
        if (a1 > 10.0f || a2 > 10.0f) {
            // Longest edges of 100 and 85 give 0.85 and a Cone; 100 and 70 give 0.7 and a
            // Trapezium.
            return sortedEdges[1] / sortedEdges[0] > 0.8f ? ShapeType::Cone : ShapeType::Trapezium;
        }
        // The angles are sorted, so this is the gap between the two middle ones: 60, 60, 120, 120
        // gives 60, a Diamond, while 75, 75, 105, 105 gives 30 and goes on to the aspect test.
        if (angles[2] - angles[1] > 40.0f)
            return ShapeType::Diamond;
        return aspect <= 1.3f ? ShapeType::Square : ShapeType::Rectangle;
    }
    if (n == 5)
        return ShapeType::Pentagon;
    if (n == 6)
        return ShapeType::Hexagon;
    if (n == 10)
        return ShapeType::Star;
    // A polygon cuts off the bulges of a curved outline. With 8 corners, keeping 900 of 1000
    // pixels (0.9) means Circle or Oval, while keeping 970 (0.97) means Octagon.
    const double kept = cv::contourArea(corners) / static_cast<double>(pieceArea);
    if (kept < static_cast<double>(0.95f))
        return aspect <= 1.3f ? ShapeType::Circle : ShapeType::Oval;
    return n == 8 ? ShapeType::Octagon : ShapeType::None;
}

void ShapeRecognizer::OnInitialized(const cv::Mat& cameraMat) {
    recognizedData.clear();
    processedMat.create(cameraMat.size(), CV_8UC1);
    m_grey.create(cameraMat.size(), CV_8UC1);
    centerPoint = cv::Point2d(cameraMat.cols / 2, cameraMat.rows / 2);
    dilateKernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
    currTotalArea = static_cast<double>(cameraMat.cols * cameraMat.rows);
}

// Once processedMat is empty, the next AnalyseFrame runs OnInitialized again, which also rebuilds
// the kernel released here.
void ShapeRecognizer::OnDisposed() {
    processedMat.release();
    dilateKernel.release();
    m_grey.release();
}

void ShapeRecognizer::ProcessCameraMat(cv::Mat& sourceMat) {
    // Every OpenCV call of the frame runs on this worker thread.
    OnCallingThreadOnly([&] { ProcessHere(sourceMat); });
}

void ShapeRecognizer::ProcessHere(cv::Mat& sourceMat) {
    // Reset before any early return, so a frame without a board leaves this false and the result
    // list empty.
    m_boardFound = false;
    // The last result's entries wait in the spare list, with their storage, for this frame's.
    m_spareShapes.splice(m_spareShapes.end(), recognizedData);
    cv::cvtColor(sourceMat, m_grey, cv::COLOR_RGBA2GRAY);
    cv::GaussianBlur(m_grey, m_grey, cv::Size(5, 5), 0);
    // Canny of a grey image is its 3 x 3 Sobel gradients (replicated borders) through Canny.
    SobelPair(m_grey, m_gradientX, m_gradientY);
    m_canny.Run(m_gradientX, m_gradientY, {40, 120}, processedMat);
    // Thickening the edges closes small gaps, so that a slightly broken outline can still be
    // traced as one closed contour.
    cv::dilate(processedMat, processedMat, dilateKernel);
    if (showPreview) {
        // The preview shows the edge image with the overlays; nothing reads the frame otherwise.
        cv::cvtColor(processedMat, sourceMat, cv::COLOR_GRAY2RGBA);
    }

    cv::findContours(processedMat, m_contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    MeasureContours(m_contours, m_contourData);
    // The board and piece pointers point into m_contourData, which must not change until the end
    // of this method.
    const ContourData* board = BoundingContour(m_contourData, centerPoint, currTotalArea, m_polygonScratch);
    m_boardFound = board != nullptr;
    if (!board)
        return;
    if (showPreview) {
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{board->points}, 0,
                         cv::Scalar(255, 0, 0, 255), 3);
    }

    const ContourData* piece = nullptr;
    for (const ContourData& contour : m_contourData) {
        if (&contour == board)
            continue;
        // findContours traces outer borders and holes in opposite directions, so a closed edge
        // line yields two contours; this keeps one of them.
        if (contour.orientation != 1)
            continue;
        if (!(contour.area < board->area * 0.5f))
            continue;
        // The intersection of disjoint rectangles has area 0. A contour whose box covers 4000
        // pixels needs more than 2000 of them inside the board's box.
        const double overlap = static_cast<double>((board->boundingRect & contour.boundingRect).area());
        if (!(overlap > 0.5 * static_cast<double>(contour.boundingRect.area())))
            continue;
        if (!piece || contour.area > piece->area)
            piece = &contour;
    }
    if (!piece)
        return;

    m_floatPoints.assign(piece->points.begin(), piece->points.end());
    // The tolerance grows with the perimeter (800 pixels allow a deviation of 20), so the corner
    // count depends little on how large the piece appears.
    m_polygonScratch.approximator.Approximate(m_floatPoints, 0.025 * cv::arcLength(m_floatPoints, true), true,
                                              m_polygon);
    std::vector<cv::Point>& corners = m_corners;
    corners.resize(m_polygon.size());
    for (std::size_t i = 0; i < m_polygon.size(); ++i) {
        corners[i] = cv::Point(cvRound(m_polygon[i].x), cvRound(m_polygon[i].y));
    }
    // Takes the area of the full outline, not of the polygon, since Classify compares the two.
    const ShapeType shape = Classify(corners, piece->area, m_classifyScratch);

    if (showPreview && shape != ShapeType::None) {
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{corners}, 0,
                         cv::Scalar(0, 255, 0, 255), 3);
        cv::putText(sourceMat, std::string(ShapeName(shape)), cv::Point(piece->center),
                    cv::FONT_HERSHEY_COMPLEX, 1.0, cv::Scalar(0, 0, 255, 255), 2);
    }
    // Splicing moves the list node together with its corner vector, so later frames reuse that
    // storage; a new entry is made only when no spare is left.
    if (m_spareShapes.empty())
        m_spareShapes.emplace_back();
    recognizedData.splice(recognizedData.end(), m_spareShapes, m_spareShapes.begin());
    recognizedData.back().first = shape;
    recognizedData.back().second.assign(corners.begin(), corners.end());
}

// Fires for an empty list as well, which tells listeners that no piece is in view.
void ShapeRecognizer::OnProcessComplete() {
    onRecognise.Invoke(recognizedData);
}

// Runs on the caller's thread without firing onRecognise. With showPreview set it overwrites
// rgbaFrame with the edge image and overlays, and the next call replaces the contents of the
// returned list.
const ShapeRecognizer::ShapeList& ShapeRecognizer::AnalyseFrame(cv::Mat& rgbaFrame) {
    if (processedMat.empty() || processedMat.size() != rgbaFrame.size())
        OnInitialized(rgbaFrame);
    ProcessCameraMat(rgbaFrame);
    return recognizedData;
}

void ShapeRecognizer::Register(platform::ComponentRegistry& registry) {
    // The builder that RegisterBase returns still refers to the ShapeRecognizer entry, so the
    // field is added there and not to the base's.
    RecognizerBaseClass::RegisterBase(registry.Register<ShapeRecognizer>("ShapeRecognizer"))
        .Field("onRecognise", &ShapeRecognizer::onRecognise);
}

}  // namespace Orvo::OpenCV
