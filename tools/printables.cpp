#include "tools/printables.h"

#include "tools/book_art.h"
#include "tools/book_plan.h"
#include "tools/canvas.h"
#include "tools/colouring_art.h"
#include "tools/jobs.h"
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

// Where a sheet's 10 cm scale bar goes: along the bottom edge, or up the right edge where the
// bottom is taken (the colouring sheets).
enum class ScaleBar { Bottom, RightEdge };

void DrawScaleBar(cairo_t* cr, double width, double height, ScaleBar where);
void SetPrintScalingNone(const std::filesystem::path& path);

// One PDF document, drawn in millimetres; each NewPage starts a sheet of the given size. Every
// sheet gets a 10 cm scale bar (drawn when the sheet ends, so that it lies on top), the document
// its title, and the viewer's print dialog is told not to scale.
class PdfDocument {
  public:
    PdfDocument(const std::filesystem::path& path, double width, double height, const std::string& title,
                ScaleBar scaleBar = ScaleBar::Bottom)
        : m_path(path), m_scaleBar(scaleBar) {
        std::filesystem::create_directories(path.parent_path());
        m_surface = cairo_pdf_surface_create(path.c_str(), width * kPointsPerMillimetre,
                                             height * kPointsPerMillimetre);
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATOR, "tilebook-tool");
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_CREATE_DATE, kPdfDate);
        cairo_pdf_surface_set_metadata(m_surface, CAIRO_PDF_METADATA_MOD_DATE, kPdfDate);
        m_cr = cairo_create(m_surface);
        cairo_scale(m_cr, kPointsPerMillimetre, kPointsPerMillimetre);
        m_width = width;
        m_height = height;
    }
    ~PdfDocument() { Close(); }
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    cairo_t* cr() { return m_cr; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    void SetScaleBar(ScaleBar where) { m_scaleBar = where; }
    // Ends the current sheet; the next drawing goes on a new sheet of `width` × `height`.
    void NewPage(double width, double height) {
        DrawScaleBar(m_cr, m_width, m_height, m_scaleBar);
        cairo_show_page(m_cr);
        cairo_pdf_surface_set_size(m_surface, width * kPointsPerMillimetre, height * kPointsPerMillimetre);
        m_width = width;
        m_height = height;
    }
    // Ends the last sheet and writes the file; throws a ContentError when cairo could not.
    void Finish() {
        DrawScaleBar(m_cr, m_width, m_height, m_scaleBar);
        const cairo_status_t status = Close();
        if (status != CAIRO_STATUS_SUCCESS)
            throw ContentError(m_path.string(), 0, "", cairo_status_to_string(status));
        SetPrintScalingNone(m_path);
    }

  private:
    cairo_status_t Close() {
        if (!m_surface)
            return CAIRO_STATUS_SUCCESS;
        cairo_destroy(m_cr);
        cairo_surface_finish(m_surface);
        const cairo_status_t status = cairo_surface_status(m_surface);
        cairo_surface_destroy(m_surface);
        m_cr = nullptr;
        m_surface = nullptr;
        return status;
    }

    std::filesystem::path m_path;
    ScaleBar m_scaleBar;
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

// Room kept free along the bottom of a sheet for its scale bar.
constexpr double kScaleBarRoom = 14;

// A 10 cm bar with a tick at every centimetre and a line that says what to do when it is not 10 cm
// long: a sheet printed "fit to page" makes every piece too small for the camera.
void DrawScaleBar(cairo_t* cr, double width, double height, ScaleBar where) {
    constexpr double kLength = 100;
    cairo_save(cr);
    if (where == ScaleBar::Bottom) {
        cairo_translate(cr, width - kPrintMargin - kLength, height - kPrintMargin - 1.5);
    } else {
        // Up the right edge, read from the right.
        cairo_translate(cr, width - kPrintMargin - 1.5, kPrintMargin + kLength + 4);
        cairo_rotate(cr, -M_PI / 2);
    }
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.52);
    cairo_rectangle(cr, 0, -1.2, kLength, 1.2);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.25);
    for (int centimetre = 0; centimetre <= 10; ++centimetre) {
        cairo_move_to(cr, centimetre * 10.0, -1.2);
        cairo_line_to(cr, centimetre * 10.0, centimetre % 5 == 0 ? -3.2 : -2.2);
    }
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Andika", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 3.2);
    cairo_move_to(cr, 0, -4.2);
    cairo_show_text(cr, "This bar is 10 cm: if not, print again at 100 % (actual size).");
    cairo_restore(cr);
}

