/*
 * Turns presses, drags and taps over a camera preview into edits of the virtual table's scene, and
 * stocks that scene with printed tiles, shapes, a book page or a colouring sheet. OnFrame notices
 * when the camera plays a table it has not seen yet and lays it once; the page and sheet requests
 * only store an index until that has happened, then act at once. Pointer positions go from widget
 * space through ToFrame to frame pixels, which PiecePointer uses to pick and move pieces. The
 * edits go straight into the table's Scene(), so the order of its piece list matters: the page
 * goes first, and the piece handled last is expected at the end.
 */
#include "sim/virtual_table_pointer.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/image_file.h"
#include "platform/registry.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/raw_image.h"
#include "sim/shape_palette.h"
#include "sim/virtual_table_source.h"

#include <spdlog/spdlog.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// A picture file as RGBA, row 0 at the top; empty when it cannot be read.
cv::Mat ReadPicture(const std::string& name) {
    // An unresolved path and a failed read both come back as an empty matrix, so callers need one
    // empty() check and log the name themselves.
    const auto path = platform::ResolveAssetPath(name);
    if (path.empty())
        return {};
    auto picture = platform::ReadRgbaImage(path);
    return picture.ok() ? std::move(picture).value() : cv::Mat();
}

}  // namespace

// Works out the rectangle the picture really fills, then scales the position inside it to frame
// pixels. For example, a 640x480 frame in a 400x400 widget at the origin gets scale 0.625 and is
// shown 400x300 from y = 50; the point (200, 125) then maps to (320, 120), while (200, 20) lies in
// the empty band and gives nothing.
std::optional<cv::Point2f> VirtualTablePointer::WidgetToFrame(platform::Vec2 position,
                                                              const platform::widgets::Rect& rect,
                                                              cv::Size frameSize, bool preserveAspect) {
    // The sizes are divisors below, so zero or negative ones must be turned away first.
    if (rect.width <= 0.0f || rect.height <= 0.0f || frameSize.width <= 0 || frameSize.height <= 0)
        return std::nullopt;
    platform::widgets::Rect shown = rect;
    if (preserveAspect) {
        // The picture is fitted inside the rectangle and centred, as the RawImage draws it.
        const float scale = std::min(rect.width / frameSize.width, rect.height / frameSize.height);
        shown.width = frameSize.width * scale;
        shown.height = frameSize.height * scale;
        shown.x = rect.x + (rect.width - shown.width) / 2.0f;
        shown.y = rect.y + (rect.height - shown.height) / 2.0f;
    }
    if (!shown.Contains(position))
        return std::nullopt;
    return cv::Point2f((position.x - shown.x) / shown.width * frameSize.width,
                       (position.y - shown.y) / shown.height * frameSize.height);
}

// Starts from a nearly white opaque square, scales the face to fit inside the margin, copies it
// into the middle and draws the cut line last, over the outermost pixels. `side` must be at least
// 2, or the clamp's upper bound falls below its lower one.
cv::Mat VirtualTablePointer::PrintedTile(const cv::Mat& face, float marginFraction, int side) {
    cv::Mat tile(side, side, CV_8UC4, cv::Scalar(250, 250, 250, 255));
    // With the default 3 mm margin on a 36 mm tile, 200 * 0.0833 rounds to a border of 17 pixels
    // and leaves a face of 166. The upper bound keeps at least two pixels of face however large
    // the margin is.
    const int border = std::clamp(static_cast<int>(std::lround(side * marginFraction)), 0, side / 2 - 1);
    const int faceSide = side - 2 * border;
    cv::Mat rgba;
    if (face.channels() == 1)
        cv::cvtColor(face, rgba, cv::COLOR_GRAY2RGBA);
    else if (face.channels() == 3)
        cv::cvtColor(face, rgba, cv::COLOR_RGB2RGBA);
    else
        rgba = face;
    cv::Mat scaled;
    cv::resize(rgba, scaled, cv::Size(faceSide, faceSide), 0, 0, cv::INTER_AREA);
    // The target is a view into `tile`, so this writes the tile's own pixels; the size and type
    // must match that view, which is why the face was first brought to four channels.
    scaled.copyTo(tile(cv::Rect(border, border, faceSide, faceSide)));
    // The cut edge of a card shows as a thin dark line against paper of the same white, which keeps
    // the tile's outline closed where blur or shadow breaks up the face's own edge.
    cv::rectangle(tile, cv::Rect(0, 0, side, side), cv::Scalar(40, 40, 40, 255), std::max(1, side / 80));
    return tile;
}

