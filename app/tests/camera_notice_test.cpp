/*
 * Checks what the camera notice says when cameras open, fail or stop. A test installs the notice
 * on the runtime first, then makes a camera whose scripted source opens, fails or reports a loss
 * on demand, and reads the message that results. A failure stays until a camera works, while the
 * virtual-table message passes by itself.
 */
#include "app/camera_notice.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace tilebook {
namespace {

// The notice installed on a fresh runtime, and the process-wide camera defaults put back after.
class CameraNoticeTest : public ::testing::Test {
  protected:
    ~CameraNoticeTest() override { platform::CameraFrameHelper::SetDefaults(m_previous); }

    // A screen camera with a scripted source whose next open fails when `failure` is given.
    platform::CameraFrameHelper& Camera(const std::string& failure = "") {
        auto& helper = m_runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
        auto source = std::make_unique<platform::ScriptedFrameSource>();
        if (!failure.empty())
            source->FailNextOpen(failure);
        source->Push(cv::Mat(480, 640, CV_8UC4, cv::Scalar(0, 0, 0, 255)));
        // Taken before the move, after which the helper owns the source; the pointer is for
        // scripting the camera made last.
        m_source = source.get();
        helper.SetFrameSource(std::move(source));
        return helper;
    }

    // Declared ahead of the runtime so that it is read before a test installs anything.
    platform::CameraDefaults m_previous = platform::CameraFrameHelper::Defaults();
    platform::Runtime m_runtime;
    platform::ScriptedFrameSource* m_source = nullptr;
};

TEST_F(CameraNoticeTest, AFailedCameraIsSaidUntilACameraWorks) {
    CameraNotice& notice = InstallCameraNotice(m_runtime, false);
    platform::CameraFrameHelper& camera = Camera("permission denied");
    camera.Initialize();
    EXPECT_EQ(notice.Message(), "The camera could not be opened: permission denied");
    EXPECT_TRUE(notice.object().IsActiveSelf());
    m_runtime.Steps(600);
    EXPECT_FALSE(notice.Message().empty()) << "a failure stays until it is mended";

    // The scripted failure covers one open, so this second try on the same source succeeds and
    // clears the message.
    camera.Initialize();
    EXPECT_TRUE(notice.Message().empty());
    EXPECT_FALSE(notice.object().IsActiveSelf());

    m_source->ReportLost("device camera 0 stopped delivering frames");
    m_runtime.Step();
    EXPECT_NE(notice.Message().find("The camera stopped working: device camera 0 stopped"), std::string::npos)
        << notice.Message();
}

TEST_F(CameraNoticeTest, TheVirtualTableIsSaidForAFewSecondsWhenACameraOpens) {
    CameraNotice& notice = InstallCameraNotice(m_runtime, true);
    m_runtime.Step();
    EXPECT_TRUE(notice.Message().empty()) << "nothing is said before a screen opens its camera";
    Camera().Initialize();
    EXPECT_NE(notice.Message().find("virtual table"), std::string::npos) << notice.Message();
    // Stops 10 frames short of the passing time at 60 frames a second; the 20 below end 10 frames
    // past it.
    m_runtime.Steps(static_cast<int>(CameraNotice::kPassingSeconds * 60) - 10);
    EXPECT_FALSE(notice.Message().empty());
    m_runtime.Steps(20);
    EXPECT_TRUE(notice.Message().empty());
    Camera().Initialize();
    EXPECT_TRUE(notice.Message().empty()) << "said once, not on every screen";
}

}  // namespace
}  // namespace tilebook
