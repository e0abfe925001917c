/*
 * Checks how the camera helper opens a source, hands out frames and reports trouble, using a
 * scripted source instead of a camera. A test pushes frames into the source, initializes the
 * helper, steps the runtime and then looks at the helper's current frame and at counters fed by
 * its events. A step takes at most one frame from the queue, so the number of steps decides which
 * frame is current. Options and process-wide defaults are set before Initialize, which is when the
 * request goes to the source.
 */
#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace platform {
namespace {

// One even colour, so a single pixel is enough to tell frames apart. cv::Mat takes rows before
// columns, hence height first.
cv::Mat Frame(int level, int width = 8, int height = 6) {
    return cv::Mat(height, width, CV_8UC4, cv::Scalar(level, level, level, 255));
}

int Level(const cv::Mat& frame) {
    // -1 lies outside the range of a byte, so a missing frame cannot pass for a pushed one.
    return frame.empty() ? -1 : frame.at<cv::Vec4b>(0, 0)[0];
}

// A camera on a fresh screen object with a scripted source, and counters of its three events.
struct ScriptedCamera {
    // The source is handed to the helper, and the raw pointer is taken before the move because
    // `owned` is null afterwards. The listeners capture `this`, so the struct has to stay where it
    // was built and must not be copied or moved.
    explicit ScriptedCamera(Runtime& runtime) {
        helper = &runtime.CreateObject("Camera").AddComponent<CameraFrameHelper>();
        auto owned = std::make_unique<ScriptedFrameSource>();
        source = owned.get();
        helper->SetFrameSource(std::move(owned));
        helper->onInitialized.AddListener([this] { ++initialized; });
        helper->onDisposed.AddListener([this] { ++disposed; });
        helper->onErrorOccurred.AddListener([this](int code) { errors.push_back(code); });
    }
    // Belongs to an object of the runtime, so it must not be used once that object is destroyed.
    CameraFrameHelper* helper;
    // Owned by the helper; kept here to push frames and to stage failures.
    ScriptedFrameSource* source;
    int initialized = 0;
    int disposed = 0;
    std::vector<int> errors;
};

TEST(CameraFrameHelper, NewFrameIsSeenOnlyInTheTickItArrives) {
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.source->Push(Frame(10));
    camera.helper->Initialize();
    EXPECT_TRUE(camera.helper->IsInitialized());
    EXPECT_TRUE(camera.helper->IsPlaying());
    EXPECT_EQ(camera.initialized, 1);
    EXPECT_EQ(Level(camera.helper->GetMat()), 10)
        << "the first frame is there when the screen hears of the camera";

    runtime.Step();
    EXPECT_FALSE(camera.helper->DidUpdateThisFrame()) << "no frame was pushed for this tick";

    // Two frames wait at once. The helper takes one per tick and neither skips to the newest nor
    // drops one.
    camera.source->Push(Frame(20));
    camera.source->Push(Frame(30));
    runtime.Step();
    EXPECT_TRUE(camera.helper->DidUpdateThisFrame());
    EXPECT_EQ(Level(camera.helper->GetMat()), 20);
    runtime.Step();
    EXPECT_TRUE(camera.helper->DidUpdateThisFrame());
    EXPECT_EQ(Level(camera.helper->GetMat()), 30) << "one frame per tick, in push order";
    runtime.Step();
    EXPECT_FALSE(camera.helper->DidUpdateThisFrame());
    EXPECT_EQ(Level(camera.helper->GetMat()), 30) << "the current frame stays until the next one";
    // Frame 10 was taken by Initialize itself, 20 and 30 by steps; the ticks without a frame add
    // nothing.
    EXPECT_EQ(camera.helper->FramesTaken(), 3);
}

TEST(CameraFrameHelper, PausedCameraTakesNoFramesUntilItPlaysAgain) {
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.helper->Initialize();
    camera.helper->Pause();
    camera.source->Push(Frame(40));
    runtime.Steps(3);
    EXPECT_FALSE(camera.helper->IsPlaying());
    EXPECT_FALSE(camera.helper->DidUpdateThisFrame());
    // The frame waits in the source while the helper is paused and is not lost.
    EXPECT_EQ(camera.source->Pending(), 1u);
    camera.helper->Play();
    runtime.Step();
    EXPECT_TRUE(camera.helper->DidUpdateThisFrame());
    EXPECT_EQ(Level(camera.helper->GetMat()), 40);
}

TEST(CameraFrameHelper, WaitsForASlowCameraAndTimesOut) {
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.source->SetReady(false);
    camera.helper->Initialize();
    EXPECT_TRUE(camera.helper->IsInitializing());
    // Half a second of waiting, which is still within the default timeout.
    runtime.Steps(30);
    EXPECT_EQ(camera.initialized, 0);
    camera.source->SetReady(true);
    runtime.Step();
    EXPECT_EQ(camera.initialized, 1);
    EXPECT_TRUE(camera.helper->IsInitialized());

    ScriptedCamera never(runtime);
    never.source->SetReady(false);
    never.helper->initializeTimeout = 1.0f;
    never.helper->Initialize();
    // 90 steps are 1.5 s, past the timeout of 1 s. The error list holds a single entry, so the
    // frames after the timeout do not report it again.
    runtime.Steps(90);
    EXPECT_EQ(never.initialized, 0);
    EXPECT_FALSE(never.helper->IsInitializing());
    EXPECT_EQ(never.errors, std::vector<int>{static_cast<int>(CameraErrorCode::Timeout)});
}

TEST(CameraFrameHelper, FailuresAreReportedThroughTheErrorEvent) {
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.source->FailNextOpen("no such camera");
    camera.helper->Initialize();
    EXPECT_FALSE(camera.helper->IsInitialized());
    EXPECT_EQ(camera.errors, std::vector<int>{static_cast<int>(CameraErrorCode::OpenFailed)});

    // The staged failure applies to one opening, so the same helper can be initialized again and
    // succeeds.
    camera.helper->Initialize();
    ASSERT_TRUE(camera.helper->IsInitialized());
    camera.source->ReportLost("unplugged");
    // Three steps, so that a loss reported anew on each tick would show as more than two errors.
    runtime.Steps(3);
    EXPECT_EQ(camera.errors.size(), 2u);
    EXPECT_EQ(camera.errors.back(), static_cast<int>(CameraErrorCode::Lost)) << "reported once";

    auto& unknown = runtime.CreateObject("Unknown").AddComponent<CameraFrameHelper>();
    std::vector<int> unknownErrors;
    unknown.onErrorOccurred.AddListener([&](int code) { unknownErrors.push_back(code); });
    // No source was handed over here, so the helper makes its own from this text. A path that does
    // not exist has its own error code, apart from a source that is found but fails to open.
    unknown.source = "/no/such/camera/file.avi";
    unknown.Initialize();
    EXPECT_FALSE(unknown.IsInitialized());
    EXPECT_EQ(unknownErrors, std::vector<int>{static_cast<int>(CameraErrorCode::SourceNotFound)});
}

TEST(CameraFrameHelper, ReinitialisingAndDestroyingReleaseTheCameraOnce) {
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.helper->Initialize();
    // Works as a dispose followed by a new opening, which gives two openings but one closing so
    // far.
    camera.helper->Initialize();
    EXPECT_EQ(camera.initialized, 2);
    EXPECT_EQ(camera.disposed, 1) << "the open camera is released before it opens again";
    EXPECT_EQ(camera.source->OpenCount(), 2);
    EXPECT_EQ(camera.source->CloseCount(), 1);

    camera.helper->Dispose();
    // A second Dispose finds nothing open and raises no event: one from the reopening and one from
    // the first Dispose make two.
    camera.helper->Dispose();
    EXPECT_EQ(camera.disposed, 2);
    EXPECT_TRUE(camera.helper->GetMat().empty());

    camera.helper->Initialize();
    // The count is kept in the test's own struct, so it can still be read after the helper is
    // gone.
    int disposedBefore = camera.disposed;
    runtime.Destroy(camera.helper->object());
    EXPECT_EQ(camera.disposed, disposedBefore + 1) << "destroying the camera releases it";
    // The runtime must be able to run a frame after the camera object was destroyed.
    runtime.Step();
}

TEST(CameraFrameHelper, FlipsAreAppliedToEveryFrame) {
    struct Case {
        bool horizontal;
        bool vertical;
        int expectedTopLeft;
    };
    // A 2 x 2 frame with levels 1 2 / 3 4.
    cv::Mat frame(2, 2, CV_8UC4);
    // The four levels differ, so the top left pixel alone tells which flip took place: 2 comes
    // from the right, 3 from below and 4 from the opposite corner.
    frame.at<cv::Vec4b>(0, 0) = {1, 1, 1, 255};
    frame.at<cv::Vec4b>(0, 1) = {2, 2, 2, 255};
    frame.at<cv::Vec4b>(1, 0) = {3, 3, 3, 255};
    frame.at<cv::Vec4b>(1, 1) = {4, 4, 4, 255};
    for (const Case& c :
         {Case{false, false, 1}, Case{true, false, 2}, Case{false, true, 3}, Case{true, true, 4}}) {
        Runtime runtime;
        ScriptedCamera camera(runtime);
        camera.helper->flipHorizontal = c.horizontal;
        camera.helper->flipVertical = c.vertical;
        camera.helper->Initialize();
        // The same picture serves all four cases, so the expected levels rely on its pixels
        // staying as they were set above.
        camera.source->Push(frame);
        runtime.Step();
        ASSERT_TRUE(camera.helper->DidUpdateThisFrame());
        EXPECT_EQ(Level(camera.helper->GetMat()), c.expectedTopLeft)
            << "horizontal " << c.horizontal << " vertical " << c.vertical;
    }
}

TEST(CameraFrameHelper, FramesOfAnotherSizeAreFittedToTheRequest) {
    struct Case {
        cv::Size delivered;
        bool fit;
        cv::Size expected;
    };
    for (const Case& c : {Case{{1280, 720}, true, {640, 480}}, Case{{320, 240}, true, {640, 480}},
                          Case{{640, 480}, true, {640, 480}}, Case{{1280, 720}, false, {1280, 720}}}) {
        Runtime runtime;
        ScriptedCamera camera(runtime);
        camera.helper->fitToRequestedSize = c.fit;
        // A wide frame: grey in the middle, white bands at the far left and right.
        cv::Mat frame(c.delivered, CV_8UC4, cv::Scalar(100, 100, 100, 255));
        // colRange gives a view into the frame, so setTo paints the frame itself. At a width of
        // 1280 the bands are 128 pixels wide.
        frame.colRange(0, c.delivered.width / 10).setTo(cv::Scalar(255, 255, 255, 255));
        frame.colRange(c.delivered.width - c.delivered.width / 10, c.delivered.width)
            .setTo(cv::Scalar(255, 255, 255, 255));
        // Pushed before Initialize, which takes the first frame at once, so no step is needed.
        camera.source->Push(frame);
        camera.helper->Initialize();
        const cv::Mat& taken = camera.helper->GetMat();
        ASSERT_EQ(taken.size(), c.expected) << "delivered " << c.delivered << " fit " << c.fit;
        // At 720 high, 4:3 is 960 wide, so 160 pixels go on either side and take the 128-pixel
        // bands with them. Squeezing the whole width into 640 would leave white, 255, at the top
        // left.
        if (c.fit && c.delivered == cv::Size(1280, 720)) {
            // 16:9 cut to 4:3 about the centre: the outer tenths are gone.
            EXPECT_EQ(Level(taken), 100);
        }
    }
}

TEST(CameraFrameHelper, RequestReachesTheSource) {
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.helper->requestedIsFrontFacing = false;
    camera.helper->requestedWidth = 1280;
    camera.helper->requestedHeight = 720;
    camera.helper->Initialize();
    EXPECT_FALSE(camera.source->LastRequest().frontFacing);
    EXPECT_EQ(camera.source->LastRequest().width, 1280);
    EXPECT_EQ(camera.source->LastRequest().height, 720);
}

// Sets the process-wide camera defaults for one test and puts the previous ones back.
class ScopedCameraDefaults {
  public:
    // The previous defaults are copied in the initializer list, before the body replaces them; the
    // other way round they would be lost.
    explicit ScopedCameraDefaults(CameraDefaults defaults) : m_previous(CameraFrameHelper::Defaults()) {
        CameraFrameHelper::SetDefaults(std::move(defaults));
    }
    // Runs as well when a failed ASSERT leaves the test early, so one test's defaults do not leak
    // into the next.
    ~ScopedCameraDefaults() { CameraFrameHelper::SetDefaults(m_previous); }