// Looks the source up afresh on each call, because the camera can be opened, closed or switched
// between frames. A non-null result also proves that cameraHelper is set, which ToFrame relies on.
VirtualTableSource* VirtualTablePointer::Table() const {
    if (!cameraHelper)
        return nullptr;
    return dynamic_cast<VirtualTableSource*>(cameraHelper->GetFrameSource());
}

// Shows the new frame if asked to, then lays the table if it is not the one laid last. A sheet
// request wins over a page request, and either one keeps the tiles and shapes off, even when its
// picture turns out to be unreadable.
void VirtualTablePointer::OnFrame() {
    if ((showFrames || (showTableFrames && Table())) && cameraHelper && cameraHelper->DidUpdateThisFrame()) {
        if (auto* raw = object().GetComponent<platform::RawImage>())
            raw->SetMatrix(cameraHelper->GetMat());
    }
    VirtualTableSource* table = Table();
    if (!table || table == m_laidTable)
        return;
    // A fresh table (the screen's camera opened or reopened): lay its board once, and forget the
    // pieces handled on the old one.
    m_laidTable = table;
    m_handledPiece = false;
    m_pointer.Release();
    if (m_sheetIndex >= 0)
        TakeUpSheet(*table);
    else if (m_pageIndex >= 0)
        LayBookPage(*table);
    else if (table->Scene().pieces.empty()) {
        // Tiles go first, so the scene handed to the shape layout already holds them.
        LayTiles(*table);
        LayShapes(*table);
    }
}

// Before OnFrame has met the table, only the index is kept and OnFrame takes the sheet up later.
// Acting earlier would be pointless, since the first OnFrame on a fresh table does the laying
// anyway.
void VirtualTablePointer::LaySheetLater(int pageIndex) {
    m_sheetIndex = pageIndex;
    if (VirtualTableSource* table = Table(); table && table == m_laidTable)
        TakeUpSheet(*table);
}

void VirtualTablePointer::TakeUpSheet(VirtualTableSource& table) {
    if (m_sheetIndex < 0 || m_sheetIndex >= static_cast<int>(sheetPictures.size())) {
        spdlog::warn("{}: page {} has no colouring sheet configured; the virtual table stays as it is",
                     object().Path(), m_sheetIndex);
        return;
    }
    // The picture is read before the scene is touched, so a failure leaves the board and its
    // pieces unchanged.
    cv::Mat picture = ReadPicture(sheetPictures[static_cast<std::size_t>(m_sheetIndex)]);
    if (picture.empty()) {
        spdlog::warn("{}: colouring sheet '{}' cannot be read; the virtual table stays as it is",
                     object().Path(), sheetPictures[static_cast<std::size_t>(m_sheetIndex)]);
        return;
    }
    // The sheet is the board: printed edge to edge, no frame line, nothing on it.
    Board& board = table.Scene().board;
    board.picture = std::move(picture);
    board.size = {sheetSize.x, sheetSize.y};
    board.outlineWidth = 0.0f;
    table.Scene().pieces.clear();
    table.Scene().showBoard = false;
}

// Only makes the board visible; TakeUpSheet has already put the sheet's picture and size into it.
void VirtualTablePointer::LayTheSheet() {
    if (VirtualTableSource* table = Table();
        table && m_sheetIndex >= 0 && !table->Scene().board.picture.empty())
        table->Scene().showBoard = true;
}

// The index check is needed because an ordinary board can be visible too, without any sheet having
// been asked for.
bool VirtualTablePointer::SheetLaid() const {
    VirtualTableSource* table = Table();
    return table && m_sheetIndex >= 0 && table->Scene().showBoard;
}

// The index is stored even if no table is open. A negative one counts as no request when a fresh
// table opens, so that table gets its tiles and shapes.
void VirtualTablePointer::LayPage(int pageIndex) {
    m_pageIndex = pageIndex;
    if (VirtualTableSource* table = Table(); table && table == m_laidTable)
        LayBookPage(*table);
}

