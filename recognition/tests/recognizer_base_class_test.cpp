/*
 * These tests drive a camera, a preview widget and a recognizer through runtime ticks and check
 * how frames pass to a background worker and how results come back. A frame is pushed into the
 * scripted source, the next tick hands it to the worker if that is idle, and the result reaches
 * the test with a later hand-over. A probe recognizer records both ends of that path and can hold
 * the worker at a gate, so a test can fix the moment at which something else happens. The numbers
 * painted into the frames tell which frame was analysed, dropped or delivered. The later tests
 * stop, restart or destroy the recognizer while its worker is queued or busy.
 */
#include "recognition/recognizer_base_class.h"

#include "app/game_state_manager.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/thread_pool.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace Orvo::OpenCV {
namespace {

// A frame whose first pixel carries a frame number (low byte in red, high byte in green).
cv::Mat NumberedFrame(int number, cv::Size size = {64, 48}) {
    cv::Mat frame(size, CV_8UC4, cv::Scalar(90, 90, 90, 255));
    // Frame 301, for example, is stored as 45 and 1 because 301 = 256 + 45, and FrameNumber reads
    // it back as 45 + (1 << 8). Two bytes hold numbers up to 65535.
    frame.at<cv::Vec4b>(0, 0) = cv::Vec4b(number & 255, number >> 8, 0, 255);
    return frame;
}
int FrameNumber(const cv::Mat& frame) {
    const cv::Vec4b pixel = frame.at<cv::Vec4b>(0, 0);
    return pixel[0] + (pixel[1] << 8);
}

// A recognizer whose analysis the test controls: it can be held inside ProcessCameraMat by a
// gate, and it can be given real work to do. It records what it analysed and what it delivered.
class ProbeRecognizer : public RecognizerBaseClass {
  public:
    using RecognizerBaseClass::StopThread;

    void SetGate(bool open) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_gateOpen = open;
        }
        // Both the worker waiting for the gate and a test waiting in WaitUntilInside sleep on this
        // one condition, so every waiter is woken and each checks its own predicate.
        m_changed.notify_all();
    }
    // Waits until the worker is held inside ProcessCameraMat.
    void WaitUntilInside() {
        // Close the gate before delivering the frame. With an open gate the worker sets and clears
        // m_inside without giving up the mutex, so this wait would never see it true.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    // Returns a copy made under the mutex, because the worker may append to the list while the
    // test looks at the result.
    std::vector<int> Analysed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_analysed;
    }

    // The tests read these fields without the mutex, so the callbacks that write them have to run
    // on the thread that steps the runtime.
    std::vector<int> delivered;
    int initialized = 0;
    int disposed = 0;
    cv::Size initializedSize;
    // Extra work per frame, set before the frames arrive because the worker reads it without a
    // lock.
    int blurRounds = 0;

  protected:
    void ProcessCameraMat(cv::Mat& sourceMat) override {
        const int number = FrameNumber(sourceMat);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_inside = true;
            m_changed.notify_all();
            // Waiting releases the mutex, which lets WaitUntilInside see m_inside and SetGate
            // change m_gateOpen while the worker is held here.
            m_changed.wait(lock, [this] { return m_gateOpen; });
            m_inside = false;
            // The number is recorded before the blur below, so a frame can appear in Analysed()
            // while it is still being worked on. The tests call WaitUntilIdle first when they need
            // finished frames.
            m_analysed.push_back(number);
        }
        // The blur works on a clone, so it costs time without changing the frame that goes to the
        // preview.
        cv::Mat work = sourceMat.clone();
        for (int i = 0; i < blurRounds; ++i) cv::GaussianBlur(work, work, cv::Size(9, 9), 0);
        // Passed to OnProcessComplete without the mutex, so this relies on the two methods not
        // running at the same time for one recognizer.
        m_result = number;
        // What the preview should show afterwards.
        sourceMat.setTo(cv::Scalar(7, 8, 9, 255));
    }
    void OnProcessComplete() override { delivered.push_back(m_result); }
    void OnInitialized(const cv::Mat& cameraMat) override {
        ++initialized;
        initializedSize = cameraMat.size();
    }
    void OnDisposed() override { ++disposed; }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_gateOpen = true;
    bool m_inside = false;
    std::vector<int> m_analysed;
    // No frame has this number, so a delivery without a preceding analysis would show up as -1 in
    // the delivered list.
    int m_result = -1;
};

