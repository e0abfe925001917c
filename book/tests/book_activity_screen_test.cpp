#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "book/recognition_game_manager_p.h"
#include "book/template_recognizer_p.h"
#include "platform/animation/animator.h"
#include "platform/animation/particle_effect.h"
#include "platform/animation/path_follower.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/screen_manager.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "testing/screen_harness.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tilebook::testing::ScreenHarness;
using tilebook::testing::ScreenHarnessOptions;

const fs::path kContent = fs::path(TILEBOOK_BINARY_DIR) / "content";
const std::string kUpper = "Canvas/Background/UpperHalf";
const std::string kLower = "Canvas/Background/LowerHalf";
const std::string kTransition = "Canvas/Background/Page Transition";
const std::string kEnd = "Canvas/Background/GO TO Level Selection";

// Saves the screen as it is drawn now into the build tree's screenshots folder.
void SaveShot(ScreenHarness& screen, const std::string& what) {
    const fs::path folder = fs::path(TILEBOOK_BINARY_DIR) / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(screen.SaveScreenshot(folder / ("BookActivity-" + what + ".png")));
}

// One page of a built book screen, as its scene file configures it.
struct BuiltPage {
    std::string kind;  // "Image", "Numbers", ...
    std::vector<int> answers;
    std::vector<std::string> texts;
    std::vector<std::string> audios;  // the spoken prompts' clip files
    std::string bookImage;
    int pictures = 0;
    std::vector<std::vector<float>> slots;  // [x, y, w, h] millimetres from the page's corner
};

struct BuiltBook {
    std::vector<BuiltPage> pages;
    float pageSide = 0;
};

BuiltBook ReadBook(const std::string& screen) {
    std::ifstream file(kContent / "scenes" / (screen + ".json"));
    const nlohmann::json scene = nlohmann::json::parse(file, nullptr, false);
    BuiltBook book;
    const nlohmann::json* recognizer = platform::FindSceneComponent(scene["objects"], "TemplateRecognizerP");
    const nlohmann::json* table = platform::FindSceneComponent(scene["objects"], "VirtualTablePointer");
    if (!recognizer || !table)
        return book;
    const auto& sheets = (*recognizer)["fields"]["sheetTemplate"];
    const auto& slots = (*table)["fields"]["pageSlots"];
    book.pageSide = (*table)["fields"]["pageSize"].get<float>();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        BuiltPage page;
        page.kind = sheets[i]["m_gameType"].get<std::string>();
        page.answers = sheets[i]["m_answers"].get<std::vector<int>>();
        page.texts = sheets[i]["m_questionText"].get<std::vector<std::string>>();
        page.audios = sheets[i]["m_questionAudios"].get<std::vector<std::string>>();
        page.bookImage = sheets[i]["m_bookImage"].get<std::string>();
        page.pictures = static_cast<int>(sheets[i]["texture"].size());
        page.slots = slots[i].get<std::vector<std::vector<float>>>();
        book.pages.push_back(page);
    }
    return book;
}

// The first page of `kind` ("Image", or "" for any page that is not a picture page) that has at
// least two questions and a page after it; -1 when the book has none.
int FindPage(const BuiltBook& book, const std::string& kind) {
    for (std::size_t i = 0; i + 1 < book.pages.size(); ++i) {
        const BuiltPage& page = book.pages[i];
        const bool fits = kind.empty() ? page.kind != "Image" : page.kind == kind;
        if (fits && page.answers.size() >= 2)
            return static_cast<int>(i);
    }
    return -1;
}

// Runs `tilebook-tool prefs dump` on the data folder, a process of its own that opens the store
// file afresh, and returns the stored value of `key` (null when it is not there).
nlohmann::json StoredInAnotherProcess(const fs::path& dataFolder, const std::string& key) {
    const std::string command = (fs::path(TILEBOOK_BINARY_DIR) / "tools" / "tilebook-tool").string() +
                                " prefs dump --data-dir '" + dataFolder.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return nullptr;
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const auto line = nlohmann::json::parse(output.substr(start, end - start), nullptr, false);
        if (line.is_object() && line.value("key", "") == key)
            return line["value"];
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return nullptr;
}

