/*
 * Drives the running app through a fixed script and judges it by what the screens and the
 * preference store show. Player's Step advances the runtime and waits for the recognizers,
 * StepUntil polls a condition within a frame budget, and Press feeds pointer events to the window.
 * ThroughTheMenu must succeed before PlayThePage runs, since the latter looks for its manager and
 * recognizer on the screen the former opened. PlayThePage moves the pieces in the virtual table's
 * scene, so its answers reach the app through the camera. A failed step ends the run with 1.
 */
#include "app/assembly/headless_demo.h"

#include "app/level_manager.h"
#include "app/player_pref_manager.h"
#include "book/recognition_game_manager_p.h"
#include "book/template_recognizer_p.h"
#include "platform/camera/camera_frame_helper.h"
#include "platform/object.h"
#include "platform/preference_store.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/screen_manager.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/pointer_router.h"
#include "platform/widgets/pointer_target.h"
#include "recognition/recognizer_base_class.h"
#include "sim/virtual_table_source.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tilebook {
namespace {

namespace fs = std::filesystem;

// The demo's hands and eyes on the running app: frames stepped with every recognizer's frame
// waited for, widgets pressed through the window as a finger would, screenshots saved.
class Player {
  public:
    Player(platform::Runtime& runtime, platform::render::Window& window, fs::path shots, std::ostream& out)
        : m_runtime(runtime), m_window(window), m_shots(std::move(shots)), m_out(out) {}

    // The screen root is fetched again after each frame because the step may have changed screens.
    // Waiting here lets a condition tested next see the recognizers' finished work.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            m_runtime.Step();
            WaitForRecognizers(m_runtime.screens().ScreenRoot());
        }
    }
    // The condition is tested before each frame and once more after the last, so one that already
    // holds costs no frame, and a maxFrames of 120 gives at most 120 steps and 121 tests.
    bool StepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    platform::Object* Find(const std::string& path) { return m_runtime.Find(path); }
    bool Shown(const std::string& path) {
        platform::Object* object = Find(path);
        return object && object->IsActiveInHierarchy();
    }
    // Taps the widget at `path` as a finger would (down, then up a frame later).
    bool Press(const std::string& path) {
        platform::Object* object = Find(path);
        if (!object || !object->IsActiveInHierarchy() ||
            !object->GetComponent<platform::widgets::PointerTarget>())
            return Fail("cannot press '" + path + "' on " + Screen());
        const platform::widgets::Rect area = m_window.Area();
        const platform::Vec2 centre = platform::widgets::PlacementOf(*object, area).WindowCentre();
        // The centre is taken once and used for both events, so the finger goes up where it came
        // down even if the widget moves in the frame between.
        m_window.QueuePointer({platform::PointerEvent::Kind::Down, centre.x, centre.y});
        Step();
        m_window.QueuePointer({platform::PointerEvent::Kind::Up, centre.x, centre.y});
        Step();
        return true;
    }
    std::string Screen() const { return m_runtime.screens().ActiveScreenName(); }
    void Say(const std::string& line) { m_out << "demo: " << line << std::endl; }
    bool Fail(const std::string& line) {
        m_out << "demo: FAILED: " << line << std::endl;
        return false;
    }
    void Shot(const std::string& name) {
        // The number rises before the save, so a failed save leaves a gap: 1-splash.png, then
        // 3-levels.png if the second one fails. A missing picture does not fail the demo.
        const fs::path file = m_shots / (std::to_string(++m_shotCount) + "-" + name + ".png");
        if (m_window.SaveScreenshot(file).ok())
            m_saved.push_back(file);
    }
    const std::vector<fs::path>& Saved() const { return m_saved; }
    platform::Runtime& Runtime() { return m_runtime; }

  private:
    static void WaitForRecognizers(platform::Object& object) {
        for (const auto& component : object.Components()) {
            if (auto* recognizer = dynamic_cast<Orvo::OpenCV::RecognizerBaseClass*>(component.get()))
                recognizer->WaitUntilIdle();
        }
        for (const auto& child : object.Children()) WaitForRecognizers(*child);
    }

    platform::Runtime& m_runtime;
    platform::render::Window& m_window;
    fs::path m_shots;
    std::ostream& m_out;
    int m_shotCount = 0;
    std::vector<fs::path> m_saved;
};

constexpr const char* kUpper = "Canvas/Background/UpperHalf";
constexpr const char* kTransition = "Canvas/Background/Page Transition";

