#include "tools/printables.h"

#include "tools/book_art.h"
#include "tools/book_plan.h"
#include "tools/canvas.h"
#include "tools/colouring_art.h"
#include "tools/shape_art.h"
#include "tools/table.h"
#include "tools/tile_art.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <map>
#include <memory>

namespace tools {
namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// Printers leave this much of the edge unprinted; nothing is placed closer to the edge.
constexpr double kPrintMargin = 8;
// A tile is its face with a white margin all round, so its outline is always the face's edge.
constexpr double kTileMargin = 3;
// Fixed dates keep the PDF bytes the same from run to run.
constexpr const char* kPdfDate = "2026-01-01T00:00:00Z";

// One PDF document, drawn in millimetres; each NewPage starts a sheet of the given size.
class PdfDocument {
  public:
    PdfDocument(const std::filesystem::path& path, double width, double height) : m_path(path) {
        std::filesystem::create_directories(path.parent_path());
        m_surface = cairo_pdf_surface_create(path.c_str(), width * kPointsPerMillimetre,
                                             height * kPointsPerMillimetre);
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR, "tilebook-tool");
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATE_DATE, kPdfDate);
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_MOD_DATE, kPdfDate);
        m_cr = cairo_create(m_surface);
        cairo_scale(m_cr, kPointsPerMillimetre, kPointsPerMillimetre);
        m_width = width;
        m_height = height;
    }
    ~PdfDocument() {
        cairo_destroy(m_cr);
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
    }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    cairo_t* cr() { return m_cr; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    // Ends the current sheet; the next drawing goes on a new sheet of `width` × `height`.
    void NewPage(double width, double height) {
        cairo_show_page(m_cr);
        cairo_pdf_surface_set_size(m_surface, width * kPointsPerMillimetre, height * kPointsPerMillimetre);
        m_width = width;
        m_height = height;
    }
    void Finish() {
        cairo_surface_flush(m_surface);
        if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
            throw ContentError(m_path.string(), 0, "",
                               cairo_status_to_string(cairo_surface_status(m_surface)));
        }
    }

  private:
    std::filesystem::path m_path;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    double m_width = 0, m_height = 0;
};

void Caption(cairo_t* cr, const std::string& text, double x, double y, double height = 3.5) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.58);
    cairo_select_font_face(cr, "Andika", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, height * 1.4);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// Thin light-grey cut line; it lies in the white margin and is cut away with it.