// Builds the new page completely, swaps it for any page in the scene, then adds cover cards if no
// tile is there. All checks on the page come before the first change to the scene.
void VirtualTablePointer::LayBookPage(VirtualTableSource& table) {
    if (m_pageIndex < 0 || m_pageIndex >= static_cast<int>(pagePictures.size())) {
        spdlog::warn("{}: page {} has no printed page configured; the virtual table stays as it is",
                     object().Path(), m_pageIndex);
        return;
    }
    const std::string& file = pagePictures[static_cast<std::size_t>(m_pageIndex)];
    cv::Mat picture = ReadPicture(file);
    if (picture.empty()) {
        spdlog::warn("{}: page picture '{}' cannot be read; the virtual table stays as it is",
                     object().Path(), file);
        return;
    }
    Piece page;
    page.kind = PieceKind::Page;
    page.value = m_pageIndex;
    page.label = "page " + std::to_string(m_pageIndex + 1);
    page.size = {pageSize, pageSize};
    page.picture = std::move(picture);
    page.thickness = 0.2f;
    // A page without an entry in pageSlots simply has no slots, and an entry that does not hold
    // exactly four numbers is dropped.
    if (m_pageIndex < static_cast<int>(pageSlots.size())) {
        for (const auto& slot : pageSlots[static_cast<std::size_t>(m_pageIndex)]) {
            if (slot.size() == 4)
                page.slots.emplace_back(slot[0], slot[1], slot[2], slot[3]);
        }
    }
    // The books are played on the printed board, which has no frame line along its edge; the
    // page check is tuned to it and misses the pictures of a page inside a framed board.
    table.Scene().board.outlineWidth = 0.0f;
    auto& pieces = table.Scene().pieces;
    bool cardsLaid = false;
    // The loop header has no increment because erase already returns the next element; stepping
    // again would skip a piece or run past the end. If there is no old page, the new one keeps
    // Piece's default centre and rotation.
    for (auto it = pieces.begin(); it != pieces.end();) {
        if (it->kind == PieceKind::Page) {
            // The new page lies where the old one lay: the child turned the page, not the book.
            page.centre = it->centre;
            page.rotation = it->rotation;
            it = pieces.erase(it);
        } else {
            // Any tile counts, not just a cover card, so cards already in play survive a page turn
            // and are not dealt twice.
            cardsLaid = cardsLaid || it->kind == PieceKind::Tile;
            ++it;
        }
    }
    // Under every card: a page laid over cards would hide them.
    pieces.insert(pieces.begin(), std::move(page));
    // Erasing and inserting shifts pieces within the vector, so a pick made before the page turn
    // must not carry over to a later drag.
    m_pointer.Release();
    if (cardsLaid || coverCardPicture.empty())
        return;
    cv::Mat card = ReadPicture(coverCardPicture);
    if (card.empty()) {
        spdlog::warn("{}: cover card picture '{}' cannot be read; no cards are laid", object().Path(),
                     coverCardPicture);
        return;
    }
    // Beside the board on the table, clear of its edge, so that they change nothing the camera
    // looks for until a child picks one up.
    const float x = table.Scene().board.size.width / 2 + 8.0f + coverCardSize / 2;
    for (int i = 0; i < coverCards; ++i) {
        Piece cover;
        cover.kind = PieceKind::Tile;
        cover.value = -1;
        cover.label = "cover card";
        cover.size = {coverCardSize, coverCardSize};
        // cv::Mat copies share their pixels, so all the cover cards use one buffer; drawing into
        // one card's picture would change the others.
        cover.picture = card;
        const int pair = i / 2;  // two cards a row, one each side of the board
        const float row = static_cast<float>(pair) * (coverCardSize + 8.0f);
        // With 52 mm cards, the first two lie at y = -26 on the right and left, and the next two
        // 60 mm further on, at y = 34.
        cover.centre = {i % 2 == 0 ? x : -x, -coverCardSize / 2 + row};
        cover.rotation = i % 2 == 0 ? 8.0f : -6.0f;
        pieces.push_back(std::move(cover));
    }
}

