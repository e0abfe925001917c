#include "app/game_state_manager.h"
#include "games/shape_game_manager.h"
#include "games/tests/table_pieces.h"
#include "platform/runtime.h"
#include "recognition/shape_recognizer.h"
#include "testing/screen_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tilebook {
namespace {

namespace fs = std::filesystem;
using Orvo::ShapeType;
using Recognizer = Orvo::OpenCV::ShapeRecognizer;

// A shape screen as the app opens it, the board empty; every report of the shape recognizer is
// counted and kept.
class ShapeGameTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen.Load(GetParam()));
        game = screen.runtime().FindComponent<Orvo::ShapeGameManager>();
        recognizer = screen.runtime().FindComponent<Recognizer>();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(recognizer, nullptr);
        ASSERT_NE(screen.Table(), nullptr);
        screen.Table()->Scene().pieces.clear();
        recognizer->onRecognise.AddListener([this](const Recognizer::ShapeList& shapes) {
            ++reports;
            lastShape = shapes.size() == 1 ? shapes.front().first : ShapeType::None;
        });
    }
    std::string Name(ShapeType type) { return std::string(Recognizer::ShapeName(type)); }
    // Steps until the next report has arrived; the frame that delivered it has run.
    ::testing::AssertionResult NextReport() {
        const int until = reports + 1;
        return screen.StepUntil([&] { return reports >= until; }, 40, "a recognizer report");
    }
    bool Shown(const std::string& path) {
        platform::Object* object = screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    // Lays a piece of `type` and runs until the first report that shows it has arrived (a frame
    // taken before the piece was laid may still be on its way).
    ::testing::AssertionResult Lay(ShapeType type) {
        screen.Table()->Scene().pieces = {testing::ShapePiece(Name(type))};
        for (int i = 0; i < 4; ++i) {
            if (auto next = NextReport(); !next)
                return next;
            if (lastShape == type)
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the recognizer never saw the " << Name(type);
    }
    ShapeType OtherThanTarget() {
        for (const auto& shape : game->shuffledShapes)
            if (shape.type != game->targetShape)
                return shape.type;
        return ShapeType::None;
    }

    testing::ScreenHarness screen;
    Orvo::ShapeGameManager* game = nullptr;
    Recognizer* recognizer = nullptr;
    int reports = 0;
    ShapeType lastShape = ShapeType::None;
};

TEST_P(ShapeGameTest, TheShapeCountsInItsSixteenthReportOfThirtyAndTheNextShapeFollows) {
    ASSERT_FALSE(game->shapes.empty()) << "the content build gives the screen its shape records";
    ASSERT_NE(game->targetShape, ShapeType::None) << "the first turn starts at once";
    screen.Step(70);  // the first picture fades in and the prompt is spoken
    EXPECT_TRUE(Shown("Canvas/Panel/Shape/Holder/" + Name(game->targetShape)));
    EXPECT_EQ(screen.Text("Canvas/Prompt"), "Place a shape tile");
    const ShapeType first = game->targetShape;
    const int starsBefore = Orvo::GameStateManager::CollectedStars();

    ASSERT_TRUE(Lay(first));
    for (int seen = 1;; ++seen) {
        EXPECT_EQ(game->currShape, ShapeType::None) << seen << " of 30 reports are not enough";
        EXPECT_FALSE(Shown("Canvas/Panel/Right"));
        if (seen == 15)
            break;
        ASSERT_TRUE(NextReport());
        ASSERT_EQ(lastShape, first) << "report " << reports << ": the recognizer sees the piece";
    }
    ASSERT_TRUE(NextReport());
    ASSERT_EQ(lastShape, first);
    EXPECT_EQ(game->currShape, first) << "16 of 30 reports are enough";
    screen.Step(1);
    EXPECT_TRUE(Shown("Canvas/Panel/Right"));
    EXPECT_FALSE(Shown("Canvas/Panel/Wrong"));
    EXPECT_EQ(screen.Text("Canvas/Prompt"), "");
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore + 1);
    fs::create_directories(fs::path(TILEBOOK_BINARY_DIR) / "screenshots");
    EXPECT_TRUE(screen.SaveScreenshot(fs::path(TILEBOOK_BINARY_DIR) / "screenshots" /
                                      (std::string(GetParam()) + "-right.png")));

    // Counted once; two seconds of celebration and half a second of fading, then the next shape.
    screen.Table()->Scene().pieces.clear();
    screen.Audio().ClearHistory();
    // The turns count on over every visit of the shape screens in this run.
    const int turn = Orvo::ShapeGameManager::selectedShape;
    EXPECT_EQ(first, game->shuffledShapes[(turn - 1) % game->shuffledShapes.size()].type);
    screen.Step(119);
    EXPECT_EQ(game->targetShape, first);
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore + 1);
    ASSERT_TRUE(screen.StepUntil([&] { return game->targetShape != first; }, 40, "the next shape"));
    const ShapeType next = game->targetShape;
    EXPECT_EQ(next, game->shuffledShapes[turn % game->shuffledShapes.size()].type);
    ASSERT_TRUE(screen.StepUntil([&] { return !screen.Audio().PlayedClips().empty(); }, 40, "its prompt"));
    EXPECT_EQ(screen.Audio().PlayedClips().back(), fs::path(game->targetShapeSound).filename().string());
    EXPECT_TRUE(Shown("Canvas/Panel/Shape/Holder/" + Name(next)));
    EXPECT_FALSE(Shown("Canvas/Panel/Shape/Holder/" + Name(first)));
}

