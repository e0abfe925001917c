#include "sim/shape_palette.h"

#include "sim/virtual_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

namespace sim {
namespace {

// The box round the piece's outline in its own millimetres, turned clockwise by `quarterTurn`
// (0 or 90 degrees) as the table turns it.
cv::Rect2f Box(const Piece& piece, bool quarterTurn) {
    if (piece.outline.empty()) {
        const cv::Size2f size = quarterTurn ? cv::Size2f(piece.size.height, piece.size.width) : piece.size;
        return {-size.width / 2, -size.height / 2, size.width, size.height};
    }
    cv::Point2f low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    cv::Point2f high = -low;
    for (const cv::Point2f& point : piece.outline) {
        const cv::Point2f p = quarterTurn ? cv::Point2f(-point.y, point.x) : point;
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

// The part of the board plane seen inside the frame, as a rectangle in board millimetres (the
// largest one inside the four corners' view when the camera leans or turns).
cv::Rect2f VisibleArea(const CameraPose& camera) {
    const float w = static_cast<float>(camera.imageSize.width);
    const float h = static_cast<float>(camera.imageSize.height);
    const std::array<cv::Point2f, 4> corners{cv::Point2f(0, 0), {w, 0}, {w, h}, {0, h}};
    std::array<cv::Point2f, 4> seen{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const auto point = VirtualTable::ImageToBoard(camera, corners[i]);
        if (!point)
            return {};
        seen[i] = *point;
    }
    const float left = std::max(seen[0].x, seen[3].x), right = std::min(seen[1].x, seen[2].x);
    const float top = std::max(seen[0].y, seen[1].y), bottom = std::min(seen[2].y, seen[3].y);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

// One strip of the palette: the pieces it holds run along x (rows) or y (columns).
struct Strip {
    bool column = false;
    // The strip's extent along its run, and across it from the board side (near) outwards.
    float start = 0.0f, end = 0.0f;
    float near = 0.0f, depth = 0.0f;
    // +1 when the strip lies on the positive side of the board (right, below), else -1.
    float side = 1.0f;
    std::vector<int> pieces;
    float used = 0.0f;
};

}  // namespace

std::vector<Piece> LayOutShapePalette(std::vector<Piece> pieces, const TableScene& scene, float clearance) {
    const cv::Rect2f view = VisibleArea(scene.camera);
    const float halfWidth = scene.board.size.width / 2, halfHeight = scene.board.size.height / 2;
    const float gap = 6.0f;
    // Columns run the frame's full height; rows run between the columns, along the board.
    const float columnNear = halfWidth + clearance, rowNear = halfHeight + clearance;
    std::array<Strip, 4> strips{
        Strip{
            true, view.y, view.y + view.height, columnNear, view.x + view.width - columnNear, 1.0f, {}, 0.0f},
        Strip{true, view.y, view.y + view.height, columnNear, -view.x - columnNear, -1.0f, {}, 0.0f},
        Strip{false, -columnNear, columnNear, rowNear, -view.y - rowNear, -1.0f, {}, 0.0f},
        Strip{false, -columnNear, columnNear, rowNear, view.y + view.height - rowNear, 1.0f, {}, 0.0f},
    };

    // Each piece lies with its slimmer side across its strip: `length` along, `depth` across.
    std::vector<float> length(pieces.size()), depth(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const cv::Rect2f box = Box(pieces[i], false);
        length[i] = std::max(box.width, box.height);
        depth[i] = std::min(box.width, box.height);
    }
    // The deepest pieces first, each into the strip it hangs out of least (none, when it fits),
    // of those the one with the most room left.
    std::vector<int> order(pieces.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth[a] > depth[b]; });
    for (int i : order) {
        Strip* best = nullptr;
        float bestOverhang = 0.0f, bestRoom = 0.0f;
        for (Strip& strip : strips) {
            const float overhang = std::max(0.0f, depth[i] - strip.depth);
            const float room = strip.end - strip.start - strip.used;
            if (!best || overhang < bestOverhang || (overhang == bestOverhang && room > bestRoom)) {
                best = &strip;
                bestOverhang = overhang;
                bestRoom = room;
            }
        }
        best->pieces.push_back(i);
        best->used += length[i] + gap;
    }

    for (const Strip& strip : strips) {
        float total = 0.0f;
        for (int i : strip.pieces) total += length[i];
        // Even gaps between the pieces and at both ends; negative (overlapping) when too short.
        const float spacing = (strip.end - strip.start - total) / static_cast<float>(strip.pieces.size() + 1);
        float at = strip.start + spacing;
        for (int i : strip.pieces) {
            Piece& piece = pieces[static_cast<std::size_t>(i)];
            // A column holds its pieces upright (tall), a row lying down (wide).
            const cv::Rect2f upright = Box(piece, false);
            const bool turn = (upright.height >= upright.width) != strip.column;
            piece.rotation = turn ? 90.0f : 0.0f;
            const cv::Rect2f box = Box(piece, turn);
            // Centred across the strip, or at its board side when the piece is deeper than it.
            const float across = strip.near + std::max(strip.depth, depth[i]) / 2;
            const float along = at + length[i] / 2;
            const cv::Point2f boxCentre = strip.column ? cv::Point2f(strip.side * across, along)
                                                       : cv::Point2f(along, strip.side * across);
            piece.centre = boxCentre - cv::Point2f(box.x + box.width / 2, box.y + box.height / 2);
            at += length[i] + spacing;
        }
    }
    return pieces;
}

}  // namespace sim