void VirtualTablePointer::LayTiles(VirtualTableSource& table) {
    std::vector<cv::Mat> pictures;
    std::vector<int> values;
    // A tile size of zero would divide by zero, so it means no margin. The cap of 0.45 leaves at
    // least a tenth of the side for the face.
    const float marginFraction = tileSize > 0.0f ? std::clamp(tileMargin / tileSize, 0.0f, 0.45f) : 0.0f;
    for (std::size_t i = 0; i < tilePictures.size(); ++i) {
        cv::Mat face = ReadPicture(tilePictures[i]);
        if (face.empty()) {
            spdlog::warn("{}: tile picture '{}' cannot be read; that tile is left off the virtual table",
                         object().Path(), tilePictures[i]);
            continue;
        }
        pictures.push_back(PrintedTile(face, marginFraction));
        // The fallback is the position in tilePictures, not in the list of tiles that loaded: if
        // the second of three pictures is unreadable, the others still get 0 and 2. Pushing
        // picture and value together keeps the two lists aligned.
        values.push_back(i < tileValues.size() ? tileValues[i] : static_cast<int>(i));
    }
    std::vector<Piece> tiles = LayOutTiles(pictures, values, tileSize);
    for (Piece& tile : tiles) {
        tile.label = std::to_string(tile.value);
        table.Scene().pieces.push_back(std::move(tile));
    }
}

void VirtualTablePointer::LayShapes(VirtualTableSource& table) {
    std::vector<Piece> shapes;
    for (std::size_t i = 0; i < shapeNames.size(); ++i) {
        // Searches the kinds for an exact name match; ending at kShapeKindCount means that none
        // matched, and that value must not be cast to a ShapeKind.
        int kind = 0;
        while (kind < kShapeKindCount && ShapeKindName(static_cast<ShapeKind>(kind)) != shapeNames[i]) ++kind;
        if (kind == kShapeKindCount) {
            spdlog::warn("{}: '{}' is not a shape piece; it is left off the virtual table", object().Path(),
                         shapeNames[i]);
            continue;
        }
        const float size = i < shapeSizes.size() && shapeSizes[i] > 0.0f ? shapeSizes[i] : 85.0f;
        cv::Scalar colour(40, 70, 200);
        if (i < shapeColours.size() && shapeColours[i].size() == 3)
            colour = cv::Scalar(shapeColours[i][0], shapeColours[i][1], shapeColours[i][2]);
        // The centre and rotation are placeholders, as LayOutShapePalette arranges the shapes
        // afterwards.
        shapes.push_back(MakeShapePiece(static_cast<ShapeKind>(kind), size, {0.0f, 0.0f}, 0.0f, colour));
    }
    if (shapes.empty())
        return;
    for (Piece& shape : LayOutShapePalette(std::move(shapes), table.Scene()))
        table.Scene().pieces.push_back(std::move(shape));
}

// Gives the pixel in the table's own unflipped frame, or nothing outside the shown picture.
// Without a RawImage the frame is taken to fill the whole rectangle.
std::optional<cv::Point2f> VirtualTablePointer::ToFrame(platform::Vec2 position,
                                                        const platform::widgets::Rect& rect) const {
    VirtualTableSource* table = Table();
    if (!table)
        return std::nullopt;
    const cv::Size frameSize = table->Scene().camera.imageSize;
    const auto* raw = object().GetComponent<platform::RawImage>();
    auto pixel = WidgetToFrame(position, rect, frameSize, raw && raw->preserveAspect);
    if (!pixel)
        return std::nullopt;
    // The helper flips the table's frames (the screen's flips and the app's mirror) before they
    // are shown; undo that to reach the table.
    if (cameraHelper->FlipsHorizontally())
        pixel->x = frameSize.width - pixel->x;
    // In a frame 480 pixels high, a shown y of 120 becomes 360.
    if (cameraHelper->FlipsVertically())
        pixel->y = frameSize.height - pixel->y;
    return pixel;
}

// Starts a new gesture by dropping any earlier pick. A press that hits no piece leaves
// m_handledPiece as it was, so TurnLastPiece still works on the piece handled before.
void VirtualTablePointer::PointerDown(platform::Vec2 position, const platform::widgets::Rect& rect) {
    PointerTarget::PointerDown(position, rect);
    m_pressedAt = position;
    m_dragged = false;
    m_pointer.Release();
    VirtualTableSource* table = Table();
    const auto pixel = ToFrame(position, rect);
    if (table && pixel && m_pointer.Press(table->Scene(), *pixel))
        m_handledPiece = true;
}

