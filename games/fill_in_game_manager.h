#pragma once

#include "games/word_game_manager.h"

#include <string>
#include <vector>

namespace platform::widgets {
class Text;
}

namespace English {

// The word game of the prototype menu, in four modes chosen by Constants::gameIndex, read once per
// word: 1 writes the word out under the picture; 3 fills in the blanks (the first letter and
// some others are left blank, the rest given, and only the blanks are asked for; a tile of a given
// letter counts as a wrong letter); 4 hides the picture, so the word is spelt from its sound
// alone; any other value asks the whole word from the picture. Otherwise it plays as the spelling
// game, without stars. While two or more wrong letters are shown and the word is not yet found,
// the first empty box of the word pulses as a hint. Main thread only.
class GameManager : public Orvo::WordGameManager {
  public:
    // Configured.
    platform::widgets::Text* displayText = nullptr;
    std::string menuSceneName;
    // Size of the hint's pulse (a fraction of the box) and its beats per second.
    float hintPulse = 0.12f;
    float hintRate = 1.5f;

    // Run time.
    std::string blankWord;
    std::vector<int> blankIndexes;
    std::vector<platform::Object*> filledBoxes;
    // Words asked since launch, apart from the spelling game's count.
    static int selectedLevel;

    // Builds a row of boxes; `forCorrect` for the row of the word.
    void InitializeBoxes(std::vector<Orvo::TextBox>& boxes, platform::Object* box, int boxCount,
                         bool forCorrect);
    // Mode 3: draws the blanks of targetWord into blankIndexes and blankWord.
    void AddFillInTheBlanks();
    // The letters of targetWord at the blanks of blankWord, in order.
    std::string GetTargetWord() const;
    void ShowName(const std::string& name);
    void ShowImage(platform::Object* image);
    // Loads menuSceneName (through the game state, so the screen's leave transition plays).
    void PressedBackButton();
    void ActivateFirstHint();
    void DeActivateHints();

    // The box that pulses as a hint, or null.
    platform::Object* HintBox() const { return m_hintBox; }

    static void Register(platform::ComponentRegistry& registry);

  protected:
    void OnFrame() override;
    bool AwardsStars() const override { return false; }
    int& SelectedLevel() override { return selectedLevel; }
    void BuildWordBoxes(const std::string& word) override;
    void DestroyWordObjects() override;
    void ShowWord(const Orvo::WordLevel& level) override;
    void Complete() override;
    void AfterReport(const Orvo::LetterMatch& match, int shownLeftovers) override;

  private:
    platform::Object* m_hintBox = nullptr;
    float m_hintTime = 0.0f;
};

}  // namespace English
