/*
 * Turns a click into a still picture: the click handler fetches the frame source's matrix, and the
 * texture builder checks it, rotates it and copies it into a new texture. That one texture is then
 * shared by the last-picture member, the view and the processor. The registration binds the
 * configured pointers and the click operation to the names a layout uses.
 */
#include "recognition/captured_image_controller.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/texture.h"
#include "platform/widgets/raw_image.h"

#include <spdlog/spdlog.h>
#include <opencv2/core.hpp>

namespace Orvo::OpenCV {

void CapturedImageController::OnClick() {
    spdlog::info("Click");
    if (!frameSource)
        return;
    const cv::Mat& current = frameSource->GetMat();
    if (current.empty())
        return;
    // The returned picture is not needed here: a refused frame has already been logged.
    CreateTexture(current);
}

std::shared_ptr<platform::Texture> CapturedImageController::CreateTexture(const cv::Mat& mat) {
    spdlog::info("create texture");
    if (mat.empty() || mat.type() != CV_8UC4) {
        spdlog::error("CapturedImageController: the frame to capture is not an RGBA picture");
        return nullptr;
    }
    cv::Mat rotated;
    cv::rotate(mat, rotated, cv::ROTATE_90_CLOCKWISE);
    // The quarter-turn swaps the sides, so the size must come from the rotated matrix: a 640 by
    // 480 frame makes a picture 480 wide and 640 high.
    auto picture = std::make_shared<platform::Texture>(rotated.cols, rotated.rows);
    picture->CopyFrom(rotated);
    // Stored before the view and the processor are called, so LastPicture() already gives the new
    // picture while they run.
    m_lastPicture = picture;
    if (capturedView)
        capturedView->SetTexture(picture);
    if (imageProcessor)
        imageProcessor->ProcessImage(picture);
    return picture;
}

void CapturedImageController::Register(platform::ComponentRegistry& registry) {
    registry.Register<CapturedImageController>("CapturedImageController")
        .Field("capturedView", &CapturedImageController::capturedView)
        .Field("frameSource", &CapturedImageController::frameSource)
        .CustomField(
            "imageProcessor",
            [](CapturedImageController& controller, const nlohmann::json& value, platform::LoadContext& ctx) {
                if (value.is_null()) {
                    controller.imageProcessor = nullptr;
                    return true;
                }
                platform::Object* object = nullptr;
                if (!platform::FieldCodec<platform::Object*>::Read(value, object, ctx))
                    return false;
                // A read that succeeds without yielding an object ends in the same failure as an
                // object lacking the component; only an explicit null leaves the processor unset
                // without an error.
                controller.imageProcessor =
                    object ? object->GetComponent<CapturedPictureProcessor>() : nullptr;
                if (!controller.imageProcessor) {
                    return ctx.Fail("imageProcessor: the object has no page processor component");
                }
                return true;
            })
        .Operation("OnClick", &CapturedImageController::OnClick);
}

}  // namespace Orvo::OpenCV
