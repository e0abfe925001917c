/*
 * Runs a small recognizer against a simulated camera and checks that the board is found in the
 * frames it analyses. The camera's events start and stop the recognizer, runtime steps move the
 * simulation on, and the recognizer's hooks add one entry to a list per completed analysis. The
 * test waits for the worker after each step, so the list is settled when the checks read it.
 */
#include "recognition/recognizer_base_class.h"

#include "app/game_state_manager.h"
#include "platform/runtime.h"
#include "sim/virtual_table_source.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

namespace Orvo::OpenCV {
namespace {

// Finds the play area in every analysed frame, as the tile recognizer's first step does.
class BoardFinder : public RecognizerBaseClass {
  public:
    std::vector<bool> found;

  protected:
    void ProcessCameraMat(cv::Mat& sourceMat) override {
        // Smooths pixel noise before the edge search. The blur is written into the frame itself;
        // the later steps work in m_edges.
        cv::GaussianBlur(sourceMat, sourceMat, cv::Size(3, 3), 0);
        cv::cvtColor(sourceMat, m_edges, cv::COLOR_RGB2GRAY);
        cv::Canny(m_edges, m_edges, 30, 90);
        // Thickens the edges so that small gaps close and the board can come out as one outline.
        cv::dilate(m_edges, m_edges, m_kernel);
        const auto contours = CalculateContourData(m_edges);
        m_found = GetBoundingContour(contours, m_centre, m_area) != nullptr;
    }
    void OnProcessComplete() override { found.push_back(m_found); }
    void OnInitialized(const cv::Mat& cameraMat) override {
        m_centre = cv::Point2d(cameraMat.cols / 2, cameraMat.rows / 2);
        m_area = static_cast<double>(cameraMat.cols) * cameraMat.rows;
        m_kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    }
    void OnDisposed() override {
        m_edges.release();
        m_kernel.release();
    }

  private:
    cv::Mat m_edges;
    cv::Mat m_kernel;
    cv::Point2d m_centre;
    double m_area = 0;
    bool m_found = false;
};

TEST(VirtualCamera, ARecognizerSeesTheBoardThroughTheVirtualTable) {
    const bool savedDebug = GameStateManager::isDebuging;
    GameStateManager::isDebuging = true;
    sim::RegisterVirtualTableCamera([] {
        sim::TableScene scene = sim::EmptyBoardScene();
        // Tilt and rotation skew the board in the picture, so the finder is not tried on an
        // upright rectangle only.
        scene.camera.tilt = 20.0f;
        scene.camera.rotation = 25.0f;
        return scene;
    });
    platform::Runtime runtime;
    auto& camera = runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
    camera.source = "virtual";
    camera.requestedWidth = 320;
    camera.requestedHeight = 240;
    auto& preview = runtime.CreateObject("Preview").AddComponent<platform::RawImage>();
    auto& finder = runtime.CreateObject("Recognizer").AddComponent<BoardFinder>();
    finder.cameraHelper = &camera;
    finder.SetPreviewWidget(&preview);
    // The listeners hold the finder by plain reference, which does not keep it alive. The weak
    // pointer lets them skip a finder that is already gone.
    std::weak_ptr<void> alive = finder.Lifetime();
    camera.onInitialized.AddListener([alive, &finder] {
        if (!alive.expired())
            finder.OnCameraHelperInitialised();
    });
    camera.onDisposed.AddListener([alive, &finder] {
        if (!alive.expired())
            finder.OnCameraHelperDisposed();
    });

    // Two seconds at 60 ticks a second; the virtual table delivers 30 frames a second.
    for (int tick = 0; tick < 120; ++tick) {
        runtime.Step();
        finder.WaitUntilIdle();
    }
    ASSERT_TRUE(camera.IsInitialized());
    EXPECT_EQ(camera.GetMat().size(), cv::Size(320, 240)) << "the table renders at the requested size";
    auto* source = dynamic_cast<sim::VirtualTableSource*>(camera.GetFrameSource());
    ASSERT_NE(source, nullptr);
    // 120 ticks at 60 a second are 2 seconds, and 2 seconds at 30 frames a second are 60 frames.
    EXPECT_EQ(source->FramesRendered(), 60);
    // Also keeps the loop below from passing on an empty list.
    ASSERT_GE(finder.found.size(), 50u) << "every frame handed to an idle worker is delivered";
    for (std::size_t i = 0; i < finder.found.size(); ++i) EXPECT_TRUE(finder.found[i]) << "frame " << i;
    ASSERT_NE(finder.PreviewTexture(), nullptr);
    EXPECT_EQ(finder.PreviewTexture()->Width(), 320);
    camera.Dispose();
    GameStateManager::isDebuging = savedDebug;
}

}  // namespace
}  // namespace Orvo::OpenCV
