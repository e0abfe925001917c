#pragma once

#include "platform/texture.h"
#include "recognition/game_type.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Orvo::OpenCV {

// One page of a printed activity book: the kind of tiles that answer it, its questions (text,
// picture, spoken prompt, right answer, sharing one index), the page as shown on screen, the
// pictures printed on the page and the matching threshold of its picture search. Configured with
// the screen; code only derives `mat` from `texture`. Main thread, or the worker under the
// recognizer's hand-off.
class SheetTemplate {
  public:
    SheetTemplate() = default;
    // Both arguments are ignored; the threshold starts at its default.
    SheetTemplate(int value, const std::string& description);

    // One matrix per picture of `texture`, each made as Template::Initialize makes its matrix.
    // `mat` is resized to the number of pictures first; a missing picture gives an empty entry.
    void Initialize(int matType, int templateSize);
    // Releases every matrix of `mat` (the entries stay, empty).
    void Dispose();

    GameType m_gameType = GameType::Image;
    // Authored and kept, but the question count is the length of m_questionText.
    int m_totalQuestion = 0;
    // One prompt per question; "" means the question has no text.
    std::vector<std::string> m_questionText;
    // One prompt picture per question; an entry may be null.
    std::vector<std::shared_ptr<platform::Texture>> m_questionImages;
    // One spoken prompt per question: the clip's file path (resolved like pictures), or "".
    std::vector<std::string> m_questionAudios;
    // Per question, the index of the right answer among the entries of `texture`.
    std::vector<int> m_answers;
    // The page as shown on screen.
    std::shared_ptr<platform::Texture> m_bookImage;
    // Which tile layout the activity screen shows, 0 to 4.
    int m_TileTypes = 0;
    // Picture pages: the printed pictures in answer order. Number and letter pages: the tile
    // pictures of the page. Its length is the number of pictures on screen.
    std::vector<std::shared_ptr<platform::Texture>> texture;
    // Threshold of the normalised template-matching score of this page's pictures.
    float m_threshold = 0.42f;
    std::vector<cv::Mat> mat;
};

}  // namespace Orvo::OpenCV
