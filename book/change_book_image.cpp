/*
 * Blanks the turning leaf of the on-screen book and forwards the other page-turn hooks to the
 * RecognitionGameManagerP that OnCreate settles on. The hooks are bound by the names given in
 * Register, so the spellings there must match whatever calls them. Without a manager the three
 * forwarding hooks do nothing.
 */
#include "book/change_book_image.h"

#include "book/recognition_game_manager_p.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/widgets/image.h"

void ChangeBookImage::OnCreate() {
    if (m_recognitionManager)
        return;
    // Climbs to the object that has no parent, because the manager may sit in another branch than
    // the book.
    platform::Object* top = &object();
    while (top->Parent()) top = top->Parent();
    m_recognitionManager = top->GetComponentInChildren<RecognitionGameManagerP>(true);
}

// An empty blank-page path leaves the leaf with the picture it has.
void ChangeBookImage::chnageImage() {
    if (m_pageImg && !m_whitePageImg.empty())
        m_pageImg->SetPicture(m_whitePageImg);
}

void ChangeBookImage::chnageStartPageImage() {
    if (m_recognitionManager)
        m_recognitionManager->ChangeBookNextpageImages();
}

void ChangeBookImage::StartPreviouschangeImage() {
    if (m_recognitionManager)
        m_recognitionManager->StartChangeBookPreviouspageImages();
}

void ChangeBookImage::chnagePreviousPageImage() {
    if (m_recognitionManager)
        m_recognitionManager->ChangeBookPreviouspageImages();
}

void ChangeBookImage::Register(platform::ComponentRegistry& registry) {
    registry.Register<ChangeBookImage>("ChangeBookImage")
        .Field("m_recognitionManager", &ChangeBookImage::m_recognitionManager)
        .Field("m_pageImg", &ChangeBookImage::m_pageImg)
        .Field("m_whitePageImg", &ChangeBookImage::m_whitePageImg)
        .Operation("chnageImage", &ChangeBookImage::chnageImage)
        .Operation("chnageStartPageImage", &ChangeBookImage::chnageStartPageImage)
        .Operation("StartPreviouschangeImage", &ChangeBookImage::StartPreviouschangeImage)
        .Operation("chnagePreviousPageImage", &ChangeBookImage::chnagePreviousPageImage);
}
