#pragma once

#include "games/text_box.h"
#include "platform/component.h"
#include "platform/registry.h"
#include "platform/routine.h"
#include "recognition/template_recognizer.h"

#include <string>
#include <vector>

namespace platform {
class Object;
namespace audio {
class AudioPlayer;
}
namespace animation {
class ParticleEffect;
}
}  // namespace platform

namespace Orvo {

// One word of the spelling games: the scene object showing its picture, whose name is the word,
// and the spoken word.
struct WordLevel {
    platform::Object* wordObject = nullptr;
    std::string promptClip;
};

// One level set of words (for example the three-letter words). Does nothing by itself.
class SpellingLevels : public platform::Component {
  public:
    std::vector<WordLevel> levels;

    static void Register(platform::ComponentRegistry& registry);
};

// The spelling game: shows a word's picture and speaks the word, one empty box per letter below.
// Each letter of the word found among the recognised letter tiles lights up in its box in the
// word's own order, whatever the order of the tiles; tiles the word does not use fill the
// wrong-letter row from its right end, with the hint to take tiles away. When exactly the word's
// letters lie in view it awards a star, celebrates, and two seconds later moves on to the next
// word: every word of the first level set in a random order, then the second set, and so on.
// OnRecogniseData is bound to the tile recognizer's result. Main thread only.
class WordGameManager : public platform::Component {
  public:
    // Configured.
    platform::Object* gameUI = nullptr;
    platform::Object* removeTilesHand = nullptr;
    platform::Object* correctBox = nullptr;
    platform::Object* incorrectBox = nullptr;
    int maxWordLength = 6;
    float padding = 20.0f;
    std::string congratsClip;
    platform::animation::ParticleEffect* confetti = nullptr;
    std::vector<SpellingLevels*> spellingLevelSets;
    // The screen's player; the one on this object when left empty.
    platform::audio::AudioPlayer* audioPlayer = nullptr;
    // Shown from a completed word until the next word comes (the star the child earned).
    platform::Object* star = nullptr;

    // Run time.
    std::string targetWord;
    std::string targetWordSound;
    std::vector<TextBox> correctBoxes;
    std::vector<TextBox> incorrectBoxes;
    bool waitingToReset = true;
    // Words asked since launch; never reset when the screen is left.
    static int selectedLevel;
    std::vector<WordLevel> shuffledLevels;

    // One analysed frame's tiles (or only the view-not-clear template).
    void OnRecogniseData(const Orvo::OpenCV::TemplateList& templates);
    // Starts the next word.
    void Reset();
    // The change of word, over `duration` seconds of fading out and in.
    platform::Routine UpdateLevel(WordLevel level, float duration);
    void Initialize(const std::string& word);
    // Builds a row of `boxCount` boxes from `box` into `boxes`.
    void InitializeBoxes(std::vector<TextBox>& boxes, platform::Object* box, int boxCount);
    void PlayAudio();

    // The level being asked (a copy of its entry in shuffledLevels).
    const WordLevel& CurrentLevel() const { return m_current; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnStart() override;

    // Whether a completed word earns a star (and so whether the game state is told).
    virtual bool AwardsStars() const { return true; }
    // The count of words asked that this game keeps.
    virtual int& SelectedLevel() { return selectedLevel; }
    // Builds the boxes of the asked letters (the whole word here).
    virtual void BuildWordBoxes(const std::string& word);
    // Objects of the word that are destroyed with the boxes when the word changes.
    virtual void DestroyWordObjects();
    // Applies the game's mode to the word's picture and text, after Initialize.
    virtual void ShowWord(const WordLevel& level);
    // The word is complete: star, celebration and the next word after two seconds.
    virtual void Complete();
    // After a report: how many leftover letters are shown and the match.
    virtual void AfterReport(const LetterMatch& /*match*/, int /*shownLeftovers*/) {}
    // Builds shuffledLevels from the level sets.
    void ShuffleLevels();
    void DestroyBoxes(std::vector<TextBox>& boxes);
    platform::audio::AudioPlayer* Player();

  private:
    WordLevel m_current;
};

}  // namespace Orvo

namespace platform {
template <>
struct FieldCodec<Orvo::WordLevel> {
    // {"wordObject": "Canvas/GameUI/Words/Set1/CAT", "promptClip": "audio/prompts/cat.wav"}
    static bool Read(const nlohmann::json& value, Orvo::WordLevel& out, LoadContext& ctx);
};
}  // namespace platform