// Tells PDF viewers not to scale the sheets when printing (the print dialog's default then is
// "actual size"). cairo has no call for it, so the catalog, which cairo writes as the last object
// before the cross-reference table, gets the entry and the table's position moves by its length.
void SetPrintScalingNone(const std::filesystem::path& path) {
    std::string bytes = ReadFileBytes(path);
    const std::string catalog = "/Type /Catalog";
    const std::size_t at = bytes.rfind(catalog);
    const std::size_t xref = bytes.rfind("\nxref\n");
    const std::size_t start = bytes.rfind("startxref\n");
    if (at == std::string::npos || xref == std::string::npos || start == std::string::npos || at > xref ||
        bytes.find("endobj", at) == std::string::npos || bytes.find("endobj", at) > xref ||
        bytes.find(" obj", bytes.find("endobj", at)) < xref) {
        throw ContentError(path.string(), 0, "", "the PDF's catalog is not where it was expected");
    }
    const std::string entry = "\n   /ViewerPreferences << /PrintScaling /None >>";
    bytes.insert(at + catalog.size(), entry);
    const std::size_t numberAt = start + entry.size() + std::string("startxref\n").size();
    const std::size_t numberEnd = bytes.find('\n', numberAt);
    const long offset = std::stol(bytes.substr(numberAt, numberEnd - numberAt));
    bytes.replace(numberAt, numberEnd - numberAt, std::to_string(offset + static_cast<long>(entry.size())));
    WriteFileIfChanged(path, bytes);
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
    PdfDocument pdf(path, paper.height, paper.width, "Tilebook play board and mat");
    Caption(pdf.cr(), "Tilebook play board - lay it on a plain surface darker than paper, or on the mat.",
            kPrintMargin + 2, kPrintMargin + 4);
    Caption(pdf.cr(), "Put the tablet or webcam 35-45 cm above it, looking down; lay the pieces on it.",
            kPrintMargin + 2, kPrintMargin + 10);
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
    struct Part {
        std::string set;
        int copies;
    };
    struct Sheet {
        std::string file;
        std::string title;
        std::string purpose;
        std::vector<Part> parts;
    };
    // The small sets share one sheet.
    const std::vector<Sheet> sheets{
        {"tiles-numbers",
         "Tilebook number tiles",
         "Number tiles: counting, adding, the balloons, and the number pages of the books.",
         {{"numbers", 3}}},
        {"tiles-capitals",
         "Tilebook capital letter tiles",
         "Capital letters: the letter, spelling and fill-in games, and letter pages of books.",
         {{"capitals", 2}}},
        {"tiles-small",
         "Tilebook small letter tiles",
         "Small letters: for the small-letter pages of the books.",
         {{"small", 2}}},
        {"tiles-colours-and-done",
         "Tilebook colour tiles and done tiles",
         "Colour tiles: the colour game. Done tiles: lay one down to say you have finished.",
         {{"colours", 2}, {"done", 4}}}};
    const double face = PageGeometry::kSquareSide, cell = face + 2 * kTileMargin;
    for (const auto& sheet : sheets) {
        const auto path = out / (sheet.file + ".pdf");
        PdfDocument pdf(path, paper.width, paper.height, sheet.title);
        const int columns = static_cast<int>((paper.width - 2 * kPrintMargin) / cell);
        const int rows = static_cast<int>((paper.height - 2 * kPrintMargin - 14 - kScaleBarRoom) / cell);
        const double left = (paper.width - columns * cell) / 2, top = kPrintMargin + 14;
        int slot = 0;
        for (const Part& part : sheet.parts) {
            const TileSet& set = RequireTileSet(model, part.set);
            for (int copy = 0; copy < part.copies; ++copy) {
                for (const auto& tile : set.tiles) {
                    if (slot == columns * rows) {
                        pdf.NewPage(paper.width, paper.height);
                        slot = 0;
                    }
                    if (slot == 0) {
                        Caption(pdf.cr(), sheet.title + " - cut along the dashed lines", left,
                                kPrintMargin + 4);
                        Caption(pdf.cr(), sheet.purpose, left, kPrintMargin + 10, 3.0);
                    }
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
        }
        pdf.Finish();
        written.push_back(path);
    }
    // Cover cards: laid over a page picture to answer; their colour is in none of the page bands.
    const auto path = out / "cover-cards.pdf";
    PdfDocument pdf(path, paper.width, paper.height, "Tilebook cover cards");
    const double card = PageGeometry::kCoverCardSide, cardCell = card + 2 * kTileMargin;
    const int columns = static_cast<int>((paper.width - 2 * kPrintMargin) / cardCell);
    const int rows = static_cast<int>((paper.height - 2 * kPrintMargin - 14 - kScaleBarRoom) / cardCell);
    const double left = (paper.width - columns * cardCell) / 2, top = kPrintMargin + 14;
    Caption(pdf.cr(), "Tilebook cover cards - cut along the dashed lines", left, kPrintMargin + 4);
    Caption(pdf.cr(), "To answer on a picture page of a book, lay a card over the right picture.", left,
            kPrintMargin + 10, 3.0);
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
        PdfDocument pdf(path, paper.width, paper.height,
                        "Tilebook activity book " + theme.key + ": " + theme.name);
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
            Caption(pdf.cr(),
                    "Open this activity in the app, lay the page on the board, answer with a tile or a card.",
                    x, y + side + 19, 3.0);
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
        // Landscape: the sheet is the board; page on the left, the round button on the right. The
        // bottom is the page's, so the scale bar runs up the right edge.
        PdfDocument pdf(path, paper.height, paper.width,
                        "Tilebook colouring book " + theme.key + ": " + theme.name, ScaleBar::RightEdge);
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
            // What the button is for, above and below it, clear of its ring.
            const double noteX = ColouringGeometry::kPageLeft + PageGeometry::kSide + 4;
            Caption(pdf.cr(), "Do not cut: the round", noteX, paper.width / 2 - 32, 3.0);
            Caption(pdf.cr(), "button stays beside it.", noteX, paper.width / 2 - 27, 3.0);
            Caption(pdf.cr(), "Colour the picture, lay", noteX, paper.width / 2 + 30, 3.0);
            Caption(pdf.cr(), "the sheet on the board:", noteX, paper.width / 2 + 35, 3.0);
            Caption(pdf.cr(), "the app takes a picture", noteX, paper.width / 2 + 40, 3.0);
            Caption(pdf.cr(), "when it sees the button.", noteX, paper.width / 2 + 45, 3.0);
        }
        pdf.Finish();
        written.push_back(path);
    }
}

