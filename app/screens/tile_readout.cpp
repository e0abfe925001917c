/*
 * Turns lists of recognised tiles into one sentence and writes it to a text widget once it has
 * held for enough frames. ShowTiles words a list with Describe, counts how many calls in a row
 * gave the same words, and hands a steady new line to Show. The count compares wording, so
 * different lists that read alike count as the same.
 */
#include "app/screens/tile_readout.h"

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/widgets/text.h"

namespace tilebook {

std::string TileReadout::Describe(const Orvo::OpenCV::TemplateList& tiles) const {
    std::vector<const Orvo::OpenCV::Template*> seen;
    for (const Orvo::OpenCV::Template* tile : tiles) {
        if (tile == &Orvo::OpenCV::Template::ViewNotClearTemplate())
            return noBoardText;
        // Null entries are dropped here so that the joining below counts real tiles.
        if (tile)
            seen.push_back(tile);
    }
    if (seen.empty())
        return emptyText;
    std::string line = seeText;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // For 1, 4 and 2, the second tile gets a comma before it and the last gets the word.
        if (i > 0)
            line += i + 1 == seen.size() ? " " + andText : ",";
        line += " " + seen[i]->description;
    }
    return line;
}

void TileReadout::OnStart() {
    if (!text)
        text = object().GetComponent<platform::widgets::Text>();
    Show(emptyText);
}

void TileReadout::ShowTiles(const Orvo::OpenCV::TemplateList& tiles) {
    const std::string line = Describe(tiles);
    if (line == m_pending) {
        ++m_pendingFrames;
    } else {
        m_pending = line;
        m_pendingFrames = 1;
    }
    if (m_pendingFrames >= steadyFrames && line != m_shown)
        Show(line);
}

void TileReadout::Show(const std::string& line) {
    m_shown = line;
    if (text)
        text->SetText(line);
}

void TileReadout::Register(platform::ComponentRegistry& registry) {
    registry.Register<TileReadout>("TileReadout")
        .Field("text", &TileReadout::text)
        .Field("emptyText", &TileReadout::emptyText)
        .Field("noBoardText", &TileReadout::noBoardText)
        .Field("seeText", &TileReadout::seeText)
        .Field("andText", &TileReadout::andText)
        .Field("steadyFrames", &TileReadout::steadyFrames)
        .Operation("ShowTiles", &TileReadout::ShowTiles);
}

}  // namespace tilebook