// Plays a book screen the way a child does, on the virtual table: the page lies on the board and
// the cover cards beside it; covering a picture moves a card onto it.
class BookScreen {
  public:
    BookScreen(ScreenHarness& screen, const std::string& key, const BuiltBook& book)
        : m_screen(screen), m_key(key), m_book(book) {}

    // Loads the screen with the level bookkeeping at (level, theme, page), as the menu leaves it.
    ::testing::AssertionResult Open(int level, int theme, int page) {
        if (!LevelManager::GetInstance()) {
            auto loaded = m_screen.Load(m_key);
            if (!loaded)
                return loaded;
        }
        LevelManager::GetInstance()->ChangeLastActivityPlayed(level, theme, page);
        return m_screen.Load(m_key);
    }

    RecognitionGameManagerP* Manager() { return m_screen.Get<RecognitionGameManagerP>("Manager"); }
    Orvo::OpenCV::TemplateRecognizerP* Recognizer() {
        return m_screen.Get<Orvo::OpenCV::TemplateRecognizerP>("Recognizer");
    }
    std::string Prompt() {
        platform::Object* prompt = m_screen.Find(kUpper + "/Prompt/Text");
        return prompt && prompt->IsActiveInHierarchy() ? m_screen.Text(kUpper + "/Prompt/Text") : "";
    }
    bool Shown(const std::string& path) {
        platform::Object* object = m_screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    bool RightMark() { return Shown(kUpper + "/Question/Right Mark"); }
    bool WrongMark() { return Shown(kUpper + "/Question/Wrong Mark"); }

    sim::Piece* PagePiece() {
        for (sim::Piece& piece : m_screen.Table()->Scene().pieces) {
            if (piece.kind == sim::PieceKind::Page)
                return &piece;
        }
        return nullptr;
    }
    // The first cover card of the table.
    sim::Piece* Card() {
        for (sim::Piece& piece : m_screen.Table()->Scene().pieces) {
            if (piece.kind == sim::PieceKind::Tile)
                return &piece;
        }
        return nullptr;
    }
    // Lays the card over picture `k` of the page lying on the board.
    void Cover(int pageIndex, int k) {
        sim::Piece* page = PagePiece();
        sim::Piece* card = Card();
        ASSERT_TRUE(page && card);
        const auto& slot =
            m_book.pages[static_cast<std::size_t>(pageIndex)].slots[static_cast<std::size_t>(k)];
        card->centre = page->centre + cv::Point2f(slot[0] + slot[2] / 2 - m_book.pageSide / 2,
                                                  slot[1] + slot[3] / 2 - m_book.pageSide / 2);
        card->rotation = 4.0f;
    }
    // Puts the card back on the table beside the board.
    void Lift() {
        sim::Piece* card = Card();
        ASSERT_TRUE(card);
        card->centre = {m_screen.Table()->Scene().board.size.width / 2 + 40.0f, -30.0f};
    }
    int ErrorSounds() {
        const auto clips = m_screen.Audio().PlayedClips();
        return static_cast<int>(std::count(clips.begin(), clips.end(), "error.wav"));
    }
    bool Played(const std::string& clip) {
        const auto clips = m_screen.Audio().PlayedClips();
        return std::find(clips.begin(), clips.end(), clip) != clips.end();
    }
    // Answers every question of the page from the current one on: covers the right picture,
    // waits for the right mark, lifts the card and waits for the next question's evaluation.
    ::testing::AssertionResult AnswerAll(int pageIndex) {
        const BuiltPage& page = m_book.pages[static_cast<std::size_t>(pageIndex)];
        for (int q = Manager()->m_questionIndex; q < static_cast<int>(page.answers.size()); ++q) {
            auto ready =
                m_screen.StepUntil([&] { return !Manager()->m_ismatched; }, 240, "question evaluated");
            if (!ready)
                return ready;
            Cover(pageIndex, page.answers[static_cast<std::size_t>(q)]);
            auto right = m_screen.StepUntil([&] { return RightMark(); }, 180,
                                            "right mark for question " + std::to_string(q + 1));
            if (!right)
                return right;
            Lift();
        }
        return ::testing::AssertionSuccess();
    }

  private:
    ScreenHarness& m_screen;
    std::string m_key;
    const BuiltBook& m_book;
};

// What a child meets on a picture page: the book opens after 1 s at the stored page, the virtual
// table shows that page, a right picture covered gives the right mark, confetti and the win sound,
// the next question is prepared 0.5 s later and evaluated 1 s after that, a wrong picture gives
// the wrong mark and one error sound, a lifted card asks for a tile; the
// page done is stored (read back by another process), the transition screen names both pages, and
// "Next" turns the on-screen book and moves the recognizer and the table to the next page.
TEST(BookActivityScreen, APicturePagePlayedAsAChildPlaysIt) {
    const BuiltBook book = ReadBook("L1T1");
    ASSERT_FALSE(book.pages.empty()) << "the content build writes the L1T1 screen";
    const int p = FindPage(book, "Image");
    ASSERT_GE(p, 0) << "L1T1 has a picture page with two questions and a page after it";
    const BuiltPage& page = book.pages[static_cast<std::size_t>(p)];

    ScreenHarness screen;
    BookScreen child(screen, "L1T1", book);
    ASSERT_TRUE(child.Open(0, 0, p));
    auto* manager = child.Manager();
    ASSERT_NE(manager, nullptr);
    auto* animator = screen.Get<platform::animation::Animator>(kLower + "/Book");
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(child.Recognizer()->sheetTemplateIndex, p);
    EXPECT_TRUE(animator->CurrentClip().empty()) << "the book is still closed";
    screen.Step(60);
    EXPECT_EQ(animator->CurrentClip(), "StartBook");
    EXPECT_EQ(screen.Get<platform::widgets::Image>(kLower + "/Book/Page 2")->picture, page.bookImage);
    EXPECT_EQ(screen.Text(kLower + "/Page Number/Text"), std::to_string(p + 1));
    EXPECT_EQ(screen.Text(kUpper + "/Question/Text"), page.texts[0]);
    ASSERT_NE(child.PagePiece(), nullptr) << "the virtual table lays the page";
    EXPECT_EQ(child.PagePiece()->value, p);
    ASSERT_NE(child.Card(), nullptr) << "and a cover card beside it";

    ASSERT_TRUE(screen.StepUntil([&] { return child.Prompt() == "Place a Tile"; }, 240, "Place a Tile"));
    EXPECT_TRUE(child.Shown(kLower + "/Tiles To Use"));
    EXPECT_TRUE(child.Shown(kLower + "/Tiles To Use/Hint 1")) << "picture pages hint at the cover card";
    EXPECT_TRUE(child.Played("pageflip.wav")) << "the book opens with a page-flip sound";
    EXPECT_TRUE(child.Played(fs::path(page.audios[0]).filename().string())) << "the question is asked aloud";

    screen.Step(50);
    SaveShot(screen, "question");

    // A wrong picture: the wrong mark and one error sound while it stays covered.
    const int answer = page.answers[0];
    const int wrong = (answer + 1) % page.pictures;
    screen.Audio().ClearHistory();
    child.Cover(p, wrong);
    ASSERT_TRUE(screen.StepUntil([&] { return child.WrongMark(); }, 120, "wrong mark"));
    screen.Step(20);
    EXPECT_TRUE(child.WrongMark());
    EXPECT_FALSE(child.RightMark());
    EXPECT_EQ(child.ErrorSounds(), 1) << "once when the wrong answer appears, not once a frame";
    double errorLength = 0;
    for (const auto& voice : screen.Audio().History()) {
        if (voice.clip == "error.wav")
            errorLength = voice.length;
    }
    ASSERT_GT(errorLength, 0.0) << "the error sound's length is known";
    screen.Step(static_cast<int>(errorLength * 60) + 2);
    EXPECT_EQ(child.ErrorSounds(), 2) << "again once it has finished, while the wrong picture stays covered";

    // Lifted: a tile is asked for; the wrong mark stays until the next question.
    child.Lift();
    ASSERT_TRUE(
        screen.StepUntil([&] { return child.Prompt() == "Place a Tile"; }, 120, "Place a Tile again"));
    EXPECT_TRUE(child.WrongMark());

    // The right picture.
    screen.Audio().ClearHistory();
    child.Cover(p, answer);
    ASSERT_TRUE(screen.StepUntil([&] { return child.RightMark(); }, 120, "right mark"));
    EXPECT_FALSE(child.WrongMark());
    EXPECT_TRUE(screen.Get<platform::animation::ParticleEffect>("Canvas/Background/Confetti")->IsAlive());
    EXPECT_TRUE(child.Played("success.wav"));
    EXPECT_EQ(child.ErrorSounds(), 0);
    EXPECT_TRUE(manager->m_ismatched);
    EXPECT_EQ(manager->m_questionIndex, 1);
    screen.Step(20);
    SaveShot(screen, "right");
    child.Lift();
    screen.Step(9);
    EXPECT_TRUE(child.RightMark()) << "the next question comes 0.5 s after the right answer";
    screen.Step(1);
    EXPECT_FALSE(child.RightMark());
    if (!page.texts[1].empty()) {
        EXPECT_EQ(screen.Text(kUpper + "/Question/Text"), page.texts[1]);
    }
    screen.Step(59);
    EXPECT_TRUE(manager->m_ismatched) << "evaluated 1 s after it is prepared";
    screen.Step(1);
    EXPECT_FALSE(manager->m_ismatched);

    // The rest of the page; then the page is stored as done and the next one as playable.
    ASSERT_TRUE(child.AnswerAll(p));
    const std::string key = PlayerPrefManager::ActivityKey(0, 0);
    const nlohmann::json stored = StoredInAnotherProcess(screen.DataFolder(), key);
    ASSERT_TRUE(stored.is_array()) << key << " in the store file";
    EXPECT_EQ(stored[static_cast<std::size_t>(p)], 2);
    EXPECT_EQ(stored[static_cast<std::size_t>(p + 1)], 1);

    screen.Step(119);
    EXPECT_FALSE(child.Shown(kTransition));
    screen.Step(1);
    ASSERT_TRUE(child.Shown(kTransition)) << "2 s after the last answer";
    EXPECT_EQ(screen.Text(kTransition + "/Dialogue Box/Activity 1"), std::to_string(p + 1));
    EXPECT_EQ(screen.Text(kTransition + "/Dialogue Box/Activity 2"), std::to_string(p + 2));
    auto* monster = screen.Get<platform::animation::PathFollower>(kTransition + "/Waypoint Manager/Monster");
    ASSERT_NE(monster, nullptr);
    EXPECT_TRUE(monster->IsPlaying());
    screen.Step(40);
    SaveShot(screen, "transition");

    // Next: the recognizer and the table move on, and the book turns its page 1 s later.
    ASSERT_TRUE(screen.Press(kTransition + "/Dialogue Box/Next Button"));
    EXPECT_FALSE(child.Shown(kTransition));
    EXPECT_EQ(child.Recognizer()->sheetTemplateIndex, p + 1);
    EXPECT_EQ(LevelManager::GetInstance()->Activity(), p + 1);
    EXPECT_EQ(child.PagePiece()->value, p + 1);
    ASSERT_TRUE(screen.StepUntil([&] { return animator->CurrentClip() == "NextPage"; }, 70, "page turn"));
    screen.Step(2);
    EXPECT_EQ(screen.Get<platform::widgets::Image>(kLower + "/Book/Page 2")->picture,
              book.pages[static_cast<std::size_t>(p + 1)].bookImage)
        << "the new page lies under the turning leaf";
    EXPECT_EQ(screen.Get<platform::widgets::Image>(kLower + "/Book/Leaf")->picture, page.bookImage)
        << "the leaf still shows the page turned away";
    screen.Step(60);
    EXPECT_EQ(screen.Text(kLower + "/Page Number/Text"), std::to_string(p + 2));

    // The book's own back button: the page before comes back under a leaf turned from the left.
    ASSERT_TRUE(screen.Press(kLower + "/Previous Page BTN"));
    EXPECT_EQ(child.Recognizer()->sheetTemplateIndex, p);
    EXPECT_EQ(child.PagePiece()->value, p);
    ASSERT_TRUE(screen.StepUntil([&] { return animator->CurrentClip() == "PreviousPage"; }, 70, "turn back"));
    screen.Step(2);
    auto* leaf = screen.Get<platform::widgets::Image>(kLower + "/Book/Leaf");
    EXPECT_EQ(leaf->picture, "books/screen/blank-page.png") << "the leaf's blank back lifts first";
    EXPECT_EQ(screen.Get<platform::widgets::Image>(kLower + "/Book/Page 2")->picture,
              book.pages[static_cast<std::size_t>(p + 1)].bookImage);
    screen.Step(30);
    EXPECT_EQ(leaf->picture, page.bookImage) << "past the spine the leaf shows the page before";
    EXPECT_EQ(screen.Text(kLower + "/Page Number/Text"), std::to_string(p + 1));
}

// A number or letter page of L1T3 (level 1, theme 3): no page on the board asks for a book, and the
// page is answered with the tile path; then the last
// page of the book: the end-of-book dialogue names the level and theme, and its button stores
// "BackClicked" and goes back to the portrait menu.
TEST(BookActivityScreen, ATilePageAndTheEndOfTheBook) {
    const BuiltBook book = ReadBook("L1T3");
    ASSERT_FALSE(book.pages.empty()) << "the content build writes the L1T3 screen";
    const int p = FindPage(book, "");
    ASSERT_GE(p, 0) << "L1T3 has a number or letter page with two questions";

    tilebook::testing::TempFolder menuFolder("tilebook-menu");
    {
        std::ofstream menu(menuFolder.path() / "MainMenuPortrait2.0.json");
        menu << R"({"objects": [{"name": "Menu"}]})";
    }
    ScreenHarnessOptions options;
    options.sceneFolders = {menuFolder.path()};
    ScreenHarness screen(options);
    BookScreen child(screen, "L1T3", book);
    ASSERT_TRUE(child.Open(0, 2, p));
    ASSERT_TRUE(screen.StepUntil([&] { return child.Prompt() == "Place a Tile"; }, 300, "Place a Tile"));
    EXPECT_FALSE(child.Shown(kLower + "/Tiles To Use/Hint 1")) << "tile pages hint at their tiles";

    // No page in view: a book is asked for (the squares are gone with the page).
    const sim::Piece laid = *child.PagePiece();
    auto& pieces = screen.Table()->Scene().pieces;
    pieces.erase(pieces.begin());
    ASSERT_TRUE(screen.StepUntil([&] { return child.Prompt() == "Place a Book"; }, 120, "Place a Book"));
    EXPECT_FALSE(child.Shown(kLower + "/Tiles To Use"));
    pieces.insert(pieces.begin(), laid);
    ASSERT_TRUE(screen.StepUntil([&] { return child.Prompt() == "Place a Tile"; }, 120, "page back"));
    ASSERT_TRUE(child.AnswerAll(p));
    ASSERT_TRUE(screen.StepUntil([&] { return child.Shown(kTransition); }, 150, "transition screen"));
    EXPECT_EQ(screen.Text(kTransition + "/Dialogue Box/Activity 2"), std::to_string(p + 2));

    const int last = static_cast<int>(book.pages.size()) - 1;
    ASSERT_TRUE(child.Open(0, 2, last));
    EXPECT_FALSE(screen.Get<platform::widgets::Button>(kLower + "/Next Page BTN")->interactable);
    ASSERT_TRUE(child.AnswerAll(last));
    ASSERT_TRUE(screen.StepUntil([&] { return child.Shown(kEnd); }, 150, "end-of-book dialogue"));
    EXPECT_FALSE(child.Shown(kTransition));
    EXPECT_EQ(screen.Text(kEnd + "/Dialogue Box/Level Text"), "LEVEL 1");
    EXPECT_EQ(screen.Text(kEnd + "/Dialogue Box/Theme text"), "THEME 3");
    EXPECT_EQ(screen.Text(kEnd + "/Dialogue Box/Activity"), "ACTIVITIES");
    screen.Step(60);
    SaveShot(screen, "end");
    const nlohmann::json stored =
        StoredInAnotherProcess(screen.DataFolder(), PlayerPrefManager::ActivityKey(0, 2));
    ASSERT_TRUE(stored.is_array());
    EXPECT_EQ(stored[static_cast<std::size_t>(last)], 2);

    screen.Audio().ClearHistory();
    ASSERT_TRUE(screen.Press(kEnd + "/Go To Level selection Button"));
    EXPECT_TRUE(child.Played("click.wav"));
    screen.Step(2);
    EXPECT_EQ(screen.ScreenName(), "MainMenuPortrait2.0");
    EXPECT_EQ(screen.Preferences()->GetInt("BackClicked").value_or(-1), 1);
}

// In test mode the recognizer is not read: the answer stays -1 and a book is asked for, even with
// the right picture covered.
TEST(BookActivityScreen, TestModeDoesNotReadTheRecognizer) {
    const BuiltBook book = ReadBook("L1T1");
    const int p = FindPage(book, "Image");
    ASSERT_GE(p, 0);
    ScreenHarness screen;
    BookScreen child(screen, "L1T1", book);
    ASSERT_TRUE(child.Open(0, 0, p));
    child.Manager()->m_Test = true;
    child.Cover(p, book.pages[static_cast<std::size_t>(p)].answers[0]);
    screen.Step(240);
    EXPECT_EQ(child.Manager()->m_userAnswer, -1);
    EXPECT_EQ(child.Prompt(), "Place a Book");
    EXPECT_FALSE(child.RightMark());
}

// An activity beyond the book (bookkeeping out of step with the content) asks nothing, answers
// nothing and stores nothing: the screen says so in the log and stays.
TEST(BookActivityScreen, AnActivityBeyondTheBookAsksAndStoresNothing) {
    const BuiltBook book = ReadBook("L1T1");
    ASSERT_FALSE(book.pages.empty());
    platform::LogCapture log;
    ScreenHarness screen;
    BookScreen child(screen, "L1T1", book);
    ASSERT_TRUE(child.Open(0, 0, static_cast<int>(book.pages.size()) + 3));
    screen.Step(180);
    EXPECT_FALSE(child.RightMark());
    EXPECT_FALSE(child.Shown(kTransition));
    EXPECT_FALSE(child.Shown(kEnd));
    EXPECT_TRUE(log.Contains("is not a page of the book"));
    const auto stored = screen.Preferences()->GetIntArray(PlayerPrefManager::ActivityKey(0, 0));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(std::count(stored->begin(), stored->end(), 2), 0) << "no page is stored as done";
}

}  // namespace