// A camera with a scripted source, a preview widget and a probe recognizer bound to the camera's
// events, as a screen's layout binds them.
class PipelineTest : public ::testing::Test {
  protected:
    // The debug flag is static and outlives the test, so it is saved here and put back in TearDown
    // to keep one test's choice from reaching the next.
    void SetUp() override { m_savedDebug = GameStateManager::isDebuging; }
    void TearDown() override { GameStateManager::isDebuging = m_savedDebug; }

    // Sets up the whole chain but runs no tick, so a test can still change the source or the probe
    // before its first Step opens the camera. The debug flag is set before the recognizer exists.
    void Build(bool debug, bool firstFrame = true) {
        GameStateManager::isDebuging = debug;
        camera = &runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
        auto owned = std::make_unique<platform::ScriptedFrameSource>();
        // The camera takes ownership of the source in the next statement; this plain pointer is
        // kept so that the test can go on pushing frames.
        source = owned.get();
        camera->SetFrameSource(std::move(owned));
        if (firstFrame)
            source->Push(NumberedFrame(0));
        preview = &runtime.CreateObject("Preview").AddComponent<platform::RawImage>();
        recognizer = &runtime.CreateObject("Recognizer").AddComponent<ProbeRecognizer>();
        recognizer->cameraHelper = camera;
        recognizer->SetPreviewWidget(preview);
        // As layout bindings do, the listeners do nothing once the recognizer is gone.
        std::weak_ptr<void> alive = recognizer->Lifetime();
        // The listeners capture this copy rather than the fixture's member, and test the lifetime
        // token before they touch it.
        ProbeRecognizer* target = recognizer;
        camera->onInitialized.AddListener([alive, target] {
            if (!alive.expired())
                target->OnCameraHelperInitialised();
        });
        camera->onDisposed.AddListener([alive, target] {
            if (!alive.expired())
                target->OnCameraHelperDisposed();
        });
        camera->onErrorOccurred.AddListener([alive, target](int code) {
            if (!alive.expired())
                target->OnCameraHelperErrorOccurred(code);
        });
    }
    // One tick in which frame `number` arrives.
    void Deliver(int number) {
        source->Push(NumberedFrame(number));
        runtime.Step();
    }

    platform::Runtime runtime;
    platform::CameraFrameHelper* camera = nullptr;
    platform::ScriptedFrameSource* source = nullptr;
    platform::RawImage* preview = nullptr;
    ProbeRecognizer* recognizer = nullptr;

  private:
    bool m_savedDebug = true;
};

// Frame 1 is held at the gate while 2, 3 and 4 arrive, so those three never reach the worker. Its
// result waits until frame 5 is handed over, and from then on each new frame brings the result of
// the one before.
TEST_F(PipelineTest, FramesArrivingWhileTheWorkerIsBusyAreDroppedAndEachResultIsDeliveredOnceInOrder) {
    Build(true);
    runtime.Step();  // the screen starts: the camera opens, the worker starts
    ASSERT_EQ(recognizer->initialized, 1);
    EXPECT_EQ(recognizer->initializedSize, cv::Size(64, 48));

    // The gate closes before frame 1 arrives, otherwise the worker could run through it before the
    // test starts to wait.
    recognizer->SetGate(false);
    Deliver(1);
    recognizer->WaitUntilInside();
    for (int number = 2; number <= 4; ++number) Deliver(number);  // the worker is busy: dropped
    EXPECT_TRUE(recognizer->delivered.empty());
    recognizer->SetGate(true);
    recognizer->WaitUntilIdle();
    EXPECT_TRUE(recognizer->delivered.empty()) << "results wait for a tick with a new frame";

    Deliver(5);
    EXPECT_EQ(recognizer->delivered, std::vector<int>{1})
        << "frame 1's result comes with frame 5's hand-over";
    recognizer->WaitUntilIdle();
    Deliver(6);
    recognizer->WaitUntilIdle();
    runtime.Step();  // no new frame: nothing is delivered
    EXPECT_EQ(recognizer->delivered, (std::vector<int>{1, 5}));
    Deliver(7);
    recognizer->WaitUntilIdle();
    // Frame 7 is analysed but missing from the delivered list below, since no eighth frame comes
    // to bring its result.
    EXPECT_EQ(recognizer->Analysed(), (std::vector<int>{1, 5, 6, 7}));
    EXPECT_EQ(recognizer->delivered, (std::vector<int>{1, 5, 6}));
}