void WriteShapes(const ContentModel& model, const Paper& paper, const std::filesystem::path& out,
                 std::vector<std::filesystem::path>& written) {
    const auto path = out / "shapes.pdf";
    PdfDocument pdf(path, paper.width, paper.height, "Tilebook shape pieces");
    Caption(pdf.cr(), "Tilebook shape pieces - cut along the edge of each coloured shape", kPrintMargin + 2,
            kPrintMargin + 4);
    Caption(pdf.cr(), "For the shape games: lay one shape on the board when the app asks for it.",
            kPrintMargin + 2, kPrintMargin + 10);
    double x = kPrintMargin + 4, y = kPrintMargin + 14, rowHeight = 0;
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
        if (y + h > paper.height - kPrintMargin - kScaleBarRoom) {
            pdf.NewPage(paper.width, paper.height);
            x = kPrintMargin + 4;
            y = kPrintMargin + 14;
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

// The sheet to read first: what each file is for, what to print first, and how to print.
void WriteIndex(const ContentModel& model, const Paper& paper, const std::filesystem::path& path) {
    PdfDocument pdf(path, paper.width, paper.height, "Tilebook printables: start here");
    cairo_t* cr = pdf.cr();
    double y = kPrintMargin + 12;
    auto line = [&](const std::string& text, double size, bool bold = false, double indent = 0) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.22);
        cairo_select_font_face(cr, "Andika", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
        cairo_move_to(cr, kPrintMargin + 8 + indent, y);
        cairo_show_text(cr, text.c_str());
        cairo_restore(cr);
        y += size * 1.45;
    };
    line("Tilebook: what to print", 9, true);
    y += 2;
    line("Print every sheet at 100 % (\"actual size\"), never \"fit to page\": the camera knows the pieces",
         4.2);
    line("by their size. Each sheet has a 10 cm bar: measure it after printing.", 4.2);
    y += 4;
    line("Print first", 5.5, true);
    line("1. board.pdf - the play board (sheet 1); sheets 2 and 3 are a dark mat for a light table.", 4.2,
         false, 4);
    line("2. tiles-numbers.pdf and cover-cards.pdf - cut along the dashed lines.", 4.2, false, 4);
    line("3. book-L1T1.pdf - the first activity book; cut out each page along its corner marks.", 4.2, false,
         4);
    y += 4;
    line("Every file", 5.5, true);
    const std::vector<std::pair<std::string, std::string>> files{
        {"board.pdf", "the play board, and the mat to lay it on"},
        {"tiles-numbers.pdf", "number tiles: counting, adding, balloons, number pages"},
        {"tiles-capitals.pdf", "capital letters: letter, spelling and fill-in games"},
        {"tiles-small.pdf", "small letters: the small-letter pages of the books"},
        {"tiles-colours-and-done.pdf", "colour tiles for the colour game, and done tiles"},
        {"cover-cards.pdf", "cards to lay over the right picture of a picture page"},
        {"book-L1T1.pdf ... book-L2T10.pdf", "one activity book per theme, one page per activity"},
        {"colouring-*.pdf", "colouring pages; the round button stays on the sheet"},
        {"shapes.pdf", "shape pieces for the shape games"}};
    for (const auto& [file, purpose] : files) {
        line(file, 4.2, true, 4);
        y -= 4.2 * 1.45;
        line(purpose, 4.2, false, 76);
    }
    y += 4;
    line("Setting up", 5.5, true);
    line("Lay the board on a plain dark surface (or the mat). Put the tablet or webcam 35-45 cm above", 4.2);
    line("the board, looking straight down, so that the whole board is in the picture. Even light, no", 4.2);
    line("strong shadows. The app's instruction screen shows it in pictures.", 4.2);
    y += 4;
    line("Themes: " + std::to_string(model.themes.size()) + " activity books, each with its own pages.", 4.2);
    pdf.Finish();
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
    WriteIndex(model, paper, out / "index.pdf");
    written.push_back(out / "index.pdf");
    WriteBoard(paper, out / "board.pdf");
    written.push_back(out / "board.pdf");
    WriteTileSheets(model, paper, out, written);
    WriteBooks(model, pictures, paper, out, written);
    WriteColouringBooks(model, pictures, paper, out, written);
    WriteShapes(model, paper, out, written);
    return written;
}

}  // namespace tools