  private:
    CameraDefaults m_previous;
};

TEST(CameraFrameHelper, TheAppsDefaultsMirrorFitAndSizeEveryScreensCamera) {
    cv::Mat frame(2, 2, CV_8UC4);
    frame.at<cv::Vec4b>(0, 0) = {1, 1, 1, 255};
    frame.at<cv::Vec4b>(0, 1) = {2, 2, 2, 255};
    frame.at<cv::Vec4b>(1, 0) = {3, 3, 3, 255};
    frame.at<cv::Vec4b>(1, 1) = {4, 4, 4, 255};
    struct Case {
        bool mirror;
        bool screenFlip;
        int expectedTopLeft;
    };
    // The mirror flips on top of the screen's own flip: both together cancel out.
    for (const Case& c : {Case{true, false, 2}, Case{true, true, 1}, Case{false, true, 2}}) {
        CameraDefaults defaults;
        defaults.mirrorHorizontal = c.mirror;
        // Stands before the runtime and the camera, so the defaults are in place when the helper
        // is made and are put back after both are gone.
        ScopedCameraDefaults scoped(defaults);
        Runtime runtime;
        ScriptedCamera camera(runtime);
        camera.helper->requestedWidth = 0;
        camera.helper->requestedHeight = 0;
        camera.helper->flipHorizontal = c.screenFlip;
        camera.helper->Initialize();
        camera.source->Push(frame);
        runtime.Step();
        EXPECT_EQ(Level(camera.helper->GetMat()), c.expectedTopLeft)
            << "mirror " << c.mirror << " flip " << c.screenFlip;
    }

    CameraDefaults defaults;
    // The capture size goes to the camera, while the helper's own request stays at 640 x 480 and
    // decides the size of the frames handed out.
    defaults.captureWidth = 1280;
    defaults.captureHeight = 720;
    defaults.fitToRequestedSize = true;
    ScopedCameraDefaults scoped(defaults);
    Runtime runtime;
    ScriptedCamera camera(runtime);
    camera.source->Push(cv::Mat(720, 1280, CV_8UC4, cv::Scalar(9, 9, 9, 255)));
    camera.helper->Initialize();
    EXPECT_EQ(camera.source->LastRequest().width, 1280) << "the capture size is asked of the camera";
    EXPECT_EQ(camera.helper->GetMat().size(), cv::Size(640, 480)) << "and frames come at the screen's size";
}

TEST(CameraFrameHelper, AnUnpluggedCameraIsSaidAndOpenedAgainUntilItDelivers) {
    // The status callback writes here by reference, so this is declared before the defaults and
    // the runtime that may call it.
    std::vector<std::pair<bool, std::string>> told;
    CameraDefaults defaults;
    defaults.onStatus = [&](const CameraStatus& status) {
        told.emplace_back(status.ready, status.message);
        EXPECT_EQ(status.described, "scripted frames");
        if (!status.ready) {
            EXPECT_EQ(status.code, CameraErrorCode::Lost);
        }
    };
    ScopedCameraDefaults scoped(defaults);
    // A step of a tenth of a second makes the 2 s between tries 20 steps; the 21 steps used below
    // leave one to spare.
    Runtime runtime({.fixedStep = 0.1});
    ScriptedCamera camera(runtime);
    camera.helper->Initialize();
    ASSERT_TRUE(camera.helper->IsInitialized());
    camera.source->ReportLost("unplugged");
    camera.source->FailNextOpen("still unplugged");
    runtime.Steps(2);
    EXPECT_FALSE(camera.helper->IsPlaying());
    // One status came from the opening and one from the loss; the second step after the loss adds
    // none.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], (std::pair<bool, std::string>{false, "unplugged"}));

    // The first try, 2 s after the loss, fails; the next one, 2 s later, opens it again.
    runtime.Steps(21);
    // A failed try counts as an opening too: the first Initialize and this try make two.
    EXPECT_EQ(camera.source->OpenCount(), 2);
    EXPECT_FALSE(camera.helper->IsInitialized());
    runtime.Steps(21);
    EXPECT_EQ(camera.source->OpenCount(), 3);
    EXPECT_TRUE(camera.helper->IsPlaying());
    EXPECT_EQ(camera.initialized, 2) << "the screen hears of the camera again and sizes itself anew";
    EXPECT_EQ(told.back(), (std::pair<bool, std::string>{true, ""}));
    camera.source->Push(Frame(7));
    runtime.Step();
    EXPECT_TRUE(camera.helper->DidUpdateThisFrame());
    EXPECT_EQ(Level(camera.helper->GetMat()), 7);
}

}  // namespace
}  // namespace platform
