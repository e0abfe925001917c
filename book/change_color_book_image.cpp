/*
 * Connects the page-turn hooks of the colouring book to ColoringGameManager, and blanks the
 * turning leaf without its help. OnCreate settles the manager once; if none is found, the
 * forwarding hooks do nothing.
 */
#include "book/change_color_book_image.h"

#include "book/coloring_game_manager.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/widgets/image.h"

void ChangeColorBookImage::OnCreate() {
    if (m_coloringManager)
        return;
    // The search starts from the topmost ancestor, so the manager need not be below the book's
    // object.
    platform::Object* top = &object();
    while (top->Parent()) top = top->Parent();
    m_coloringManager = top->GetComponentInChildren<ColoringGameManager>(true);
}

void ChangeColorBookImage::chnageImage() {
    if (m_pageImg && !m_whitePageImg.empty())
        m_pageImg->SetPicture(m_whitePageImg);
}

// By the time a forward turn is triggered the manager's m_bookPage already names the new page, so
// nothing has to be passed along.
void ChangeColorBookImage::chnageStartPageImage() {
    if (m_coloringManager)
        m_coloringManager->ChangeBookNextpageImages();
}

// On a backward turn this hook prepares the page being left; chnagePreviousPageImage then sets
// both pages.
void ChangeColorBookImage::StartPreviouschangeImage() {
    if (m_coloringManager)
        m_coloringManager->StartChangeBookPreviouspageImages();
}

void ChangeColorBookImage::chnagePreviousPageImage() {
    if (m_coloringManager)
        m_coloringManager->ChangeBookPreviouspageImages();
}

// The operation names are strings that bindings look up, so renaming a method here means keeping
// its string.
void ChangeColorBookImage::Register(platform::ComponentRegistry& registry) {
    registry.Register<ChangeColorBookImage>("ChangeColorBookImage")
        .Field("m_coloringManager", &ChangeColorBookImage::m_coloringManager)
        .Field("m_pageImg", &ChangeColorBookImage::m_pageImg)
        .Field("m_whitePageImg", &ChangeColorBookImage::m_whitePageImg)
        .Operation("chnageImage", &ChangeColorBookImage::chnageImage)
        .Operation("chnageStartPageImage", &ChangeColorBookImage::chnageStartPageImage)
        .Operation("StartPreviouschangeImage", &ChangeColorBookImage::StartPreviouschangeImage)
        .Operation("chnagePreviousPageImage", &ChangeColorBookImage::chnagePreviousPageImage);
}
