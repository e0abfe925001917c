#pragma once

#include "sim/table_scene.h"

#include <opencv2/core.hpp>

#include <list>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

// What a correct recognizer must find about one piece of a rendered frame.
struct PieceTruth {
    int index = 0;  // position in TableScene::pieces
    PieceKind kind = PieceKind::Tile;
    int value = 0;
    std::string label;
    // Centre of the piece in frame pixels.
    cv::Point2f centre;
    // Tile, Page, Marker: the face's corners, starting at the picture's top-left and going round
    // the picture clockwise. Shape: the outline's points. Button: empty.
    std::vector<cv::Point2f> corners;
    // Button: radius in pixels (the mean over the projected rim).
    float radius = 0.0f;
    // Entirely inside the frame.
    bool inView = false;
    // Page: the slots whose centre a later tile covers, and the answer that makes: the one covered
    // slot, 5 when none is covered, -1 when several are.
    std::vector<int> coveredSlots;
    int coveredPicture = 5;
};

struct GroundTruth {
    // The board's paper corners: top-left, top-right, bottom-right, bottom-left of the board.
    std::vector<cv::Point2f> boardCorners;
    bool boardInView = false;
    std::vector<PieceTruth> pieces;
    // Board millimetres to frame pixels (for points on the board's surface).
    cv::Matx33d boardToImage = cv::Matx33d::eye();

    // The first piece of that kind; null when there is none.
    const PieceTruth* First(PieceKind kind) const;
    // Every piece of that kind, in scene order.
    std::vector<const PieceTruth*> All(PieceKind kind) const;
};

struct TableFrame {
    cv::Mat rgba;  // 8-bit R-G-B-A, alpha 255, row 0 at the top
    GroundTruth truth;
};

// Renders camera frames of a TableScene: the table, the board, the pieces with their shadows, the
// lighting, then blur, sensor noise and JPEG compression, in that order. The same scene (seed
// included) gives the same pixels, on any run. The renderer keeps caches of prepared pictures,
// table textures and light maps between calls, so one VirtualTable per thread; it is not
// thread-safe. Bad scene values (an empty picture, a zero size) render nothing for that piece and
// log nothing; a zero image size gives an empty frame.
class VirtualTable {
  public:
    TableFrame Render(const TableScene& scene);
    // The same into caller-owned storage, reused from call to call.
    void Render(const TableScene& scene, cv::Mat& rgba, GroundTruth& truth);

    // The homography from board millimetres at `height` above the board to frame pixels.
    static cv::Matx33d BoardToImage(const CameraPose& camera, float height = 0.0f);
    // The board point seen at a frame pixel; none when that pixel sees no point of the board plane.
    static std::optional<cv::Point2f> ImageToBoard(const CameraPose& camera, cv::Point2f pixel);
    // The topmost piece under a frame pixel (for laying and moving pieces with a pointer).
    static std::optional<int> PieceAt(const TableScene& scene, cv::Point2f pixel);

  private:
    // A face prepared for warping: premultiplied R-G-B-A with a transparent one-pixel margin.
    struct Prepared {
        cv::Mat source;  // keeps the input alive so its address stays a valid key
        cv::Mat face;
    };
    struct NoiseFields {
        cv::Mat positive;
        cv::Mat negative;
    };
    // Gaussian noise fields a little larger than the frame; each frame reads a window of them.
    const NoiseFields& Noise(float sigma, cv::Size frameSize);
    const Prepared& PictureFace(const cv::Mat& picture, int width, int height);
    const Prepared& BoardFace(const Board& board);
    const cv::Mat& TableTexture(const TableScene& scene);
    const cv::Mat& LightMap(const Lighting& lighting, cv::Size size);

    void DrawTable(const TableScene& scene, cv::Mat& frame);
    void DrawFace(cv::Mat& frame, const cv::Mat& face, const cv::Matx33d& faceToImage);
    void DrawShadow(cv::Mat& frame, const std::vector<cv::Point2f>& footprint, float strength,
                    float blurPixels);
    void Degrade(const TableScene& scene, cv::Mat& frame);

    std::list<std::pair<std::tuple<const void*, int, int, int, int, int>, Prepared>> m_faces;
    std::map<std::string, Prepared> m_boardFaces;
    std::map<std::string, cv::Mat> m_tables;
    std::map<std::string, cv::Mat> m_lightMaps;
    std::pair<std::string, NoiseFields> m_noise;
    cv::Mat m_scratch;
    cv::Mat m_shadow;
};

}  // namespace sim
