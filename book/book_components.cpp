/*
 * Fills the component registry for the book screens by handing it to each class's own Register
 * function in turn.
 */
#include "book/book_components.h"

#include "book/change_book_image.h"
#include "book/change_color_book_image.h"
#include "book/coloring_game_manager.h"
#include "book/recognition_game_manager_p.h"
#include "book/recognition_test_screen.h"
#include "book/template_recognizer_p.h"

namespace Orvo::OpenCV {

// The leading :: picks the classes declared in the global namespace; the two recognizers belong to
// this one.
void RegisterBookComponents(platform::ComponentRegistry& registry) {
    TemplateRecognizerP::Register(registry);
    TemplateRecognizerTest::Register(registry);
    ::RecognitionGameManagerP::Register(registry);
    ::ChangeBookImage::Register(registry);
    ::ColoringGameManager::Register(registry);
    ::ChangeColorBookImage::Register(registry);
}

}  // namespace Orvo::OpenCV