TEST_P(ShapeGameTest, AnotherShapeShowsTheWrongMarkUntilItIsTakenAway) {
    screen.Step(70);
    const ShapeType other = OtherThanTarget();
    ASSERT_NE(other, ShapeType::None);
    ASSERT_TRUE(Lay(other));
    for (int i = 1; i < 16; ++i) ASSERT_TRUE(NextReport());
    screen.Step(1);
    EXPECT_EQ(game->currShape, other);
    EXPECT_TRUE(Shown("Canvas/Panel/Wrong"));
    EXPECT_FALSE(Shown("Canvas/Panel/Right"));
    EXPECT_EQ(screen.Text("Canvas/Prompt"), "");
    fs::create_directories(fs::path(TILEBOOK_BINARY_DIR) / "screenshots");
    EXPECT_TRUE(screen.SaveScreenshot(fs::path(TILEBOOK_BINARY_DIR) / "screenshots" /
                                      (std::string(GetParam()) + "-wrong.png")));

    screen.Table()->Scene().pieces.clear();
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(NextReport());
    screen.Step(1);
    EXPECT_EQ(game->currShape, ShapeType::None);
    EXPECT_FALSE(Shown("Canvas/Panel/Wrong"));
    EXPECT_EQ(screen.Text("Canvas/Prompt"), "Place a shape tile");
}

INSTANTIATE_TEST_SUITE_P(Screens, ShapeGameTest,
                         ::testing::Values("ShapeRecognisationGamePortrait",
                                           "ShapeIdentificationGamePortrait"));

