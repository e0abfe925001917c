#pragma once

#include "platform/widgets/pointer_target.h"
#include "sim/piece_pointer.h"

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

namespace platform {
class CameraFrameHelper;
class ComponentRegistry;
class RawImage;
}  // namespace platform

namespace sim {

class VirtualTableSource;

// Lets the mouse or a finger handle the pieces of the virtual table that a screen's camera shows.
// It sits on the object of the preview's RawImage: a press over the preview picks the topmost
// piece under it, dragging moves that piece along with the pointer, and a tap (press and release
// without dragging) turns it clockwise by `turnStep` degrees. TurnLastPiece turns the piece that
// was handled last, for a "turn" button next to the preview.
//
// The camera must be the virtual table ("virtual"); with any other camera the component does
// nothing. When the virtual table opens with an empty board, the tiles of `tilePictures` are laid
// out on it in rows, each printed as the content prints tiles (the face inside a white margin), and
// the shape pieces of `shapeNames` round the board.
// A picture that cannot be read is logged with its path and left out. Main thread only.
class VirtualTablePointer : public platform::widgets::PointerTarget {
  public:
    // Configured: the screen's camera.
    platform::CameraFrameHelper* cameraHelper = nullptr;
    // Configured: tile faces (pictures under the asset roots) laid on an empty virtual board, and
    // their values in the same order (the index when the list is shorter).
    std::vector<std::string> tilePictures;
    std::vector<int> tileValues;
    // Side of a laid tile in board millimetres, white margin included.
    float tileSize = 36.0f;
    // White margin on each side of the face, in board millimetres.
    float tileMargin = 3.0f;
    // Configured on the book screens: the printed page of each page of the book (pictures under
    // the asset roots), where its answer pictures lie (per page, [x, y, width, height] in
    // millimetres from the page's top-left corner), the page's side in millimetres, and the cover
    // card laid beside the page (its picture and side; coverCards of them).
    std::vector<std::string> pagePictures;
    std::vector<std::vector<std::vector<float>>> pageSlots;
    float pageSize = 190.0f;
    std::string coverCardPicture;
    float coverCardSize = 52.0f;
    int coverCards = 2;
    // Configured on the colouring screens: the coloured-in sheet of each page (the sheet is the
    // board: the page on the left, the round button on the right), and the sheet's size in
    // millimetres.
    std::vector<std::string> sheetPictures;
    platform::Vec2 sheetSize{297.0f, 210.0f};
    // Configured on the shape screens: the cut-out shape pieces laid round an empty board (see
    // LayOutShapePalette), by name ("Circle", as ShapeKindName gives them), each with its width in
    // millimetres and its printed colour (R, G, B), in the same order. A name that is not a shape
    // piece is logged and left out; a missing size or colour takes 85 mm or dark blue.
    std::vector<std::string> shapeNames;
    std::vector<float> shapeSizes;
    std::vector<std::vector<float>> shapeColours;
    // Shows every new camera frame in the RawImage of this object (for screens whose recognizer
    // keeps its own preview hidden).
    bool showFrames = false;
    // Shows every new frame in colour in the RawImage of this object, as showFrames does, but only
    // while the camera is the virtual table: a recognizer's debug preview (its edge picture) shows
    // next to nothing of pieces that differ from the table in colour rather than in brightness.
    bool showTableFrames = false;
    // Degrees a tap turns a piece.
    float turnStep = 45.0f;
    // A press that moves farther than this many widget pixels is a drag, not a tap.
    float tapSlop = 12.0f;

    // Lays page `pageIndex` of pagePictures in the middle of the board in place of the page lying
    // there (the book opened at that page), with the cover cards on the table beside the board
    // when none lie there yet. The board becomes the printed one (no frame line along its edge); on a table
    // that opens later, the page is laid then. A page that is not configured or cannot be read is logged and
    // the board stays as it is.
    void LayPage(int pageIndex);
    // The page asked for last; -1 before any.
    int PageIndex() const { return m_pageIndex; }

    // Takes up the colouring sheet of page `pageIndex` of sheetPictures: the table is empty until
    // the sheet is laid (LayTheSheet, or a tap on the preview), as a child colours the page first
    // and then lays it down. A sheet that is not configured or cannot be read is logged.
    void LaySheetLater(int pageIndex);
    // Lays the sheet taken up last on the table; nothing when there is none.
    void LayTheSheet();
    bool SheetLaid() const;

    // Turns the piece handled last by `degrees` clockwise; nothing when no piece was handled yet.
    void TurnLastPiece(float degrees);

    // The virtual table the camera plays, or null when it plays something else (or nothing yet).
    VirtualTableSource* Table() const;

    // The frame pixel under `position`, a point in the widget's own space where the widget covers
    // `rect`, for a frame of `frameSize` shown over it (letterboxed when `preserveAspect`). Empty
    // when the point is outside the shown picture or a size is zero.
    static std::optional<cv::Point2f> WidgetToFrame(platform::Vec2 position,
                                                    const platform::widgets::Rect& rect, cv::Size frameSize,
                                                    bool preserveAspect);

    // The printed look of a tile: `face` (RGBA, RGB or grey) inside a white margin that is
    // `marginFraction` of the side on each edge, with a thin grey cut line round it. RGBA.
    static cv::Mat PrintedTile(const cv::Mat& face, float marginFraction, int side = 200);

    void PointerDown(platform::Vec2 position, const platform::widgets::Rect& rect) override;
    void PointerDrag(platform::Vec2 position, const platform::widgets::Rect& rect) override;
    void PointerUp(platform::Vec2 position, const platform::widgets::Rect& rect, bool inside) override;

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;

  private:
    std::optional<cv::Point2f> ToFrame(platform::Vec2 position, const platform::widgets::Rect& rect) const;
    void LayTiles(VirtualTableSource& table);
    void LayShapes(VirtualTableSource& table);
    void LayBookPage(VirtualTableSource& table);
    void TakeUpSheet(VirtualTableSource& table);

    int m_sheetIndex = -1;

    int m_pageIndex = -1;

    PiecePointer m_pointer;
    // The table whose board has been laid (or found already laid), so a fresh table is laid again.
    const VirtualTableSource* m_laidTable = nullptr;
    platform::Vec2 m_pressedAt;
    bool m_dragged = false;
    bool m_handledPiece = false;
};

// Registers the virtual table's screen components (VirtualTablePointer).
void RegisterVirtualTableComponents(platform::ComponentRegistry& registry);

}  // namespace sim
