/*
 * Shows camera trouble, or a passing note about the virtual table, on a banner kept across
 * screens. InstallCameraNotice builds the hidden banner and hooks Tell into the default camera
 * settings; ShowFor sets text, layout, visibility and deadline together, and OnFrame takes a timed
 * note down. The hook refers to the notice directly, so the banner must stay alive as long as
 * cameras can report.
 */
#include "app/camera_notice.h"

#include "platform/runtime.h"
#include "platform/widgets/image.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/text.h"

namespace tilebook {
namespace {

constexpr const char* kVirtualTableLine =
    "No camera found: the virtual table stands in for it. Move its pieces with the mouse.";

const platform::LayoutRect kCard{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 240.0f}, {-80.0f, 330.0f}};
const platform::LayoutRect kStrip{{0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, -24.0f}, {-80.0f, 170.0f}};

std::string LineFor(const platform::CameraStatus& status) {
    if (status.code == platform::CameraErrorCode::Lost)
        return "The camera stopped working: " + status.message + ". Plug it back in; it is tried again.";
    return "The camera could not be opened: " + status.message;
}

}  // namespace

void CameraNotice::Tell(const platform::CameraStatus& status) {
    // A negative m_hideAt marks a lasting line. That kind alone is cleared when a camera is ready;
    // a timed note is left to run out.
    if (!status.ready) {
        ShowFor(LineFor(status), -1.0f);
    } else if (m_hideAt < 0.0 && !m_message.empty()) {
        // The camera works again: a lasting line about its failure goes.
        ShowFor("", -1.0f);
    }
}

void CameraNotice::ShowFor(const std::string& message, float seconds) {
    m_message = message;
    // At game time 20, a note of 8 seconds gets the deadline 28; a negative duration becomes -1,
    // which OnFrame ignores.
    m_hideAt = seconds < 0.0f ? -1.0 : runtime().clock().GameTime() + seconds;
    // A failure is a card over the upper part of the screen, where a camera screen shows its
    // preview; a passing note is a strip along the bottom that leaves the screen usable.
    object().layout() = seconds < 0.0f ? kCard : kStrip;
    object().SetActive(!message.empty());
    if (platform::Object* line = object().Find("Line")) {
        if (auto* text = line->GetComponent<platform::widgets::Text>())
            text->SetText(message);
    }
}

void CameraNotice::OnFrame() {
    if (m_hideAt >= 0.0 && runtime().clock().GameTime() >= m_hideAt)
        ShowFor("", -1.0f);
}

CameraNotice& InstallCameraNotice(platform::Runtime& runtime, bool virtualTable) {
    platform::Object& canvas = runtime.CreateObject("CameraNotice");
    canvas.AddComponent<platform::widgets::Canvas>().referenceSize = {1080.0f, 1920.0f};
    platform::Object& banner = canvas.AddChild("Banner");
    banner.layout() = kCard;
    auto& back = banner.AddComponent<platform::widgets::Image>();
    back.shape = platform::widgets::ImageShape::RoundedRectangle;
    back.cornerRadius = 36.0f;
    back.color = {0.16f, 0.14f, 0.3f, 0.94f};
    platform::Object& line = banner.AddChild("Line");
    line.layout() = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {-72.0f, -40.0f}};
    auto& text = line.AddComponent<platform::widgets::Text>();
    text.fontSize = 42.0f;
    text.color = {1.0f, 1.0f, 1.0f, 1.0f};
    auto& notice = banner.AddComponent<CameraNotice>();
    runtime.KeepAcrossScreens(canvas);
    banner.SetActive(false);

    // Starts from the current defaults so that replacing onStatus leaves the other settings as
    // they were.
    platform::CameraDefaults defaults = platform::CameraFrameHelper::Defaults();
    // The virtual table is said once, when the first camera screen opens it.
    defaults.onStatus = [&notice, virtualTable, said = false](const platform::CameraStatus& status) mutable {
        // Tell goes first: when a camera recovers it empties the lasting failure line, and the
        // virtual table's line is shown only over an empty message. Until it has been shown, a
        // later ready status tries again.
        notice.Tell(status);
        if (status.ready && virtualTable && !said && notice.Message().empty()) {
            notice.ShowFor(kVirtualTableLine, CameraNotice::kPassingSeconds);
            said = true;
        }
    };
    platform::CameraFrameHelper::SetDefaults(std::move(defaults));
    return notice;
}

}  // namespace tilebook
