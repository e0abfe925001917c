/*
 * Tries page recognition on live camera frames and shows how well the page matches four known
 * pictures. The frame side looks for an outer outline and the page within it, and stores both with
 * a copy of the frame as a snapshot. On the main thread a repeating call takes the newest
 * snapshot, straightens the page and scores the current sheet's pictures against it, using the
 * slider's threshold. The two sides meet in m_snapshot, which is read and replaced under
 * m_shareLock.
 */
#include "book/recognition_test_screen.h"
#include "recognition/contour_helpers.h"
#include "recognition/template_codecs.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/texture.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"
#include "recognition/utilities.h"

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <string>

namespace Orvo::OpenCV {
namespace {

constexpr float kStartThreshold = 0.38f;
constexpr float kStartImageValue = 4.0f;

}  // namespace

TemplateRecognizerTest::TemplateRecognizerTest() = default;

TemplateRecognizerTest::~TemplateRecognizerTest() {
    // The thread has to stop in this body: once it ends, this class's mats are destroyed and
    // virtual calls no longer reach its overrides.
    StopThread();
}

void TemplateRecognizerTest::OnStart() {
    if (m_thresholdSlider)
        m_thresholdSlider->SetValue(kStartThreshold);
    if (m_imageSlider)
        m_imageSlider->SetValue(kStartImageValue);
    if (m_squareImg)
        m_squareImg->object().SetActive(false);
    if (m_matchImg)
        m_matchImg->object().SetActive(false);
    mask = Utilities::GenerateMask(templateSize, 2);
    recognizedData = TemplateList{};
    for (cv::Mat& matrix : squareHsvMatList) matrix = cv::Mat();
    // StopButton also runs on a timer, so the match result keeps following the camera without a
    // press.
    ScheduleRepeating("StopButton", 3.0f, 0.5f, [this] { StopButton(); });
    RecognizerBaseClass::OnStart();
}

void TemplateRecognizerTest::Allocate(cv::Size frameSize) {
    perspectiveSquare.create(templateSize, templateSize, CV_8UC4);
    similarityTestMat.create(templateSize, templateSize, CV_8UC1);
    processedMat1.create(frameSize, CV_8UC1);
    processedMat2.create(frameSize, CV_8UC1);
    processedMat3.create(frameSize, CV_8UC1);
    // A 640 x 480 frame gives an area of 307200 and a centre of (320, 240). The halves are integer
    // divisions, so a width of 641 also gives 320.
    currTotalArea = static_cast<double>(frameSize.width * frameSize.height);
    centerPoint = cv::Point2d(frameSize.width / 2, frameSize.height / 2);
    dilateKernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
    erodeKernel = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3), cv::Point(-1, -1));
}

void TemplateRecognizerTest::OnInitialized(const cv::Mat& cameraMat) {
    Allocate(cameraMat.size());
}

void TemplateRecognizerTest::OnDisposed() {
    perspectiveSquare.release();
    similarityTestMat.release();
    processedMat1.release();
    processedMat2.release();
    processedMat3.release();
    dilateKernel.release();
    erodeKernel.release();
    for (cv::Mat& matrix : squareHsvMatList) matrix.release();
    // Zero marks the buffers as gone, which makes AnalyseFrame allocate them again if another
    // frame arrives.
    currTotalArea = 0.0;
}

void TemplateRecognizerTest::AnalyseFrame(cv::Mat& rgbaFrame) {
    // The working mats and the area and centre used to choose contours depend on the frame size,
    // so a change of camera resolution has to renew them before the search.
    if (currTotalArea <= 0.0 || processedMat1.size() != rgbaFrame.size())
        Allocate(rgbaFrame.size());
    ProcessCameraMat(rgbaFrame);
}

// The lock covers only the copying of the pointer. The reader then shares ownership, so its
// snapshot stays alive and unchanged while the frame side publishes newer ones.
std::shared_ptr<const PageSnapshot> TemplateRecognizerTest::LatestSnapshot() const {
    std::lock_guard<std::mutex> lock(m_shareLock);
    return m_snapshot;
}

