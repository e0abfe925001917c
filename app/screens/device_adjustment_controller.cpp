/*
 * Polls a process-wide recognizer flag every frame and turns its changes into what the screen
 * shows. OnStart clears the flag, and OnFrame compares it with hasAdjusted to tell a new find from
 * a lasting one, after passing any new camera picture to a widget. The button operations lead to
 * LoadMenu without looking at the flag, so the screen can be left with no board found.
 */
#include "app/screens/device_adjustment_controller.h"

#include "platform/audio/audio_player.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/widgets/raw_image.h"
#include "recognition/template_recognizer.h"

namespace {
constexpr const char* kMenuScreen = "MainMenuLandscape";
}

void DeviceAdjustmentController::OnStart() {
    // The flag is process-wide and may still say what an earlier screen's camera saw: this screen
    // waits for its own camera to find the board.
    Orvo::OpenCV::TemplateRecognizer::isDeviceAdjustedProperly = false;
    if (adjustmentMessageParent)
        adjustmentMessageParent->SetActive(true);
    if (nextbuttonParent)
        nextbuttonParent->SetActive(false);
}

void DeviceAdjustmentController::OnFrame() {
    ShowCameraPicture();
    if (Orvo::OpenCV::TemplateRecognizer::isDeviceAdjustedProperly) {
        // The find was handled in an earlier frame: without this return the sound would start
        // again in each frame the board stays in view.
        if (hasAdjusted)
            return;
        if (nextbuttonParent)
            nextbuttonParent->SetActive(true);
        if (adjustmentMessageParent)
            adjustmentMessageParent->SetActive(false);
        if (audioSource && !adjustmentSound.empty())
            audioSource->PlayOneShot(adjustmentSound);
        hasAdjusted = true;
        return;
    }
    if (adjustmentMessageParent)
        adjustmentMessageParent->SetActive(true);
    if (nextbuttonParent)
        nextbuttonParent->SetActive(false);
    // Makes the next sighting count as a new find.
    hasAdjusted = false;
}

void DeviceAdjustmentController::ShowCameraPicture() {
    // Without a new picture in this frame the widget keeps the one it has.
    if (!cameraHelper || !cameraView || !cameraHelper->IsPlaying() || !cameraHelper->DidUpdateThisFrame())
        return;
    // The frame is the camera's own: copied into the widget's texture, never changed.
    (void)cameraView->SetMatrix(cameraHelper->GetMat());
}

void DeviceAdjustmentController::PressNextButton() {
    LoadMenu();
}

void DeviceAdjustmentController::PressedSkipButton() {
    LoadMenu();
}

void DeviceAdjustmentController::PressSkip() {
    ++currentSkipIndex;
    // With 3 set, presses one and two only count and the third loads. The count is not reset, so
    // after a failed load each further press tries again.
    if (currentSkipIndex >= totalSkipCount)
        LoadMenu();
}

void DeviceAdjustmentController::LoadMenu() {
    // A failed load is logged by the screen manager and this screen stays.
    (void)runtime().screens().Load(kMenuScreen);
}

void DeviceAdjustmentController::Register(platform::ComponentRegistry& registry) {
    registry.Register<DeviceAdjustmentController>("DeviceAdjustmentController")
        .Field("audioSource", &DeviceAdjustmentController::audioSource)
        .Field("adjustmentSound", &DeviceAdjustmentController::adjustmentSound)
        .Field("nextbuttonParent", &DeviceAdjustmentController::nextbuttonParent)
        .Field("adjustmentMessageParent", &DeviceAdjustmentController::adjustmentMessageParent)
        .Field("cameraHelper", &DeviceAdjustmentController::cameraHelper)
        .Field("cameraView", &DeviceAdjustmentController::cameraView)
        .Field("totalSkipCount", &DeviceAdjustmentController::totalSkipCount, 1, 100)
        .Operation("PressNextButton", &DeviceAdjustmentController::PressNextButton)
        .Operation("PressedSkipButton", &DeviceAdjustmentController::PressedSkipButton)
        .Operation("PressSkip", &DeviceAdjustmentController::PressSkip);
}