// How many of the 300 frames are dropped depends on timing, so the test compares the two lists
// with each other instead of with fixed numbers.
TEST_F(PipelineTest, UnderLoadEveryAnalysedFrameIsDeliveredExactlyOnceAndInOrder) {
    Build(false);
    recognizer->blurRounds = 12;
    runtime.Step();
    for (int number = 1; number <= 300; ++number) Deliver(number);
    // Two more frames, each handed to an idle worker: the first one's result is delivered with the
    // second, which is then analysed but not yet delivered.
    recognizer->WaitUntilIdle();
    Deliver(301);
    recognizer->WaitUntilIdle();
    Deliver(302);
    recognizer->WaitUntilIdle();
    const std::vector<int> analysed = recognizer->Analysed();
    // Frames 301 and 302 each meet an idle worker, and at least one of the first 300 must have
    // been taken as well.
    ASSERT_GE(analysed.size(), 3u);
    EXPECT_EQ(analysed.back(), 302);
    for (std::size_t i = 1; i < analysed.size(); ++i) {
        ASSERT_LT(analysed[i - 1], analysed[i])
            << "frame " << analysed[i] << " analysed out of order or twice";
    }
    const std::vector<int>& delivered = recognizer->delivered;
    // The result of frame 302 is still pending, so there is exactly one delivery fewer than there
    // are analysed frames.
    ASSERT_EQ(delivered.size() + 1, analysed.size());
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        ASSERT_EQ(delivered[i], analysed[i]) << "delivery " << i;
    }
}

TEST_F(PipelineTest, APausedCameraHoldsTheResultUntilItDeliversAgain) {
    Build(false);
    runtime.Step();
    Deliver(1);
    recognizer->WaitUntilIdle();
    camera->Pause();
    // Frame 2 lies ready in the source during the pause, so the ten ticks show that a paused
    // camera does not take it. The first tick after Play does, and with it comes the result of
    // frame 1.
    source->Push(NumberedFrame(2));
    runtime.Steps(10);
    EXPECT_TRUE(recognizer->delivered.empty());
    camera->Play();
    runtime.Step();
    EXPECT_EQ(recognizer->delivered, std::vector<int>{1}) << "delivered on the first tick with a new frame";
}

TEST_F(PipelineTest, BackKeyGoesToTheMainMenuEvenBeforeTheCameraIsReady) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tilebook_recognizer_back_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // An empty object list is enough, because the test only checks the name of the active screen.
    std::ofstream(folder / "MainMenuPortrait.json") << R"({"objects": []})";
    runtime.screens().SetSceneFolders({folder});
    Build(false);
    // Keeps the camera uninitialised through the first tick, which the assertion further down
    // confirms.
    source->SetReady(false);
    auto& gameState = runtime.CreateObject("GameState").AddComponent<GameStateManager>();
    ASSERT_EQ(GameStateManager::GetInstance(), &gameState);
    runtime.Step();
    ASSERT_FALSE(camera->IsInitialized());
    // The key goes down in the next frame's input.
    struct BackKey : platform::EventPump {
        // Only the first Poll presses the key; later polls add no input.
        bool pending = true;
        void Poll(platform::Input& input) override {
            if (pending)
                input.PressBack();
            pending = false;
        }
    } backKey;
    runtime.SetEventPump(&backKey);
    runtime.Step();
    // The pump is a local object and the runtime outlives it, so it is detached before this
    // function ends.
    runtime.SetEventPump(nullptr);
    runtime.Step();
    EXPECT_EQ(runtime.screens().ActiveScreenName(), "MainMenuPortrait");
    std::filesystem::remove_all(folder);
}

