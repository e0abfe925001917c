#include "tools/colour_check.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace tools {
namespace {

// Hue units (of 180) that white balance and print may move a colour.
constexpr int kHueRoom = 6;
// Hue units at least between a page square's colours (face and glyph) and the bands of the other kinds of
// page: the page bands overlap, and a square of another kind whose face or glyph strays into the
// open page's band is compared as one of its squares (the camera's noise and compression move the
// hue of a few hundred of a square's pixels by several units).
constexpr int kOtherPageRoom = 10;
// Saturation units (of 255) between a face and its band's floor: bright light washes a light
// colour out.
constexpr int kSaturationRoom = 15;
// Grey levels between a glyph and its tile, and between a shape piece and white paper.
constexpr int kGlyphContrast = 100;
constexpr int kPaperContrast = 110;

// True when `hue` lies in [min, max], where max above 180 wraps round red.
bool InBand(int hue, int min, int max) {
    if (hue >= min && hue <= max)
        return true;
    return max > 180 && hue + 180 <= max;
}

// True when a hue at most `room` units from `hue` lies in the band of `colour`.
bool ComesWithin(int hue, int room, const ColourSpec& colour) {
    for (int drift = -room; drift <= room; ++drift) {
        if (InBand((hue + drift + 180) % 180, colour.hueMin, colour.hueMax))
            return true;
    }
    return false;
}

}  // namespace

std::array<int, 3> HsvOf(const std::array<int, 3>& rgb) {
    cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(rgb[0], rgb[1], rgb[2])), hsv;
    cv::cvtColor(pixel, hsv, cv::COLOR_RGB2HSV);
    const auto p = hsv.at<cv::Vec3b>(0, 0);
    return {p[0], p[1], p[2]};
}

int GreyOf(const std::array<int, 3>& rgb) {
    return static_cast<int>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] + 0.5);
}

std::vector<std::string> CheckColours(const ContentModel& model) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& name, const std::string& what) {
        faults.push_back("colour '" + name + "': " + what);
    };
    std::vector<std::string> pageBands{"book-numbers", "book-letters", "book-small"};
    for (const auto& [name, colour] : model.colours) {
        if (name == "button")
            continue;
        const int hue = HsvOf(colour.rgb)[0];
        if (!InBand(hue - kHueRoom, colour.hueMin, colour.hueMax) ||
            !InBand(hue + kHueRoom, colour.hueMin, colour.hueMax)) {
            std::ostringstream text;
            text << "hue " << hue << " is not " << kHueRoom << " inside its band " << colour.hueMin << ".."
                 << colour.hueMax;
            fault(name, text.str());
        }
    }
    if (auto cover = model.colours.find("cover"); cover != model.colours.end()) {
        const int hue = HsvOf(cover->second.rgb)[0];
        for (const auto& band : pageBands) {
            if (ComesWithin(hue, kHueRoom, model.colours.at(band))) {
                fault("cover", "hue " + std::to_string(hue) + " comes within " + std::to_string(kHueRoom) +
                                   " of the band of " + band);
            }
        }
    }
    for (const auto& kind : pageBands) {
        const auto& colour = model.colours.at(kind);
        for (const auto& [what, rgb] : {std::pair{"face", colour.rgb}, std::pair{"glyph", colour.ink}}) {
            const int hue = HsvOf(rgb)[0];
            for (const auto& band : pageBands) {
                if (band != kind && ComesWithin(hue, kOtherPageRoom - 1, model.colours.at(band))) {
                    fault(kind, std::string("the hue ") + std::to_string(hue) + " of its " + what +
                                    " comes closer than " + std::to_string(kOtherPageRoom) +
                                    " to the band of " + band);
                }
            }
        }
    }
    // A tile screen takes only its own set's colour: every other tile and page square must stay
    // clear of its band, so that another set's tiles and the book squares are turned away by colour.
    std::map<std::string, const ColourSpec*> tileColours;
    for (const auto& [name, set] : model.tileSets) tileColours[set.colour.name] = &set.colour;
    for (const auto& [name, own] : tileColours) {
        if (std::find(pageBands.begin(), pageBands.end(), name) != pageBands.end())
            continue;
        for (const auto& [otherName, other] : tileColours) {
            if (otherName == name)
                continue;
            const int hue = HsvOf(other->rgb)[0];
            if (ComesWithin(hue, kHueRoom, *own)) {
                fault(name, "the hue " + std::to_string(hue) + " of '" + otherName + "' comes within " +
                                std::to_string(kHueRoom) + " of its band");
            }
        }
    }
    for (const auto& [name, colour] : tileColours) {
        // The face must stay above the band's floors in light down to half of the printed
        // brightness, and its ink below the value floor in the brightest light.
        const auto face = HsvOf(colour->rgb), ink = HsvOf(colour->ink);
        if (face[1] < colour->satMin + kSaturationRoom || face[2] / 2 < colour->valueMin)
            fault(name, "its saturation or value comes too close to the floor of its band");
        if (colour->valueMin > 0 && ink[2] * 3 / 2 >= colour->valueMin)
            fault(name, "its ink is not far enough below the value floor of its band");
    }
    for (const auto& [name, set] : model.tileSets) {
        if (std::abs(GreyOf(set.colour.rgb) - GreyOf(set.colour.ink)) < kGlyphContrast) {
            fault(set.colour.name, "glyphs of set '" + name + "' are too close to the tile in grey");
        }
    }
    for (const auto& shape : model.shapes) {
        const auto& colour = model.colours.at(shape.colour);
        if (255 - GreyOf(colour.rgb) < kPaperContrast) {
            fault(colour.name, shape.type + " pieces are too close to the grey of paper (grey " +
                                   std::to_string(GreyOf(colour.rgb)) + ")");
        }
    }
    return faults;
}

}  // namespace tools