// A shape screen without a camera: the virtual table lays the screen's shape pieces round the
// board, and the child drags them onto it with the pointer, as over a camera's picture.
class ShapePaletteTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_screen.Load(GetParam()));
        m_game = m_screen.runtime().FindComponent<Orvo::ShapeGameManager>();
        m_recognizer = m_screen.runtime().FindComponent<Recognizer>();
        ASSERT_NE(m_game, nullptr);
        ASSERT_NE(m_recognizer, nullptr);
        m_recognizer->onRecognise.AddListener([this](const Recognizer::ShapeList& shapes) {
            ++m_reports;
            m_lastShapes = shapes.size();
        });
        ASSERT_TRUE(m_screen.StepUntil(
            [&] { return m_screen.Table() && !m_screen.Table()->LastTruth().pieces.empty(); }, 30,
            "the shape pieces on the virtual table"));
    }
    std::string Name(ShapeType type) { return std::string(Recognizer::ShapeName(type)); }
    // Where the camera sees the piece of that shape, in frame pixels.
    cv::Point2f Seen(ShapeType type) {
        for (const sim::PieceTruth& piece : m_screen.Table()->LastTruth().pieces)
            if (piece.label == Name(type))
                return piece.centre;
        ADD_FAILURE() << "no " << Name(type) << " on the virtual table";
        return {};
    }
    cv::Point2f BoardMiddle() {
        const cv::Vec3d v = m_screen.Table()->LastTruth().boardToImage * cv::Vec3d(0, 0, 1);
        return cv::Point2f(static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2]));
    }
    // The window pixel over a frame pixel of the preview.
    platform::Vec2 WindowPixel(cv::Point2f framePixel) {
        const auto placement = m_screen.Placement("Canvas/Preview");
        const cv::Size frame = m_screen.Table()->Scene().camera.imageSize;
        return placement.toWindow.Apply(
            {placement.local.x + framePixel.x / frame.width * placement.local.width,
             placement.local.y + framePixel.y / frame.height * placement.local.height});
    }
    // Presses on `from`, drags in ten steps to `to` and lets go, one frame each.
    void Drag(cv::Point2f from, cv::Point2f to) {
        using platform::PointerEvent;
        m_screen.Pointer(PointerEvent::Kind::Down, WindowPixel(from));
        for (int i = 1; i <= 10; ++i)
            m_screen.Pointer(PointerEvent::Kind::Move, WindowPixel(from + (to - from) * (i / 10.0f)));
        m_screen.Pointer(PointerEvent::Kind::Up, WindowPixel(to));
    }
    bool Shown(const std::string& path) {
        platform::Object* object = m_screen.Find(path);
        return object && object->IsActiveInHierarchy();
    }
    void Screenshot(const std::string& what) {
        fs::create_directories(fs::path(TILEBOOK_BINARY_DIR) / "screenshots");
        EXPECT_TRUE(m_screen.SaveScreenshot(fs::path(TILEBOOK_BINARY_DIR) / "screenshots" /
                                            (std::string(GetParam()) + "-" + what + ".png")));
    }

    testing::ScreenHarness m_screen;
    Orvo::ShapeGameManager* m_game = nullptr;
    Recognizer* m_recognizer = nullptr;
    int m_reports = 0;
    std::size_t m_lastShapes = 0;
};

TEST_P(ShapePaletteTest, EveryShapeOfTheScreenLiesBesideTheBoardWhereTheCameraSeesIt) {
    std::vector<std::string> asked, laid;
    for (const auto& shape : m_game->shapes) asked.push_back(Name(shape.type));
    for (const sim::PieceTruth& piece : m_screen.Table()->LastTruth().pieces) {
        EXPECT_EQ(piece.kind, sim::PieceKind::Shape) << piece.label;
        laid.push_back(piece.label);
    }
    std::sort(asked.begin(), asked.end());
    std::sort(laid.begin(), laid.end());
    EXPECT_EQ(laid, asked) << "one piece of each shape the screen asks for";
    // Beside the board they are not on it: the recognizer finds the board and no piece.
    m_screen.Step(70);
    const int until = m_reports + 20;
    ASSERT_TRUE(m_screen.StepUntil([&] { return m_reports >= until; }, 80, "twenty reports"));
    EXPECT_TRUE(m_recognizer->BoardFound());
    EXPECT_EQ(m_lastShapes, 0u);
    EXPECT_EQ(m_game->currShape, ShapeType::None);
    EXPECT_EQ(m_screen.Text("Canvas/Prompt"), "Place a shape tile");
    // The preview shows the table in colour, so that the pieces can be seen and grabbed.
    for (const auto& shape : m_game->shapes) {
        const sim::Piece* piece = nullptr;
        for (const sim::Piece& laid : m_screen.Table()->Scene().pieces)
            if (laid.label == Name(shape.type))
                piece = &laid;
        ASSERT_NE(piece, nullptr);
        const cv::Vec4b shown = m_screen.Pixel(WindowPixel(Seen(shape.type)));
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(shown[channel], piece->colour[channel], 40)
                << Name(shape.type) << ", channel " << channel;
    }
    Screenshot("palette");
}