TEST_F(PipelineTest, PreviewShowsTheAnalysedFrameOnlyInDebugMode) {
    struct Case {
        bool debug;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        // Each case gets its own runtime, so the preview and the recognizer start from nothing
        // with the debug flag already set.
        platform::Runtime local;
        GameStateManager::isDebuging = c.debug;
        auto& helper = local.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
        auto owned = std::make_unique<platform::ScriptedFrameSource>();
        auto* scripted = owned.get();
        helper.SetFrameSource(std::move(owned));
        scripted->Push(NumberedFrame(0));
        auto& widget = local.CreateObject("Preview").AddComponent<platform::RawImage>();
        auto& probe = local.CreateObject("Recognizer").AddComponent<ProbeRecognizer>();
        probe.cameraHelper = &helper;
        probe.SetPreviewWidget(&widget);
        std::weak_ptr<void> alive = probe.Lifetime();
        helper.onInitialized.AddListener([alive, &probe] {
            if (!alive.expired())
                probe.OnCameraHelperInitialised();
        });
        local.Step();
        EXPECT_EQ(probe.showPreview, c.debug);
        EXPECT_EQ(widget.object().IsActiveSelf(), c.debug) << "debug " << c.debug;
        ASSERT_NE(probe.PreviewTexture(), nullptr);
        EXPECT_EQ(widget.GetTexture(), probe.PreviewTexture());
        // The version is taken after start-up, so a later increase can only come from the two
        // frames that follow.
        const auto versionBefore = probe.PreviewTexture()->Version();
        scripted->Push(NumberedFrame(1));
        local.Step();
        probe.WaitUntilIdle();
        scripted->Push(NumberedFrame(2));
        local.Step();
        ASSERT_EQ(probe.delivered, std::vector<int>{1});
        if (c.debug) {
            EXPECT_GT(probe.PreviewTexture()->Version(), versionBefore);
            // The probe overwrites the whole frame with 7, 8, 9 after its analysis. An untouched
            // frame would show 90 at this pixel.
            EXPECT_EQ(probe.PreviewTexture()->Pixels().at<cv::Vec4b>(10, 10), cv::Vec4b(7, 8, 9, 255))
                << "the preview shows what the worker left in the frame";
        } else {
            EXPECT_EQ(probe.PreviewTexture()->Version(), versionBefore)
                << "no preview copy without debug mode";
        }
        // Only onInitialized is bound here, so no camera event stops the worker; the test does so
        // before the local runtime goes away.
        probe.StopThread();
    }
}

TEST_F(PipelineTest, ReinitialisingWhileAFrameIsAnalysedStartsAFreshWorker) {
    Build(false);
    runtime.Step();
    recognizer->SetGate(false);
    Deliver(1);
    recognizer->WaitUntilInside();
    // Re-opening the camera stops the worker, which first finishes its frame.
    std::thread opener([this] { recognizer->SetGate(true); });
    // The camera needs a frame at hand when it opens again, or the recognizer would not be
    // initialised a second time.
    source->Push(NumberedFrame(0));
    camera->Initialize();
    opener.join();
    EXPECT_EQ(recognizer->disposed, 1);
    EXPECT_EQ(recognizer->initialized, 2);
    EXPECT_TRUE(recognizer->HasWorker());
    // Frame 1 was analysed to its end, yet its result is dropped: the deliveries below begin with
    // frame 2.
    EXPECT_EQ(recognizer->Analysed(), std::vector<int>{1});

    Deliver(2);
    recognizer->WaitUntilIdle();
    Deliver(3);
    EXPECT_EQ(recognizer->delivered, std::vector<int>{2})
        << "the old frame's result is not delivered after the restart";
}