void VirtualTablePointer::PointerDrag(platform::Vec2 position, const platform::widgets::Rect& rect) {
    // Once set, the flag stays set until the next press, so returning to the starting point does
    // not make the gesture a tap again. With the default slop of 12, a move of (8, 8) is about
    // 11.3 and still a tap, while (9, 9) is about 12.7 and a drag.
    if (std::hypot(position.x - m_pressedAt.x, position.y - m_pressedAt.y) > tapSlop)
        m_dragged = true;
    VirtualTableSource* table = Table();
    if (!table || !m_pointer.Picked() || !m_dragged)
        return;
    // Outside the preview the piece stays where it was last seen under the pointer.
    if (const auto pixel = ToFrame(position, rect))
        m_pointer.Move(table->Scene(), *pixel);
}

void VirtualTablePointer::PointerUp(platform::Vec2 position, const platform::widgets::Rect& rect,
                                    bool inside) {
    // Handles the release point as a last drag step, so a jump with no drag event in between still
    // moves the piece and is not mistaken for a tap.
    PointerDrag(position, rect);
    VirtualTableSource* table = Table();
    if (table && m_pointer.Picked() && !m_dragged)
        m_pointer.Turn(table->Scene(), turnStep);
    // On a colouring screen a tap on the empty table lays the sheet down.
    if (table && !m_dragged && inside && m_sheetIndex >= 0 && !table->Scene().showBoard)
        LayTheSheet();
    // The release has to follow the tap handling, which still needs to know whether a piece is
    // picked.
    m_pointer.Release();
    PointerTarget::PointerUp(position, rect, inside);
}

// OnFrame clears m_handledPiece for a fresh table, so nothing there turns until a press has picked
// a piece.
void VirtualTablePointer::TurnLastPiece(float degrees) {
    VirtualTableSource* table = Table();
    if (!table || !m_handledPiece || table->Scene().pieces.empty())
        return;
    // A handled piece was lifted to the top of the pile, and stays there until another one is.
    table->Scene().pieces.back().rotation += degrees;
}

void VirtualTablePointer::Register(platform::ComponentRegistry& registry) {
    // `interactable` is inherited, so its member pointer has the base class's type; the cast makes
    // it a member pointer of this class like the other fields.
    registry.Register<VirtualTablePointer>("VirtualTablePointer")
        .Field("interactable", static_cast<bool VirtualTablePointer::*>(&VirtualTablePointer::interactable))
        .Field("cameraHelper", &VirtualTablePointer::cameraHelper)
        .Field("tilePictures", &VirtualTablePointer::tilePictures)
        .Field("tileValues", &VirtualTablePointer::tileValues)
        .Field("tileSize", &VirtualTablePointer::tileSize)
        .Field("tileMargin", &VirtualTablePointer::tileMargin)
        .Field("pagePictures", &VirtualTablePointer::pagePictures)
        .Field("pageSlots", &VirtualTablePointer::pageSlots)
        .Field("pageSize", &VirtualTablePointer::pageSize)
        .Field("coverCardPicture", &VirtualTablePointer::coverCardPicture)
        .Field("coverCardSize", &VirtualTablePointer::coverCardSize)
        .Field("coverCards", &VirtualTablePointer::coverCards)
        .Field("showFrames", &VirtualTablePointer::showFrames)
        .Field("showTableFrames", &VirtualTablePointer::showTableFrames)
        .Field("turnStep", &VirtualTablePointer::turnStep)
        .Field("tapSlop", &VirtualTablePointer::tapSlop)
        .Operation("TurnLastPiece", &VirtualTablePointer::TurnLastPiece)
        .Field("sheetPictures", &VirtualTablePointer::sheetPictures)
        .Field("sheetSize", &VirtualTablePointer::sheetSize)
        .Field("shapeNames", &VirtualTablePointer::shapeNames)
        .Field("shapeSizes", &VirtualTablePointer::shapeSizes)
        .Field("shapeColours", &VirtualTablePointer::shapeColours)
        .Operation("LayPage", &VirtualTablePointer::LayPage)
        .Operation("LaySheetLater", &VirtualTablePointer::LaySheetLater)
        .Operation("LayTheSheet", &VirtualTablePointer::LayTheSheet);
}

void RegisterVirtualTableComponents(platform::ComponentRegistry& registry) {
    VirtualTablePointer::Register(registry);
}

}  // namespace sim