void TemplateRecognizerTest::ProcessCameraMat(cv::Mat& frame) {
    auto snapshot = std::make_shared<PageSnapshot>();
    // Copied before the blur and the drawing below, which change the frame in place; matching
    // needs the unmarked picture.
    frame.copyTo(snapshot->mainmat);
    // Moves the snapshot out, so the local pointer is null afterwards. Fill in everything first
    // and call this once on each way out.
    auto publish = [this, &snapshot] {
        std::lock_guard<std::mutex> lock(m_shareLock);
        m_snapshot = std::move(snapshot);
    };

    cv::GaussianBlur(frame, frame, cv::Size(3, 3), 0);
    cv::cvtColor(frame, processedMat3, cv::COLOR_RGB2GRAY);
    // Two edge pictures come from the same grey image: the low threshold of 30, thickened by the
    // dilation, closes gaps for the contour search, while the stricter one of 70 feeds the
    // preview.
    cv::Canny(processedMat3, processedMat1, 30, 90);
    cv::dilate(processedMat1, processedMat1, dilateKernel);
    cv::Canny(processedMat3, processedMat2, 70, 90);
    cv::morphologyEx(processedMat2, processedMat2, cv::MORPH_CLOSE, dilateKernel);
    if (showPreview)
        cv::cvtColor(processedMat2, frame, cv::COLOR_GRAY2RGBA);

    const std::vector<ContourData> contours = CalculateContourData(processedMat1);
    const ContourData* boundingContour = GetBoundingContour(contours, centerPoint, currTotalArea);
    m_lastCircleCount = 0;
    if (!boundingContour) {
        // Without an outer outline the last page outline is carried over, but boundingContour
        // stays unset, so MyProcessCameraMat stops before matching.
        snapshot->m_secondcontour = m_lastSecondContour;
        publish();
        return;
    }
    if (showPreview)
        DrawPolygon(frame, boundingContour->points, kPreviewRed, 2);
    snapshot->boundingContour = *boundingContour;

    const ContourData* page = FindPageOutline(contours, *boundingContour, currTotalArea, minAreaPerc, 0.0);
    if (!page) {
        // An outer outline without a page in it means that the remembered page no longer holds, so
        // it must not be carried into later snapshots.
        m_lastSecondContour.reset();
        publish();
        return;
    }
    if (showPreview)
        DrawPolygon(frame, page->points, kPreviewBlue, 2);
    snapshot->m_secondcontour = *page;
    m_lastSecondContour = *page;

    // Circles beside the page (the round button of the colouring pages), drawn for the tuner.
    cv::Mat grey;
    // Takes the frame as it stands here: the blurred picture or, with the preview on, the edge
    // picture with both outlines drawn on it.
    cv::cvtColor(frame, grey, cv::COLOR_RGBA2GRAY);
    std::vector<cv::Vec3f> circles;
    try {
        // Accepts radii from 10 to 15 pixels and centres at least 10 pixels apart. A failure here
        // costs only the circles; the outlines already found are still published.
        cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, 2, 10, 160, 50, 10, 15);
    } catch (const cv::Exception& error) {
        spdlog::warn("Circle detection failed: {}", error.what());
        circles.clear();
    }
    for (const cv::Vec3f& circle : circles) {
        const cv::Point2f centre(circle[0], circle[1]);
        // Counts a circle by its centre alone: inside the outer outline's upright rectangle but
        // outside the page's.
        if (RectContains(boundingContour->boundingRect, centre) &&
            !RectContains(page->boundingRect, centre)) {
            cv::circle(frame, cv::Point(cvRound(centre.x), cvRound(centre.y)), cvRound(circle[2]),
                       kPreviewRed, 5);
            ++m_lastCircleCount;
        }
    }
    circles.clear();
    circles.shrink_to_fit();
    publish();
}