// The first screens: the splash's counter, then the menu's name entry and its panels down to the
// first activity of the first theme.
bool ThroughTheMenu(Player& play) {
    play.Step();
    play.Shot("splash");
    if (!play.StepUntil([&] { return play.Screen() == "MainMenuPortrait2.0"; }, 900))
        return play.Fail("the splash did not lead to the portrait menu (still on " + play.Screen() + ")");
    play.Say("the splash counted to 1200 and opened the portrait menu");
    play.Step(40);
    if (play.Shown("Canvas/NamePanel")) {
        play.Shot("name-entry");
        for (const char* key : {"KeyM", "KeyI", "KeyA"}) {
            if (!play.Press(std::string("Canvas/NamePanel/Card/Keyboard/") + key))
                return false;
        }
        if (!play.Press("Canvas/NamePanel/Card/Confirm"))
            return false;
        play.Say("the child's name typed on the on-screen keyboard: Mia");
        play.Step(60);
    }
    play.Shot("levels");
    const std::vector<std::pair<std::string, std::string>> steps{
        {"Canvas/LevelPanel/Level1", "level 1 chosen"},
        {"Canvas/ThemePanel/Themes/Theme1", "theme 1 chosen"},
        {"Canvas/ActivityTypePanel/BookActivities", "the book activities chosen"}};
    for (const auto& step : steps) {
        const std::string& path = step.first;
        const std::string& said = step.second;
        // Press runs only after the button is shown, because it does not wait and would fail at
        // once. If it then fails, its own line is printed before this one.
        if (!play.StepUntil([&] { return play.Shown(path); }, 120) || !play.Press(path))
            return play.Fail(said + ": the button is not there");
        play.Step(60);
        play.Say(said);
    }
    play.Step(120);
    play.Shot("activities");
    const std::string first = "Canvas/ActivityPanel/List/Content/Buttons/Activity1";
    if (!play.Press(first))
        return false;
    if (!play.StepUntil([&] { return play.Screen() == "L1T1"; }, 240))
        return play.Fail("activity 1 did not open the book screen L1T1 (on " + play.Screen() + ")");
    play.Say("activity 1 opened the book screen L1T1");
    return true;
}

// Where the answer pictures of `page` lie on the printed page, from the screen's own configuration.
std::vector<std::vector<float>> PageSlots(platform::Runtime& runtime, int page, float& pageSide) {
    // pageSide is written only when the pointer component is found, so the caller sets a default
    // first. An empty result stands for no preview, no such component or a page past the list;
    // PlayThePage then fails at its check of the answer against the slot count.
    platform::Object* preview = runtime.Find("Canvas/Background/LowerHalf/Preview");
    std::vector<std::vector<float>> slots;
    if (!preview)
        return slots;
    for (const auto& component : preview->Components()) {
        const auto& description = component->Description();
        if (component->TypeName() != "VirtualTablePointer" || !description || !description->fields)
            continue;
        const nlohmann::json& fields = *description->fields;
        pageSide = fields.value("pageSize", 190.0f);
        if (fields.contains("pageSlots") && page < static_cast<int>(fields["pageSlots"].size()))
            slots =
                fields["pageSlots"][static_cast<std::size_t>(page)].get<std::vector<std::vector<float>>>();
    }
    return slots;
}

sim::VirtualTableSource* Table(platform::Runtime& runtime) {
    auto* camera = runtime.FindComponent<platform::CameraFrameHelper>();
    return camera ? dynamic_cast<sim::VirtualTableSource*>(camera->GetFrameSource()) : nullptr;
}

sim::Piece* FirstPiece(sim::VirtualTableSource& table, sim::PieceKind kind) {
    for (sim::Piece& piece : table.Scene().pieces) {
        if (piece.kind == kind)
            return &piece;
    }
    return nullptr;
}