TEST_P(ShapePaletteTest, ADraggedPieceIsJudgedAsOnACamera) {
    m_screen.Step(70);  // the first shape is asked for
    const ShapeType target = m_game->targetShape;
    ShapeType other = ShapeType::None;
    for (const auto& shape : m_game->shapes)
        if (shape.type != target)
            other = shape.type;
    ASSERT_NE(other, ShapeType::None);

    // The wrong shape onto the board: the wrong mark, no star.
    const int starsBefore = Orvo::GameStateManager::CollectedStars();
    const cv::Point2f otherHome = Seen(other);
    Drag(otherHome, BoardMiddle());
    ASSERT_TRUE(m_screen.StepUntil([&] { return Shown("Canvas/Panel/Wrong"); }, 150, "the wrong mark"));
    EXPECT_EQ(m_game->currShape, other);
    EXPECT_FALSE(Shown("Canvas/Panel/Right"));
    Screenshot("dragged-wrong");

    // Back beside the board, and the asked shape onto it: the right mark and a star.
    Drag(Seen(other), otherHome);
    Drag(Seen(target), BoardMiddle() + cv::Point2f(10.0f, 5.0f));
    ASSERT_TRUE(m_screen.StepUntil([&] { return Shown("Canvas/Panel/Right"); }, 150, "the right mark"));
    EXPECT_EQ(m_game->currShape, target);
    EXPECT_FALSE(Shown("Canvas/Panel/Wrong"));
    EXPECT_EQ(Orvo::GameStateManager::CollectedStars(), starsBefore + 1);
    Screenshot("dragged-right");
}

INSTANTIATE_TEST_SUITE_P(Screens, ShapePaletteTest,
                         ::testing::Values("ShapeRecognisationGamePortrait",
                                           "ShapeIdentificationGamePortrait"));

// Reports with no shape or with two count as None; None competes like any shape.
TEST(ShapeGameWindow, ReportsOfNoneOrSeveralShapesCountAsNone) {
    testing::ScreenHarness screen;
    ASSERT_TRUE(screen.Load("ShapeRecognisationGamePortrait"));
    auto* game = screen.runtime().FindComponent<Orvo::ShapeGameManager>();
    ASSERT_NE(game, nullptr);
    const Recognizer::ShapeList star{{ShapeType::Star, {}}};
    const Recognizer::ShapeList two{{ShapeType::Star, {}}, {ShapeType::Circle, {}}};
    const Recognizer::ShapeList none;
    game->pastOutputs.assign(30, ShapeType::None);
    for (int i = 0; i < 15; ++i) game->OnRecogniseData(star);
    EXPECT_EQ(game->currShape, ShapeType::None) << "15 of 30 are not more than half";
    game->OnRecogniseData(star);
    EXPECT_EQ(game->currShape, ShapeType::Star);

    game->pastOutputs.assign(30, ShapeType::None);
    for (int i = 0; i < 10; ++i) game->OnRecogniseData(star);
    for (int i = 0; i < 6; ++i) game->OnRecogniseData(two);
    EXPECT_EQ(game->currShape, ShapeType::None) << "two shapes in a report count as None, not as the first";
    for (int i = 0; i < 6; ++i) game->OnRecogniseData(none);
    EXPECT_EQ(game->currShape, ShapeType::None);
    EXPECT_EQ(game->pastOutputs.size(), 30u);
}

}  // namespace
}  // namespace tilebook
