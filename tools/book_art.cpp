/*
 * Paints book pages with cairo and measures with OpenCV how well a picture can be found on one.
 * Drawing is in millimetres: the frame goes down first, then the pictures or tile squares, then an
 * optional cover card, and RenderBookPage scales the same drawing to pixels. For matching, an icon
 * is shrunk, laid on white and filtered, and BestMatch then searches a page for it. The scores
 * mean most when the page has been through the same filter as the picture.
 */
#include "tools/book_art.h"

#include "tools/canvas.h"
#include "tools/tile_art.h"

#include <cairo.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace tools {

void DrawPageFrame(cairo_t* cr, const std::string& caption) {
    const double side = PageGeometry::kSide, frame = PageGeometry::kFrame;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.2);
    // With even-odd filling the inner rectangle, enclosed twice, stays white and only the band is
    // painted. The default winding rule would fill the whole page. The closing restore also puts
    // the caller's fill rule back.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_rectangle(cr, frame, frame, side - 2 * frame, side - 2 * frame);
    cairo_fill(cr);
    if (!caption.empty()) {
        cairo_set_source_rgb(cr, 0.35, 0.35, 0.4);
        DrawCentredText(cr, caption, "Andika", false, side / 2, 17, 4.5);
    }
    cairo_restore(cr);
}

void DrawBookPage(cairo_t* cr, const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                  const PictureLoader& pictures, const CoverPlacement& cover) {
    DrawPageFrame(cr, theme.name + "  -  " + std::to_string(page.index + 1));
    for (std::size_t i = 0; i < page.pictures.size(); ++i) {
        const auto& picture = page.pictures[i];
        const double x = picture.centreX - picture.side / 2, y = picture.centreY - picture.side / 2;
        if (!picture.icon.empty()) {
            PaintMat(cr, pictures(picture.icon), x, y, picture.side, picture.side);
        } else {
            // An ink rim round the printed square: the light face on white paper alone gives too
            // weak an outline for the tile path in tilted, distant or blurred frames. A reversed
            // face is dark: its own edge on paper is outline enough.
            const auto& set = model.tileSets.at(picture.tileSet);
            if (!page.reversedSquares) {
                SetRgb(cr, set.colour.ink);
                // The rim is a larger filled square, so it must be painted before the face or it
                // would cover it.
                cairo_rectangle(cr, x - PageGeometry::kSquareRim, y - PageGeometry::kSquareRim,
                                picture.side + 2 * PageGeometry::kSquareRim,
                                picture.side + 2 * PageGeometry::kSquareRim);
                cairo_fill(cr);
            }
            DrawTileFace(cr, set, picture.tile, x, y, picture.side, page.reversedSquares);
        }
    }
    // Both -1 and an index past the page's last picture lay no card. The card is drawn last so
    // that it lies over the picture.
    if (cover.picture >= 0 && cover.picture < static_cast<int>(page.pictures.size())) {
        const auto& picture = page.pictures[static_cast<std::size_t>(cover.picture)];
        const double card = PageGeometry::kCoverCardSide;
        cairo_save(cr);
        // Moving the origin before rotating makes the card turn about its own centre and keeps the
        // shift along the page's axes. Positive turns are clockwise, as y runs downwards.
        cairo_translate(cr, picture.centreX + cover.shiftX, picture.centreY + cover.shiftY);
        cairo_rotate(cr, cover.turn * M_PI / 180.0);
        DrawCoverCard(cr, model.colours.at("cover"), -card / 2, -card / 2, card);
        cairo_restore(cr);
    }
}

cv::Mat RenderBookPage(const ContentModel& model, const ThemeSpec& theme, const BookPage& page,
                       const PictureLoader& pictures, int side, const CoverPlacement& cover) {
    return RenderToMat(side, side, [&](cairo_t* cr) {
        const double scale = side / PageGeometry::kSide;
        cairo_scale(cr, scale, scale);
        DrawBookPage(cr, model, theme, page, pictures, cover);
    });
}

cv::Mat PagePictureAtCheckScale(const cv::Mat& iconRgba) {
    const int side =
        static_cast<int>(std::lround(PageGeometry::kPictureSide * PageGeometry::PixelsPerMillimetre()));
    cv::Mat small;
    cv::resize(iconRgba, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    // Printed on white paper, then seen through the page check's own sharpening and lift, so
    // that a visible picture correlates with its stored form as closely as the page allows.
    cv::Mat paper(side * 3, side * 3, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    for (int y = 0; y < small.rows; ++y) {
        for (int x = 0; x < small.cols; ++x) {
            const auto p = small.at<cv::Vec4b>(y, x);
            const int a = p[3];
            cv::Vec4b q;
            // Blends unpremultiplied colour over white; adding 127 rounds to the nearest value. A
            // black pixel with alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, and alpha 0
            // gives 255.
            for (int ch = 0; ch < 3; ++ch)
                q[ch] = static_cast<uchar>((p[ch] * a + 255 * (255 - a) + 127) / 255);
            q[3] = 255;
            paper.at<cv::Vec4b>(side + y, side + x) = q;
        }
    }
    // The picture sits in the middle of a sheet three times its size, so the blur mixes white
    // paper into its edges, as on a page. The clone gives the crop its own pixels instead of a
    // view into the whole sheet.
    return FilterLikePageCheck(paper)(cv::Rect(side, side, side, side)).clone();
}

cv::Mat FilterLikePageCheck(const cv::Mat& rgba) {
    cv::Mat blurred, sharpened;
    cv::GaussianBlur(rgba, blurred, cv::Size(0, 0), 10);
    // A pixel of 100 whose blurred surroundings are 140 becomes 150 - 70 = 80, then 130 after the
    // lift. Results are clamped to 0-255, so flat areas of 205 or more end up white.
    cv::addWeighted(rgba, 1.5, blurred, -0.5, 0, sharpened);
    sharpened.convertTo(sharpened, -1, 1, 50);
    return sharpened;
}

std::pair<double, cv::Point2d> BestMatch(const cv::Mat& page, const cv::Mat& picture) {
    cv::Mat turned = picture.clone(), result;
    double best = -1;
    cv::Point2d centre;
    for (int turn = 0; turn < 4; ++turn) {
        // The page must have the picture's type and be at least as large in both orientations.
        // This measure subtracts the means, so an even brightness difference does not lower the
        // score.
        cv::matchTemplate(page, turned, result, cv::TM_CCOEFF_NORMED);
        double maxValue = 0;
        cv::Point at;
        cv::minMaxLoc(result, nullptr, &maxValue, nullptr, &at);
        if (maxValue > best) {
            best = maxValue;
            // The location found is the placement's top-left corner, so half the size is added: a
            // 60-pixel picture found at (30, 40) has its centre at (60, 70). On equal scores the
            // earlier turn wins.
            centre = {at.x + turned.cols / 2.0, at.y + turned.rows / 2.0};
        }
        cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
    }
    return {best, centre};
}

double BestCorrelation(const cv::Mat& page, const cv::Mat& picture) {
    return BestMatch(page, picture).first;
}

}  // namespace tools
