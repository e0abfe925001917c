/*
 * Turns each recognition result into text about the board and its tiles. A result is stored first,
 * as the current tiles and as one history entry of counts per tile value, and only then are the
 * labels written, because the tiles line reads both back. Each label is optional, and the counts
 * and history are kept even when none is set.
 */
#include "games/debug_tile_screen.h"

#include "platform/registry.h"
#include "platform/widgets/text.h"

#include <cmath>

namespace Orvo {

void DebugTileScreen::OnStart() {
    if (title && !tileSet.empty())
        title->SetText("Tile check: " + tileSet);
    if (boardText)
        boardText->SetText("Waiting for the camera");
    if (tilesText)
        tilesText->SetText("");
}

void DebugTileScreen::OnRecogniseData(const Orvo::OpenCV::TemplateList& templates) {
    ++m_frames;
    // The board counts as missing only when the list holds exactly the shared view-not-clear
    // template, matched by address. An empty list therefore means a visible board without tiles.
    m_boardFound =
        !(templates.size() == 1 && templates.front() == &Orvo::OpenCV::Template::ViewNotClearTemplate());
    m_last.clear();
    std::map<int, int> seen;
    if (m_boardFound) {
        ++m_framesWithBoard;
        for (const Orvo::OpenCV::Template* tile : templates) {
            if (!tile)
                continue;
            m_last.push_back(tile);
            ++seen[tile->value];
        }
    }
    // A frame without the board adds an empty map, so it counts as a frame in which no tile was
    // found.
    m_history.push_back(std::move(seen));
    while (static_cast<int>(m_history.size()) > std::max(historyFrames, 1)) m_history.pop_front();
    if (boardText) {
        boardText->SetText(m_boardFound ? "Board found (" + std::to_string(m_framesWithBoard) + " of " +
                                              std::to_string(m_frames) + " frames)"
                                        : "Board not in view");
    }
    if (tilesText)
        tilesText->SetText(TilesLine());
}

float DebugTileScreen::Steadiness(int value) const {
    if (m_history.empty())
        return 0.0f;
    int frames = 0;
    for (const auto& seen : m_history)
        if (seen.count(value))
            ++frames;
    // Two tiles of one value in a frame count once. With 24 of 30 entries holding the value this
    // gives 0.8, shown as 80%; early on the divisor is the number of frames so far.
    return static_cast<float>(frames) / static_cast<float>(m_history.size());
}

std::string DebugTileScreen::TilesLine() const {
    if (!m_boardFound)
        return "";
    if (m_last.empty())
        return "No tiles found";
    std::string line = std::to_string(m_last.size()) + (m_last.size() == 1 ? " tile" : " tiles");
    for (const Orvo::OpenCV::Template* tile : m_last) {
        line += "\n" + tile->description + "  (value " + std::to_string(tile->value) + ")  steady " +
                std::to_string(static_cast<int>(std::lround(Steadiness(tile->value) * 100.0f))) + "%";
    }
    return line;
}

void DebugTileScreen::Register(platform::ComponentRegistry& registry) {
    registry.Register<DebugTileScreen>("DebugTileScreen")
        .Field("title", &DebugTileScreen::title)
        .Field("boardText", &DebugTileScreen::boardText)
        .Field("tilesText", &DebugTileScreen::tilesText)
        .Field("tileSet", &DebugTileScreen::tileSet)
        .Field("historyFrames", &DebugTileScreen::historyFrames, 1, 600)
        .Operation("OnRecogniseData", &DebugTileScreen::OnRecogniseData);
}

}  // namespace Orvo
