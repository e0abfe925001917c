#pragma once

#include "platform/camera/frame_source.h"
#include "sim/virtual_table.h"

#include <functional>

namespace sim {

// The virtual table as a camera: renders its scene at a fixed rate of game time. The scene may be
// changed between frames (pieces laid or moved with a pointer); the sensor noise changes from
// frame to frame while everything else stays put. The ground truth of the last frame is kept.
// Main thread only.
class VirtualTableSource : public platform::FrameSource {
  public:
    explicit VirtualTableSource(TableScene scene = {}, double framesPerSecond = 30.0);

    TableScene& Scene() { return m_scene; }
    const GroundTruth& LastTruth() const { return m_truth; }
    std::int64_t FramesRendered() const { return m_frames; }

    platform::Status Open(const platform::CameraRequest& request) override;
    bool Poll(double gameTime, cv::Mat& frame) override;
    void Close() override {}
    std::string Describe() const override { return "virtual table"; }

  private:
    TableScene m_scene;
    VirtualTable m_table;
    GroundTruth m_truth;
    double m_period;
    double m_nextFrameTime = -1.0;
    std::uint64_t m_baseSeed = 1;
    std::int64_t m_frames = 0;
};

// A board with nothing on it, seen from 40 cm straight above at 640 x 480.
TableScene EmptyBoardScene();

// Offers the virtual table to every screen's camera under the name "virtual"; each camera that
// opens it gets a fresh source with the scene that `makeScene` returns.
void RegisterVirtualTableCamera(std::function<TableScene()> makeScene = EmptyBoardScene);

}  // namespace sim
