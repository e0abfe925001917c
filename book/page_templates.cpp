/*
 * Switches a recognizer to one page of its book and starts the kind of recognition that page
 * needs. Whether the page type has a colour band decides the path: with a band the templates are
 * filled from the page and handed on, without one only the page index moves. OpenBookPage finishes
 * its checks before its first write, so an error leaves the recognizer as it was. PrepareBookPage
 * builds on it and touches the camera and the page check only after it has succeeded.
 */
#include "book/page_templates.h"

#include "book/template_recognizer_p.h"

#include <string>

namespace Orvo::OpenCV {

std::optional<PageColourBand> ColourBandFor(GameType type) {
    float low = 0.0f, high = 0.0f;
    switch (type) {
        case GameType::Numbers:
            low = 150.0f;
            high = 200.0f;
            break;
        case GameType::Alphabets:
            low = 80.0f;
            high = 150.0f;
            break;
        case GameType::SmallAlphabets:
            low = 40.0f;
            high = 100.0f;
            break;
        default:
            return std::nullopt;
    }
    return PageColourBand{{low, 0.0f, 0.0f}, {high, 255.0f, 255.0f}};
}

platform::Status OpenBookPage(TemplateRecognizerP& recognizer, int pageIndex) {
    const int pageCount = static_cast<int>(recognizer.sheetTemplate.size());
    if (pageIndex < 0 || pageIndex >= pageCount) {
        return platform::Status::Error("page " + std::to_string(pageIndex) + " is not a page of the book (" +
                                       std::to_string(pageCount) + " pages)");
    }
    const SheetTemplate& page = recognizer.sheetTemplate[static_cast<std::size_t>(pageIndex)];
    const std::optional<PageColourBand> band = ColourBandFor(page.m_gameType);
    if (band) {
        const std::size_t pictures = page.texture.size();
        // Must come before the loop below, which indexes the templates by picture number and would
        // otherwise run past their end.
        if (pictures > recognizer.templates.size()) {
            return platform::Status::Error("page " + std::to_string(pageIndex) + " has " +
                                           std::to_string(pictures) + " pictures but the recognizer only " +
                                           std::to_string(recognizer.templates.size()) + " templates");
        }
        for (std::size_t k = 0; k < pictures; ++k) {
            // Pictures 0, 1, 2 and 3 need the worths 1, 3, 5 and 7, the same numbers Pairmatch
            // gives the pictures of a picture page.
            const int worth = 2 * static_cast<int>(k) + 1;
            if (recognizer.templates[k].value != worth) {
                return platform::Status::Error("template " + std::to_string(k) + " has the value " +
                                               std::to_string(recognizer.templates[k].value) +
                                               "; the answer code needs " + std::to_string(worth));
            }
        }
        for (std::size_t k = 0; k < recognizer.templates.size(); ++k)
            recognizer.templates[k].texture = k < pictures ? page.texture[k] : nullptr;
    }
    recognizer.sheetTemplateIndex = pageIndex;
    if (band) {
        // The band first: the worker receives it with the templates.
        recognizer.minColorRange = band->minColorRange;
        recognizer.maxColorRange = band->maxColorRange;
        recognizer.TemplateInitializer();
    }
    return platform::Status::Ok();
}

platform::Status PrepareBookPage(TemplateRecognizerP& recognizer, int pageIndex) {
    platform::Status opened = OpenBookPage(recognizer, pageIndex);
    // Returning here leaves a page check that is already running untouched.
    if (!opened.ok())
        return opened;
    // The index needs no second range check, since OpenBookPage has just accepted it.
    const SheetTemplate& page = recognizer.sheetTemplate[static_cast<std::size_t>(pageIndex)];
    if (ColourBandFor(page.m_gameType)) {
        // The page check of a picture page opened before must not go on answering for this one,
        // and the answer of the last page goes with it.
        recognizer.StopCamProcess();
        recognizer.ResumeWebcam();
    } else {
        // The page index is already set, so the check started here works on the new page.
        recognizer.StartCamProcess();
    }
    return platform::Status::Ok();
}

}  // namespace Orvo::OpenCV
