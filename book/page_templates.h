#pragma once

#include "platform/math_types.h"
#include "platform/status.h"
#include "recognition/game_type.h"

#include <optional>

namespace Orvo::OpenCV {

class TemplateRecognizerP;

// The HSV band (OpenCV 8-bit, hue 0-180; a hue maximum above 180 wraps round red) of the printed
// answer squares of one page type.
struct PageColourBand {
    platform::Vec3 minColorRange;
    platform::Vec3 maxColorRange;
};

// The band the book screen looks for on pages of `type`: numbers hue 150-200, capitals 80-150,
// small letters 40-100, any saturation and value. None for picture pages (and values outside the
// enumeration), which have no printed squares. Pure.
std::optional<PageColourBand> ColourBandFor(GameType type);

// Opens page `pageIndex` of the recognizer's book the way the book screen prepares a question:
// sets sheetTemplateIndex; on a number or letter page also gives template k the page's picture k,
// leaves every template beyond the page's pictures without a picture, rebuilds the comparison
// matrices (TemplateInitializer) and sets the page type's colour band. A picture page only moves
// the index: the page check reads the page's pictures itself.
//
// The templates beyond the page's pictures are emptied rather than left as they were: they would
// still hold the pictures of a page opened before, and a printed square read as one of them adds
// that template's worth (5 or 7) to the sum, which can then be a valid but wrong answer (three
// pictures, picture 1 covered, picture 2 read as the stale worth-7 template: 1 + 7 = 8, answer 0).
// An empty template's matrix matches no square.
//
// Fails, changing nothing, when pageIndex is outside the pages, when the page has more pictures
// than there are templates, or when a template the page uses does not carry the worth of its
// position (value 2k + 1), which the answer code needs. Main thread (TemplateInitializer hands
// the new matrices to the worker under its lock).
platform::Status OpenBookPage(TemplateRecognizerP& recognizer, int pageIndex);

// Opens page `pageIndex` (OpenBookPage) and gets the recognizer going for the page's kind, so
// that a screen cannot get the order wrong: a number or letter page stops the page check, sets
// matchIndex to -1 and plays the camera, whose next frame the worker compares with this page's
// squares only; a picture page plays the camera and (re)starts the page check, 1 s from now and
// then every 0.25 s. Fails, changing nothing, as OpenBookPage does. Main thread.
platform::Status PrepareBookPage(TemplateRecognizerP& recognizer, int pageIndex);

}  // namespace Orvo::OpenCV