// Stopping must also work when the worker has been submitted but no thread has picked it up, so
// StopThread has to wait until it has started and ended.
TEST_F(PipelineTest, StopWaitsForAWorkerThatIsQueuedButNotYetRunning) {
    Build(false);
    // Hold every thread of the shared pool so that the recognizer's worker stays queued.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool release = false;
    int holding = 0;
    // The count has to match the size of the shared pool. With fewer threads the wait below would
    // never end, and with more a free thread could start the worker.
    for (int i = 0; i < 4; ++i) {
        platform::ThreadPool::Shared().Submit([&] {
            std::unique_lock<std::mutex> lock(holdMutex);
            ++holding;
            holdChanged.notify_all();
            holdChanged.wait(lock, [&] { return release; });
        });
    }
    {
        std::unique_lock<std::mutex> lock(holdMutex);
        holdChanged.wait(lock, [&] { return holding == 4; });
    }
    runtime.Step();  // the camera opens and the worker is queued
    ASSERT_TRUE(recognizer->HasWorker());

    // Written by the stopper thread and read only after join, so it needs no lock.
    bool workerGoneWhenStopReturned = false;
    std::thread stopper([&] {
        recognizer->StopThread();
        workerGoneWhenStopReturned = !recognizer->HasWorker();
    });
    {
        // The flag changes under the mutex so that a pool task cannot miss it between checking its
        // predicate and going to sleep.
        std::lock_guard<std::mutex> lock(holdMutex);
        release = true;
    }
    holdChanged.notify_all();
    stopper.join();
    EXPECT_TRUE(workerGoneWhenStopReturned);
    EXPECT_FALSE(recognizer->HasWorker());
}

TEST_F(PipelineTest, ReleasingTheCameraStopsTheWorkerAndFreesThePreview) {
    Build(true);
    runtime.Step();
    ASSERT_TRUE(recognizer->HasWorker());
    // Capturing starts after the worker is running, so the stop message found below comes from
    // Dispose.
    platform::LogCapture log;
    camera->Dispose();
    EXPECT_EQ(recognizer->disposed, 1);
    EXPECT_FALSE(recognizer->HasWorker());
    EXPECT_EQ(recognizer->PreviewTexture(), nullptr);
    EXPECT_EQ(preview->GetTexture(), nullptr);
    EXPECT_TRUE(log.Contains("Thread Stop"));

    recognizer->OnCameraHelperErrorOccurred(3);
    EXPECT_TRUE(log.Contains("camera error 3"));
}

// The camera opens without a picture, so the recognizer never sets itself up, and the three frames
// that arrive later are not analysed either.
TEST_F(PipelineTest, ACameraWithoutAFrameIsNeverAnalysed) {
    Build(false, /*firstFrame=*/false);
    runtime.Step();
    EXPECT_TRUE(camera->IsInitialized());
    EXPECT_EQ(recognizer->initialized, 0);
    EXPECT_EQ(recognizer->PreviewTexture(), nullptr);
    for (int number = 1; number <= 3; ++number) Deliver(number);
    recognizer->WaitUntilIdle();
    EXPECT_TRUE(recognizer->Analysed().empty());
}

TEST_F(PipelineTest, DestroyingTheRecognizerStopsItsWorker) {
    Build(false);
    runtime.Step();
    recognizer->SetGate(false);
    Deliver(1);
    recognizer->WaitUntilInside();
    // Destroy waits for the held worker, so the gate is opened from a second thread, as in the
    // restart test.
    std::thread opener([this] { recognizer->SetGate(true); });
    runtime.Destroy(recognizer->object());
    opener.join();
    runtime.Step();  // the recognizer's memory goes now; its worker must already be gone
    // A frame that arrives after the recognizer is gone must find nobody to call. The test passes
    // by getting here without a crash or a hang.
    Deliver(2);
    SUCCEED();
}

}  // namespace
}  // namespace Orvo::OpenCV