void CutRectangle(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 0.2);
    const double dash[] = {1.5, 1.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Corner marks just outside a square to be cut out; they never touch its edge, so they add no
// outline to the page.
void CropMarks(cairo_t* cr, double x, double y, double side) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 0.25);
    const double gap = 2, length = 5;
    for (double cx : {x, x + side}) {
        for (double cy : {y, y + side}) {
            const double sx = cx == x ? -1 : 1, sy = cy == y ? -1 : 1;
            cairo_move_to(cr, cx + sx * gap, cy);
            cairo_line_to(cr, cx + sx * (gap + length), cy);
            cairo_move_to(cr, cx, cy + sy * gap);
            cairo_line_to(cr, cx, cy + sy * (gap + length));
        }
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

struct PictureCache {
    std::filesystem::path content;
    std::map<std::string, cv::Mat> pictures;
    const cv::Mat& Get(const std::string& relative) {
        auto it = pictures.find(relative);
        if (it == pictures.end())
            it = pictures.emplace(relative, ReadPngRgba(content / relative)).first;
        return it->second;
    }
};

void WriteBoard(const Paper& paper, const std::filesystem::path& path) {
    // Landscape. No frame line: the board's outline is the paper's own edge, which the camera
    // sees against a plain surface darker than paper (or the mat).
    PdfDocument pdf(path, paper.height, paper.width);
    Caption(pdf.cr(), "Tilebook play board - lay it on a plain surface darker than paper, or on the mat.",
            kPrintMargin + 2, pdf.height() - kPrintMargin);
    // The mat: two portrait sheets, each one dark field. Trimmed of their unprinted margins and laid
    // side by side, long edges together, they make a field larger than the landscape board on every
    // side (one sheet's field is smaller than the board, which would cover it).
    for (int half = 1; half <= 2; ++half) {
        pdf.NewPage(paper.width, paper.height);
        cairo_t* cr = pdf.cr();
        cairo_set_source_rgb(cr, 0.22, 0.24, 0.28);
        cairo_rectangle(cr, kPrintMargin, kPrintMargin, pdf.width() - 2 * kPrintMargin,
                        pdf.height() - 2 * kPrintMargin);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        cairo_select_font_face(cr, "Andika", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 4);
        cairo_move_to(cr, kPrintMargin + 6, kPrintMargin + 10);
        cairo_show_text(
            cr, ("Tilebook mat, sheet " + std::to_string(half) + " of 2 - cut off the white edge;").c_str());
        cairo_move_to(cr, kPrintMargin + 6, kPrintMargin + 16);
        cairo_show_text(cr, "lay both sheets side by side, long edges together, and the board on them.");
    }
    pdf.Finish();
}

void WriteTileSheets(const ContentModel& model, const Paper& paper, const std::filesystem::path& out,
                     std::vector<std::filesystem::path>& written) {
    struct Sheet {
        std::string set;
        int copies;
    };
    const std::vector<Sheet> sheets{
        {"numbers", 3}, {"capitals", 2}, {"small", 2}, {"colours", 2}, {"done", 4}};
    const double face = PageGeometry::kSquareSide, cell = face + 2 * kTileMargin;
    for (const auto& sheet : sheets) {
        const TileSet& set = RequireTileSet(model, sheet.set);
        const auto path = out / ("tiles-" + sheet.set + ".pdf");
        PdfDocument pdf(path, paper.width, paper.height);
        const int columns = static_cast<int>((paper.width - 2 * kPrintMargin) / cell);
        const int rows = static_cast<int>((paper.height - 2 * kPrintMargin - 8) / cell);
        const double left = (paper.width - columns * cell) / 2, top = kPrintMargin + 8;
        int slot = 0;
        for (int copy = 0; copy < sheet.copies; ++copy) {
            for (const auto& tile : set.tiles) {
                if (slot == columns * rows) {
                    pdf.NewPage(paper.width, paper.height);
                    slot = 0;
                }
                if (slot == 0)
                    Caption(pdf.cr(), "Tilebook tiles: " + sheet.set + " - cut along the dashed lines", left,
                            kPrintMargin + 4);
                const double x = left + (slot % columns) * cell, y = top + (slot / columns) * cell;
                if (!tile.symbol.empty()) {
                    // A colour tile shows its colour in the margin round its face.
                    SetRgb(pdf.cr(), tile.fill);
                    cairo_rectangle(pdf.cr(), x, y, cell, cell);
                    cairo_fill(pdf.cr());
                }
                DrawTileFace(pdf.cr(), set, tile, x + kTileMargin, y + kTileMargin, face);
                CutRectangle(pdf.cr(), x, y, cell, cell);
                ++slot;
            }
        }
        pdf.Finish();
        written.push_back(path);
    }
    // Cover cards: laid over a page picture to answer; their colour is in none of the page bands.
    const auto path = out / "cover-cards.pdf";
    PdfDocument pdf(path, paper.width, paper.height);
    const double card = PageGeometry::kCoverCardSide, cardCell = card + 2 * kTileMargin;
    const int columns = static_cast<int>((paper.width - 2 * kPrintMargin) / cardCell);
    const int rows = static_cast<int>((paper.height - 2 * kPrintMargin - 8) / cardCell);
    const double left = (paper.width - columns * cardCell) / 2, top = kPrintMargin + 8;
    Caption(pdf.cr(), "Tilebook cover cards - cut along the dashed lines", left, kPrintMargin + 4);
    for (int slot = 0; slot < columns * rows; ++slot) {
        const double x = left + (slot % columns) * cardCell, y = top + (slot / columns) * cardCell;
        DrawCoverCard(pdf.cr(), model.colours.at("cover"), x + kTileMargin, y + kTileMargin, card);
        CutRectangle(pdf.cr(), x, y, cardCell, cardCell);
    }
    pdf.Finish();
    written.push_back(path);
}

void WriteBooks(const ContentModel& model, PictureCache& pictures, const Paper& paper,
                const std::filesystem::path& out, std::vector<std::filesystem::path>& written) {
    const PictureLoader loader = [&](const std::string& icon) {
        return pictures.Get("pictures/" + icon + ".png");
    };
    const double side = PageGeometry::kSide;
    for (const auto& theme : model.themes) {
        const auto path = out / ("book-" + theme.key + ".pdf");
        PdfDocument pdf(path, paper.width, paper.height);
        const auto pages = PlanBook(model, theme);
        for (const auto& page : pages) {
            if (page.index > 0)
                pdf.NewPage(paper.width, paper.height);
            const double x = (paper.width - side) / 2, y = kPrintMargin + 6;
            cairo_save(pdf.cr());
            cairo_translate(pdf.cr(), x, y);
            DrawBookPage(pdf.cr(), model, theme, page, loader);
            cairo_restore(pdf.cr());
            CropMarks(pdf.cr(), x, y, side);
            Caption(pdf.cr(),
                    "Tilebook - " + theme.key + " " + theme.name + ", activity " +
                        std::to_string(page.index + 1) + " - cut out the square along the corner marks",
                    x, y + side + 12);
        }
        pdf.Finish();
        written.push_back(path);
    }
}

void WriteColouringBooks(const ContentModel& model, PictureCache& pictures, const Paper& paper,
                         const std::filesystem::path& out, std::vector<std::filesystem::path>& written) {
    for (const auto& theme : model.themes) {
        if (!theme.hasColouring)
            continue;
        const auto path = out / ("colouring-" + theme.key + ".pdf");
        // Landscape: the sheet is the board; page on the left, the round button on the right.
        PdfDocument pdf(path, paper.height, paper.width);
        const double top = (paper.width - PageGeometry::kSide) / 2;
        for (std::size_t i = 0; i < theme.colouring.size(); ++i) {
            if (i > 0)
                pdf.NewPage(paper.height, paper.width);
            const cv::Mat& line = pictures.Get(".work/colouring/" + theme.colouring[i] + "-line.png");
            cairo_save(pdf.cr());
            cairo_translate(pdf.cr(), ColouringGeometry::kPageLeft, top);
            DrawColouringPage(pdf.cr(), line, theme.name + "  -  " + std::to_string(i + 1));
            cairo_restore(pdf.cr());
            const double buttonX =
                ColouringGeometry::kPageLeft + PageGeometry::kSide +
                (ColouringGeometry::kButtonCentreX - ColouringGeometry::kPageLeft - PageGeometry::kSide) *
                    (paper.height - ColouringGeometry::kPageLeft - PageGeometry::kSide) /
                    (ColouringGeometry::kSheetWidth - ColouringGeometry::kPageLeft - PageGeometry::kSide);
            DrawRoundButton(pdf.cr(), buttonX, paper.width / 2);
        }
        pdf.Finish();
        written.push_back(path);
    }
}

void WriteShapes(const ContentModel& model, const Paper& paper, const std::filesystem::path& out,
                 std::vector<std::filesystem::path>& written) {
    const auto path = out / "shapes.pdf";
    PdfDocument pdf(path, paper.width, paper.height);
    Caption(pdf.cr(), "Tilebook shape pieces - cut along the edge of each coloured shape", kPrintMargin + 2,
            kPrintMargin + 4);
    double x = kPrintMargin + 4, y = kPrintMargin + 10, rowHeight = 0;
    for (const auto& shape : model.shapes) {
        const auto outline = ShapeOutline(shape.type, shape.size);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const auto& p : outline) {
            minX = std::min(minX, p[0]);
            maxX = std::max(maxX, p[0]);
            minY = std::min(minY, p[1]);
            maxY = std::max(maxY, p[1]);
        }
        const double w = maxX - minX + 8, h = maxY - minY + 8;
        if (x + w > paper.width - kPrintMargin) {
            x = kPrintMargin + 4;
            y += rowHeight;
            rowHeight = 0;
        }
        if (y + h > paper.height - kPrintMargin) {
            pdf.NewPage(paper.width, paper.height);
            x = kPrintMargin + 4;
            y = kPrintMargin + 10;
            rowHeight = 0;
        }
        cairo_t* cr = pdf.cr();
        cairo_save(cr);
        cairo_translate(cr, x + 4 - minX, y + 4 - minY);
        TraceOutline(cr, outline);
        SetRgb(cr, model.colours.at(shape.colour).rgb);
        cairo_fill(cr);
        cairo_restore(cr);
        x += w;
        rowHeight = std::max(rowHeight, h);
    }
    pdf.Finish();
    written.push_back(path);
}

}  // namespace

const Paper& PaperA4() {
    static const Paper paper{"a4", 210, 297};
    return paper;
}

const Paper& PaperLetter() {
    static const Paper paper{"letter", 215.9, 279.4};
    return paper;
}

std::vector<std::filesystem::path> WritePrintables(const ContentModel& model,
                                                   const std::filesystem::path& content, const Paper& paper,
                                                   const std::filesystem::path& out) {
    std::vector<std::filesystem::path> written;
    PictureCache pictures{content, {}};
    WriteBoard(paper, out / "board.pdf");
    written.push_back(out / "board.pdf");
    WriteTileSheets(model, paper, out, written);
    WriteBooks(model, pictures, paper, out, written);
    WriteColouringBooks(model, pictures, paper, out, written);
    WriteShapes(model, paper, out, written);
    return written;
}

}  // namespace tools
