// The shape recognizer, with its buffers kept from frame to frame, against the same analysis
// written plainly with OpenCV's calls and fresh lists, over the frames of the shape sweep: every
// result and every preview must be identical.

#include "recognizer_scenes.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::RecognizerBaseClass;
using Orvo::OpenCV::ShapeRecognizer;
using Shape = ShapeRecognizer::ShapeType;

struct SweepFrame {
    std::string name;
    cv::Mat rgba;
};

// The shape sweep: every shape at the nominal pose, then seeded random poses, lights and camera
// faults with a shape on most frames, an empty board on some.
const std::vector<SweepFrame>& ShapeSweepFrames() {
    static const std::vector<SweepFrame> frames = [] {
        std::vector<SweepFrame> out;
        sim::VirtualTable table;
        std::mt19937 random(4104);
        for (int kind = 0; kind < sim::kShapeKindCount; ++kind) {
            sim::TableScene scene;
            NominalView({640, 480}, scene);
            LayShape(random, static_cast<sim::ShapeKind>(kind), scene);
            out.push_back({"nominal " + sim::ShapeKindName(static_cast<sim::ShapeKind>(kind)) +
                               ", seed 4104: " + Describe(scene),
                           table.Render(scene).rgba});
        }
        for (int index = 0; index < 120; ++index) {
            sim::TableScene scene;
            const cv::Size size = index % 10 == 9 ? cv::Size(1280, 720) : cv::Size(640, 480);
            RandomView(random, Sweep{}, size, scene);
            if (index % 11 != 5)
                LayShape(random, static_cast<sim::ShapeKind>(index % sim::kShapeKindCount), scene);
            out.push_back({"sweep frame " + std::to_string(index) + ", seed 4104: " + Describe(scene),
                           table.Render(scene).rgba});
        }
        return out;
    }();
    return frames;
}

// The piece's polygon as the recognizer finds it, with OpenCV's calls; empty when there is none.
struct PlainResult {
    ShapeRecognizer::ShapeList shapes;
    std::vector<cv::Point> polygon;
    float pieceArea = 0.0f;
};

// The shape analysis written with OpenCV's own calls and fresh lists: the reference for the
// recognizer's kept buffers.
PlainResult PlainAnalysis(cv::Mat& sourceMat, bool showPreview) {
    PlainResult result;
    const cv::Mat dilateKernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3), cv::Point(-1, -1));
    const double total = static_cast<double>(sourceMat.cols * sourceMat.rows);
    const cv::Point2d centre(sourceMat.cols / 2, sourceMat.rows / 2);
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_RGBA2GRAY);
    cv::GaussianBlur(sourceMat, sourceMat, cv::Size(5, 5), 0);
    cv::Canny(sourceMat, sourceMat, 40, 120);
    cv::dilate(sourceMat, sourceMat, dilateKernel);
    const cv::Mat processed = sourceMat.clone();
    cv::cvtColor(sourceMat, sourceMat, cv::COLOR_GRAY2RGBA);
    const auto contours = RecognizerBaseClass::CalculateContourData(processed);
    const auto* board = RecognizerBaseClass::GetBoundingContour(contours, centre, total);
    if (!board)
        return result;
    if (showPreview)
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{board->points}, 0,
                         cv::Scalar(255, 0, 0, 255), 3);
    const Orvo::OpenCV::ContourData* piece = nullptr;
    for (const auto& contour : contours) {
        if (&contour == board || contour.orientation != 1 || !(contour.area < board->area * 0.5f))
            continue;
        if (!((board->boundingRect & contour.boundingRect).area() > 0.5 * contour.boundingRect.area()))
            continue;
        if (!piece || contour.area > piece->area)
            piece = &contour;
    }
    if (!piece)
        return result;
    std::vector<cv::Point2f> points(piece->points.begin(), piece->points.end()), polygon;
    cv::approxPolyDP(points, polygon, 0.025 * cv::arcLength(points, true), true);
    for (const auto& p : polygon) result.polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    result.pieceArea = piece->area;
    // The classification without kept working vectors.
    const Shape shape = ShapeRecognizer::Classify(result.polygon, piece->area);
    if (showPreview && shape != Shape::None) {
        cv::drawContours(sourceMat, std::vector<std::vector<cv::Point>>{result.polygon}, 0,
                         cv::Scalar(0, 255, 0, 255), 3);
        cv::putText(sourceMat, std::string(ShapeRecognizer::ShapeName(shape)), cv::Point(piece->center),
                    cv::FONT_HERSHEY_COMPLEX, 1.0, cv::Scalar(0, 0, 255, 255), 2);
    }
    result.shapes.emplace_back(shape, std::vector<cv::Point2d>(result.polygon.begin(), result.polygon.end()));
    return result;
}

TEST(ShapeRecognizerBuffers, SameResultsAndPreviewAsOpenCvsCallsOnTheShapeSweep) {
    struct Probe : ShapeRecognizer {
        explicit Probe(bool preview) { showPreview = preview; }
    };
    for (bool preview : {false, true}) {
        // One recognizer for the whole sweep, as on a screen: its buffers carry over from frame to frame.
        Probe recognizer(preview);
        int shapes = 0;
        for (const SweepFrame& frame : ShapeSweepFrames()) {
            cv::Mat ours = frame.rgba.clone();
            cv::Mat reference = frame.rgba.clone();
            const PlainResult expected = PlainAnalysis(reference, preview);
            const auto& got = recognizer.AnalyseFrame(ours);
            const std::string where = std::string(preview ? "preview, " : "") + frame.name;
            EXPECT_EQ(got, expected.shapes) << where;
            shapes += static_cast<int>(got.size());
            if (preview) {
                EXPECT_EQ(cv::norm(ours, reference, cv::NORM_INF), 0.0) << "preview differs, " << where;
            }
        }
        EXPECT_GT(shapes, 100) << (preview ? "preview" : "no preview");
    }
}

}  // namespace
