/*
 * Analyses frames for tiles and loads the configured screen when the first result has value 1.
 * Templates are prepared once and buffers allocated for the camera's size; each frame then goes
 * through the processing step, and the completion step reads its result. A still request sets an
 * atomic flag, which makes the processing step copy the frame; the completion step turns that copy
 * into a texture and clears the flag. AnalyseFrame runs the processing without the completion
 * step, so it neither shows a still nor loads a screen.
 */
#include "recognition/done_button_recogniser.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/texture.h"
#include "platform/widgets/raw_image.h"

#include <spdlog/spdlog.h>

namespace Orvo::OpenCV {

void DoneButtonRecogniser::PrepareOnce() {
    // Start, initialisation and AnalyseFrame all come through here, so whichever runs first does
    // the work and their order does not matter.
    if (m_prepared)
        return;
    m_analysis.PrepareTemplates(templates, templateSize);
    recognizedData = TemplateList{};
    m_prepared = true;
}

void DoneButtonRecogniser::OnStart() {
    PrepareOnce();
    RecognizerBaseClass::OnStart();
}

void DoneButtonRecogniser::OnInitialized(const cv::Mat& cameraMat) {
    PrepareOnce();
    m_analysis.Allocate(cameraMat.size(), templateSize);
}

void DoneButtonRecogniser::OnDisposed() {
    m_analysis.Release();
}

void DoneButtonRecogniser::PressedClick() {
    buttonFound.store(true);
}

void DoneButtonRecogniser::ProcessCameraMat(cv::Mat& sourceMat) {
    if (buttonFound.load()) {
        // A deep copy, taken before the analysis gets the frame, so the still keeps the
        // unprocessed pixels.
        sourceMat.copyTo(m_still);
        m_stillKept = true;
    }
    // Tested after the copy, so a press made once the analysis has stopped still yields a new
    // still.
    if (imageCaptured)
        return;
    // Starts empty for each frame, so tiles of the previous frame do not linger in the result.
    TemplateList frameResult;
    const TileSettings settings{templateSize, minColorRange, maxColorRange,
                                threshold,    minAreaPerc,   maxAreaPerc};
    // The board flag of the tile recognizer is that recognizer's own; this one only keeps its result.
    m_analysis.Analyse(sourceMat, settings, templates, showPreview, frameResult);
    recognizedData = std::move(frameResult);
}

void DoneButtonRecogniser::CreateTexture(const cv::Mat& sourceMat) {
    // Cleared before the frame is checked, so a refused frame also ends the request and another
    // press is needed.
    buttonFound.store(false);
    if (sourceMat.empty() || sourceMat.type() != CV_8UC4) {
        spdlog::error("DoneButtonRecogniser: no RGBA frame to show as the still");
        return;
    }
    auto picture = std::make_shared<platform::Texture>(sourceMat.cols, sourceMat.rows);
    picture->CopyFrom(sourceMat);
    m_capturedTexture = picture;
    if (capturedImage)
        capturedImage->SetTexture(picture);
    imageCaptured = true;
}

// An empty list or a null first entry counts as not done. Values 3, 1 are not done either, since
// only the front entry is looked at.
bool DoneButtonRecogniser::IsDone(const TemplateList& result) {
    return !result.empty() && result.front() && result.front()->value == 1;
}

void DoneButtonRecogniser::OnProcessComplete() {
    if (m_stillKept) {
        // Lowered first, so one kept frame makes one texture.
        m_stillKept = false;
        CreateTexture(m_still);
    }
    if (isProcessingImage)
        return;
    if (recognizedData.empty())
        return;
    if (IsDone(recognizedData)) {
        // Raised before the load; while it is set, later completions return early and do not load
        // the screen again, though the result still says done.
        isProcessingImage = true;
        const platform::Status status = runtime().screens().Load(sceneName);
        if (!status.ok())
            spdlog::error("DoneButtonRecogniser: cannot load '{}': {}", sceneName, status.message());
    }
}

const TemplateList& DoneButtonRecogniser::AnalyseFrame(cv::Mat& rgbaFrame) {
    PrepareOnce();
    // The size of the edge image tells which frame size the buffers fit, so frames of one size
    // reuse them and a different size allocates again.
    if (!m_analysis.allocated() || m_analysis.boardEdges().size() != rgbaFrame.size()) {
        m_analysis.Allocate(rgbaFrame.size(), templateSize);
    }
    ProcessCameraMat(rgbaFrame);
    return recognizedData;
}

void DoneButtonRecogniser::Register(platform::ComponentRegistry& registry) {
    RecognizerBaseClass::RegisterBase(registry.Register<DoneButtonRecogniser>("DoneButtonRecogniser"))
        .Field("capturedImage", &DoneButtonRecogniser::capturedImage)
        .Field("sceneName", &DoneButtonRecogniser::sceneName)
        .Field("templateSize", &DoneButtonRecogniser::templateSize, kMinTemplateSize, kMaxTemplateSize)
        .Field("minColorRange", &DoneButtonRecogniser::minColorRange)
        .Field("maxColorRange", &DoneButtonRecogniser::maxColorRange)
        .CustomField(
            "templates",
            [](DoneButtonRecogniser& recognizer, const nlohmann::json& value, platform::LoadContext& ctx) {
                return ReadTemplateList(value, recognizer.templates, ctx);
            })
        .Field("threshold", &DoneButtonRecogniser::threshold)
        .Field("minAreaPerc", &DoneButtonRecogniser::minAreaPerc)
        .Field("maxAreaPerc", &DoneButtonRecogniser::maxAreaPerc)
        .Operation("PressedClick", &DoneButtonRecogniser::PressedClick);
}

}  // namespace Orvo::OpenCV