// ---- Main thread ----

const SheetTemplate* TemplateRecognizerTest::CurrentPage() const {
    if (sheetTemplateIndex < 0 || sheetTemplateIndex >= static_cast<int>(sheetTemplate.size()))
        return nullptr;
    return &sheetTemplate[static_cast<std::size_t>(sheetTemplateIndex)];
}

float TemplateRecognizerTest::Threshold() const {
    return m_thresholdSlider ? m_thresholdSlider->Value() : kStartThreshold;
}

void TemplateRecognizerTest::StopButton() {
    if (const std::shared_ptr<const PageSnapshot> snapshot = LatestSnapshot()) {
        MyProcessCameraMat(*snapshot);
    } else {
        spdlog::info("First contour null");
    }
    if (m_squareImg)
        m_squareImg->object().SetActive(true);
    if (m_matchImg)
        m_matchImg->object().SetActive(true);
}

// Both outlines are required, even when isTestingEditor selects the outer one. An early return
// leaves the previous texture, sum and text standing.
void TemplateRecognizerTest::MyProcessCameraMat(const PageSnapshot& snapshot) {
    snapshot.mainmat.copyTo(rgbmat);
    if (!snapshot.boundingContour) {
        spdlog::info("First contour null");
        return;
    }
    if (!snapshot.m_secondcontour) {
        spdlog::info("Second contour null");
        return;
    }
    const ContourData& pageContour = isTestingEditor ? *snapshot.boundingContour : *snapshot.m_secondcontour;
    if (!StraightenPage(rgbmat, pageContour, templateSize, perspectiveSquare))
        return;
    // A new texture for each run, so one handed out earlier is not overwritten. It must be set
    // before Pairmatch, which searches finalTexture.
    finalTexture = std::make_shared<platform::Texture>(perspectiveSquare.cols, perspectiveSquare.rows);
    finalTexture->CopyFrom(perspectiveSquare);
    if (m_squareImg)
        m_squareImg->SetTexture(finalTexture);
    m_lastSum = Pairmatch();
    if (m_matchResult)
        m_matchResult->SetText("match: " + std::to_string(m_lastSum));
}

// Adds up the worth of the pictures found: 1, 3, 5 and 7 by position. Finding the first and third
// gives 1 + 5 = 6, and all four give 16.
int TemplateRecognizerTest::Pairmatch() {
    const SheetTemplate* page = CurrentPage();
    if (!page || page->texture.size() < 4 || !finalTexture) {
        spdlog::warn("The page under test needs four pictures");
        return 0;
    }
    std::shared_ptr<platform::Texture> image = finalTexture;
    int sum = 0;
    for (int k = 0; k < 4; ++k) {
        const std::shared_ptr<platform::Texture>& picture = page->texture[static_cast<std::size_t>(k)];
        if (!picture)
            continue;
        auto [marked, found] = FindMatch(image, *picture, 2 * k + 1);
        // Each search continues on the picture the previous one marked, so the rectangles of all
        // four end up in one image.
        image = std::move(marked);
        sum += found;
    }
    return sum;
}

