/*
 * Renders the table scene as camera frames paced by game time: Open sets the size and resets the
 * schedule, then Poll draws a frame whenever one is due.
 */
#include "sim/virtual_table_source.h"

namespace sim {

VirtualTableSource::VirtualTableSource(TableScene scene, double framesPerSecond)
    : m_scene(std::move(scene)), m_period(framesPerSecond > 0 ? 1.0 / framesPerSecond : 0.0) {
    m_baseSeed = m_scene.seed;
}

platform::Status VirtualTableSource::Open(const platform::CameraRequest& request) {
    if (request.width > 0 && request.height > 0)
        m_scene.camera.imageSize = cv::Size(request.width, request.height);
    m_nextFrameTime = -1.0;
    m_frames = 0;
    return platform::Status::Ok();
}

bool VirtualTableSource::Poll(double gameTime, cv::Mat& frame) {
    if (m_nextFrameTime >= 0.0 && gameTime + 1e-9 < m_nextFrameTime)
        return false;
    // A slightly late poll keeps the rhythm: with a period of 0.1 s, a frame due at 1.0 and polled
    // at 1.04 puts the next at 1.1. Only a first frame or a lag of more than one period restarts
    // the schedule from now.
    m_nextFrameTime = (m_nextFrameTime < 0.0 || gameTime - m_nextFrameTime > m_period)
                          ? gameTime + m_period
                          : m_nextFrameTime + m_period;
    // Overwrites any seed set through Scene().
    m_scene.seed = m_baseSeed + static_cast<std::uint64_t>(m_frames);
    m_table.Render(m_scene, frame, m_truth);
    ++m_frames;
    return !frame.empty();
}

TableScene EmptyBoardScene() {
    TableScene scene;
    scene.degradations.noise = 2.0f;
    return scene;
}

void RegisterVirtualTableCamera(std::function<TableScene()> makeScene) {
    platform::RegisterFrameSource("virtual", [makeScene] {
        return std::unique_ptr<platform::FrameSource>(std::make_unique<VirtualTableSource>(makeScene()));
    });
}

}  // namespace sim