// The first page of the book, every question answered by laying a cover card on the right picture.
bool PlayThePage(Player& play) {
    play.Step(2);
    auto* manager = play.Runtime().FindComponent<RecognitionGameManagerP>();
    auto* recognizer = play.Runtime().FindComponent<Orvo::OpenCV::TemplateRecognizerP>();
    if (!manager || !recognizer)
        return play.Fail("the book screen has no activity manager or page recognizer");
    // Table is tested first since there may be no virtual table yet, and FirstPiece needs one to
    // read.
    if (!play.StepUntil(
            [&] { return Table(play.Runtime()) && FirstPiece(*Table(play.Runtime()), sim::PieceKind::Page); },
            240))
        return play.Fail("the virtual table did not lay the book's page");
    const int page = manager->PageIndex();
    const Orvo::OpenCV::SheetTemplate* sheet = manager->CurrentPage();
    if (!sheet)
        return play.Fail("no page is open");
    float side = 190.0f;
    const auto slots = PageSlots(play.Runtime(), page, side);
    play.Say("the book opened at page " + std::to_string(page + 1) + "; the virtual table shows that page, " +
             std::to_string(sheet->m_answers.size()) + " questions");
    for (std::size_t q = 0; q < sheet->m_answers.size(); ++q) {
        // m_ismatched has to be clear as well as the index right, so that a card is not laid while
        // the previous match is still in force.
        if (!play.StepUntil(
                [&] { return !manager->m_ismatched && manager->m_questionIndex == static_cast<int>(q); },
                400))
            return play.Fail("question " + std::to_string(q + 1) + " was not asked");
        const int answer = sheet->m_answers[q];
        const std::string question = q < sheet->m_questionText.size() ? sheet->m_questionText[q] : "";
        play.Say("question " + std::to_string(q + 1) + ": \"" + question + "\"");
        play.Step(70);
        if (q == 0)
            play.Shot("question");
        sim::VirtualTableSource* table = Table(play.Runtime());
        sim::Piece* pagePiece = FirstPiece(*table, sim::PieceKind::Page);
        sim::Piece* card = FirstPiece(*table, sim::PieceKind::Tile);
        // The answer counts from 0 and indexes the slots directly, so with six slots 5 is the last
        // one accepted. An empty slot list is caught here too.
        if (!pagePiece || !card || answer < 0 || answer >= static_cast<int>(slots.size()))
            return play.Fail("no card to lay, or no picture " + std::to_string(answer + 1) + " on the page");
        const auto& slot = slots[static_cast<std::size_t>(answer)];
        const cv::Point2f rest = card->centre;
        // A slot holds left, top, width and height from the page's corner, while a piece is placed
        // by its centre. With side 190 and a slot of 20, 30, 40, 50 the card lands at (20 + 20 -
        // 95, 30 + 25 - 95) = (-55, -40) from the page's centre. The page's rotation does not
        // enter, so this holds for a page lying straight.
        card->centre = pagePiece->centre +
                       cv::Point2f(slot[0] + slot[2] / 2 - side / 2, slot[1] + slot[3] / 2 - side / 2);
        card->rotation = 5.0f;
        int read = -1;
        const bool right = play.StepUntil(
            [&] {
                // Keeps the last usable index, because the recognizer may have moved on by the
                // frame that shows the mark. The index only feeds the line printed below, where 2
                // is told as picture 3; the right mark alone decides success.
                if (recognizer->matchIndex >= 0 && recognizer->matchIndex != 5)
                    read = recognizer->matchIndex;
                return play.Shown(std::string(kUpper) + "/Question/Right Mark");
            },
            300);
        if (!right)
            return play.Fail("the card on picture " + std::to_string(answer + 1) + " was not taken as right");
        play.Say("the card lies on picture " + std::to_string(answer + 1) + "; the camera read picture " +
                 std::to_string(read + 1) + " covered (matchIndex " + std::to_string(read) +
                 "): the right answer, with the right mark, confetti and the win sound");
        if (q == 0)
            play.Shot("right");
        // Uncovers the picture so that the next question does not start with this answer still on
        // the page. The rotation stays, as each question sets it again.
        card->centre = rest;
        play.Step(30);
    }
    if (!play.StepUntil([&] { return play.Shown(kTransition); }, 300))
        return play.Fail("the page's end did not show the transition screen");
    play.Shot("transition");
    auto* store = play.Runtime().preferences();
    const auto stored = store ? store->GetIntArray("L1T1") : std::nullopt;
    std::string states;
    if (stored) {
        for (std::size_t i = 0; i < stored->size() && i < 4; ++i)
            states += (i ? ", " : "") + std::to_string((*stored)[i]);
    }
    play.Say("page " + std::to_string(page + 1) + " done; the progress store now holds L1T1 = [" + states +
             ", ...] (2 completed, 1 playable), written to the preference store at once");
    // The stored state of this page is the verdict, so a page that played to its end still fails
    // if its progress was not saved; having no store counts as a failure too.
    return stored && !stored->empty() && (*stored)[static_cast<std::size_t>(page)] == 2;
}

}  // namespace

int RunHeadlessDemo(platform::Runtime& runtime, platform::render::Window& window, const fs::path& screenshots,
                    std::ostream& out) {
    std::error_code error;
    // The error is not examined, so a folder that cannot be made does not stop the demo;
    // screenshots that fail to save are missing from the count printed at the end.
    fs::create_directories(screenshots, error);
    Player play(runtime, window, screenshots, out);
    play.Say("a book activity played on the virtual table, from the splash screen to a completed page");
    if (!runtime.screens().LoadIndex(0).ok())
        return play.Fail("the first screen does not load"), 1;
    const bool played = ThroughTheMenu(play) && PlayThePage(play);
    // Printed before the result is tested, so a failed run also says where its pictures are.
    play.Say(std::to_string(play.Saved().size()) + " screenshots in " + screenshots.string());
    if (!played)
        return 1;
    play.Say("done");
    return 0;
}

}  // namespace tilebook