std::pair<std::shared_ptr<platform::Texture>, int> TemplateRecognizerTest::FindMatch(
    const std::shared_ptr<platform::Texture>& imgTexture, const platform::Texture& tempTexture, int worth) {
    imgTexture->Pixels().copyTo(imgMat);
    tempTexture.Pixels().copyTo(tempMat);
    if (tempMat.empty() || tempMat.rows > imgMat.rows || tempMat.cols > imgMat.cols)
        return {imgTexture, 0};
    // One score for each position where the picture fits completely: a 50-pixel picture in a
    // 200-pixel page gives 200 - 50 + 1 = 151 per direction. The size check above keeps this
    // positive.
    result.create(imgMat.rows - tempMat.rows + 1, imgMat.cols - tempMat.cols + 1, CV_32FC1);
    cv::matchTemplate(imgMat, tempMat, result, cv::TM_CCOEFF_NORMED);
    const float threshold = Threshold();
    // Scores at or below the threshold become 0 and higher ones keep their value. At 0.38, a score
    // of 0.40 stays and 0.38 is cleared, so the loop marks whatever is above zero.
    cv::threshold(result, result, threshold, 1, cv::THRESH_TOZERO);
    for (int row = 0; row < result.rows; ++row) {
        const float* line = result.ptr<float>(row);
        for (int col = 0; col < result.cols; ++col) {
            if (line[col] > 0.0f) {
                cv::rectangle(imgMat, cv::Point(col, row), cv::Point(col + tempMat.cols, row + tempMat.rows),
                              kPreviewRed, 2);
                spdlog::info("value {}", line[col]);
            }
        }
    }
    double best = 0.0;
    cv::Point bestAt;
    cv::minMaxLoc(result, nullptr, &best, nullptr, &bestAt);
    spdlog::info("match: ({}, {})", bestAt.x, bestAt.y);
    // However many positions were marked, a picture counts once, by its best score.
    const int found = best > Threshold() ? worth : 0;
    auto marked = std::make_shared<platform::Texture>(imgMat.cols, imgMat.rows);
    marked->CopyFrom(imgMat);
    if (m_matchImg)
        m_matchImg->SetTexture(marked);
    return {marked, found};
}

// Updates the label alone; the next match reads the new value through Threshold().
void TemplateRecognizerTest::OnThresholdSliderValueChange() {
    if (m_thresholdSlider && m_thresholdSliderText)
        m_thresholdSliderText->SetText(fmt::format("{}", m_thresholdSlider->Value()));
}

void TemplateRecognizerTest::OnImageSliderValueChange() {
    if (m_imageSlider && m_imageSliderText)
        m_imageSliderText->SetText(fmt::format("{}", m_imageSlider->Value()));
}

void TemplateRecognizerTest::ResumeButton() {
    const platform::Status status = runtime().screens().LoadIndex(1);
    if (!status.ok())
        spdlog::error("{}: {}", object().Path(), status.message());
}

void TemplateRecognizerTest::Register(platform::ComponentRegistry& registry) {
    // The base class registers its own fields first and returns the registration, to which this
    // class's fields and operations are chained.
    RecognizerBaseClass::RegisterBase(registry.Register<TemplateRecognizerTest>("TemplateRecognizerTest"))
        .Field("templateSize", &TemplateRecognizerTest::templateSize, kMinTemplateSize, kMaxTemplateSize)
        .Field("sheetTemplate", &TemplateRecognizerTest::sheetTemplate)
        .Field("sheetTemplateIndex", &TemplateRecognizerTest::sheetTemplateIndex)
        .Field("minAreaPerc", &TemplateRecognizerTest::minAreaPerc)
        .Field("m_matchResult", &TemplateRecognizerTest::m_matchResult)
        .Field("m_squareImg", &TemplateRecognizerTest::m_squareImg)
        .Field("m_matchImg", &TemplateRecognizerTest::m_matchImg)
        .Field("m_thresholdSlider", &TemplateRecognizerTest::m_thresholdSlider)
        .Field("m_thresholdSliderText", &TemplateRecognizerTest::m_thresholdSliderText)
        .Field("m_imageSlider", &TemplateRecognizerTest::m_imageSlider)
        .Field("m_imageSliderText", &TemplateRecognizerTest::m_imageSliderText)
        .Field("isTestingEditor", &TemplateRecognizerTest::isTestingEditor)
        .Operation("StopButton", &TemplateRecognizerTest::StopButton)
        .Operation("OnThresholdSliderValueChange", &TemplateRecognizerTest::OnThresholdSliderValueChange)
        .Operation("OnImageSliderValueChange", &TemplateRecognizerTest::OnImageSliderValueChange)
        .Operation("ResumeButton", &TemplateRecognizerTest::ResumeButton);
}

}  // namespace Orvo::OpenCV
