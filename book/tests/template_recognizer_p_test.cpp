/*
 * Checks TemplateRecognizerP in three stages: the function that turns a sum into an answer, the
 * component under direct calls, and the component fed by a scripted camera. Identified pictures
 * add up their worths, and the sum becomes matchIndex: the covered picture, 5 for a full page or
 * -1 when undecided. In the camera tests a frame is handed over in one runtime step, analysed by a
 * worker and delivered in the next, so answers trail their frames by a tick. Tile pages are
 * answered by that analysis; picture pages by the scheduled StartCam check on the latest snapshot.
 */
#include "book/template_recognizer_p.h"
#include "recognition/picture_matrix.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/text.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

using namespace book_pages;
using Orvo::OpenCV::AnswerForCount;
using Orvo::OpenCV::Template;
using Orvo::OpenCV::TemplateList;
using Orvo::OpenCV::TemplateRecognizerP;

// ---- The answer code ----

struct AnswerCase {
    // The order here is pictures, then sum, while AnswerForCount takes the sum first.
    int pictures;
    int count;
    int answer;
};

// Picture k is worth 2k + 1, so a full page of n pictures sums to n * n: 4, 9 or 16, answered with
// 5. One covered picture k leaves n * n - (2k + 1); on four pictures 16 - 5 = 11 means picture 2.
// Because the worths are odd, two covered pictures change the sum by an even amount and cannot
// pass for one.
TEST(AnswerCode, FullTableOfSums) {
    const AnswerCase cases[] = {
        {2, 1, 1},   {2, 2, -1}, {2, 3, 0},   {2, 4, 5},  {2, 0, -1},  {2, 5, -1}, {2, -1, -1},
        {3, 4, 2},   {3, 5, -1}, {3, 6, 1},   {3, 7, -1}, {3, 8, 0},   {3, 9, 5},  {3, 3, -1},
        {3, 10, -1}, {4, 9, 3},  {4, 10, -1}, {4, 11, 2}, {4, 12, -1}, {4, 13, 1}, {4, 14, -1},
        {4, 15, 0},  {4, 16, 5}, {4, 8, -1},  {4, 0, -1}, {4, 17, -1},
    };
    for (const AnswerCase& c : cases) {
        const auto answer = AnswerForCount(c.count, c.pictures);
        // An empty result and -1 differ: -1 is a valid answer for an undecided sum, while an empty
        // one means the page size is not supported. The value may be read just in the first case.
        ASSERT_TRUE(answer.has_value()) << c.pictures << " pictures, sum " << c.count;
        EXPECT_EQ(*answer, c.answer) << c.pictures << " pictures, sum " << c.count;
    }
    // The sum 4 is a full page for two pictures, so the refusal here is due to the page size and
    // not to the sum.
    for (int pictures : {0, 1, 5, -3}) EXPECT_FALSE(AnswerForCount(4, pictures).has_value()) << pictures;
}

class RecognizerFixture : public ::testing::Test {
  protected:
    // Takes no runtime step, so start-up has not run yet when a test body begins; the tests call
    // the component directly.
    RecognizerFixture() {
        auto& object = runtime.CreateObject("Recognizer");
        matchText = &object.AddChild("Match").AddComponent<platform::widgets::Text>();
        recognizer = &object.AddComponent<TemplateRecognizerP>();
        recognizer->m_matchResult = matchText;
    }

    platform::Runtime runtime;
    TemplateRecognizerP* recognizer = nullptr;
    platform::widgets::Text* matchText = nullptr;
};

TEST_F(RecognizerFixture, FindMatchIndexShowsTheCountAndLeavesOtherPageSizesAlone) {
    // Must survive the next call: five pictures have no answer code, so the index stays as it is
    // while the text still shows the sum.
    recognizer->matchIndex = 2;
    recognizer->FindMatchIndex(9, 5);
    EXPECT_EQ(recognizer->matchIndex, 2);
    EXPECT_EQ(matchText->text, "9");
    // On four pictures 8 is not 16 less a single worth, so the old index has to give way to -1.
    recognizer->FindMatchIndex(8, 4);
    EXPECT_EQ(recognizer->matchIndex, -1);
    EXPECT_EQ(matchText->text, "8");
    recognizer->FindMatchIndex(16, 4);
    EXPECT_EQ(recognizer->matchIndex, 5);
}

TEST_F(RecognizerFixture, OnRecogniseDataAddsTheWorthsOfTheIdentifiedTemplates) {
    recognizer->sheetTemplate = {Sheet(PageSpec{GameType::Numbers, 4, 0, {}, {}}),
                                 Sheet(PageSpec{GameType::Numbers, 2, 0, {}, {}})};
    std::vector<Template> worths;
    // All four are added before any address is taken below; growing the vector later could move
    // them and leave the pointers in the seen list dangling.
    for (int k = 0; k < 4; ++k) worths.emplace_back(2 * k + 1, "");
    struct Case {
        int page;
        std::vector<int> seen;
        int sum;
        int answer;
    };
    // Page 0 has four pictures and page 1 has two, so a sum is read by the current page. Templates
    // 0, 1 and 3 give 1 + 3 + 7 = 11, which is answer 2 on page 0; template 1 alone gives 3, which
    // is answer 0 on page 1.
    const Case cases[] = {
        {0, {0, 1, 2, 3}, 16, 5}, {0, {0, 1, 3}, 11, 2}, {0, {1, 2}, 8, -1}, {0, {}, 0, -1},
        {1, {1}, 3, 0},           {1, {}, 0, -1},        {1, {0, 1}, 4, 5},
    };
    for (const Case& c : cases) {
        recognizer->sheetTemplateIndex = c.page;
        TemplateList seen;
        for (int k : c.seen) seen.push_back(&worths[static_cast<std::size_t>(k)]);
        recognizer->OnRecogniseData(seen);
        EXPECT_EQ(recognizer->currSum, c.sum) << "page " << c.page;
        EXPECT_EQ(recognizer->matchIndex, c.answer) << "page " << c.page << ", sum " << c.sum;
    }
    // The view-not-clear result is worth -1: the answer becomes -1.
    recognizer->sheetTemplateIndex = 0;
    recognizer->OnRecogniseData({&Template::ViewNotClearTemplate()});
    EXPECT_EQ(recognizer->currSum, -1);
    // The last case above left 5 here, so the -1 comes from this call.
    EXPECT_EQ(recognizer->matchIndex, -1);
}

TEST_F(RecognizerFixture, PagesMoveWithinTheBookAndEveryFifthReclaimsMemory) {
    // Six empty pages, indices 0 to 5, are enough, as moving between pages is all that is tested.
    recognizer->sheetTemplate.resize(6);
    struct Step {
        bool next;
        int index;
        int reclaims;
    };
    // The steps build on each other and the reclaim count adds up. The first row tries to go back
    // from page 0: the index stays, and no reclaim is requested although 0 is a multiple of 5.
    const Step steps[] = {
        {false, 0, 0},
        {true, 1, 0},
        {true, 2, 0},
        {true, 3, 0},
        {true, 4, 0},
        {true, 5, 1},
        // On the last page NextPage stays put, and 5 is still a multiple of 5.
        {true, 5, 2},
        {false, 4, 2},
        {false, 3, 2},
    };
    for (const Step& step : steps) {
        if (step.next)
            recognizer->NextPage();
        else
            recognizer->PreviousPage();
        EXPECT_EQ(recognizer->sheetTemplateIndex, step.index);
        EXPECT_EQ(recognizer->MemoryReclaimRequests(), step.reclaims) << "at page " << step.index;
    }
    recognizer->sheetTemplateIndex = 0;
    recognizer->PreviousPage();
    EXPECT_EQ(recognizer->sheetTemplateIndex, 0);
}

TEST_F(RecognizerFixture, CreationCapsTheFrameRateAndStartPreparesTheScreen) {
    // Read before any runtime step, so the cap is set by creating the component and not by its
    // start.
    EXPECT_EQ(runtime.clock().FrameRateCap(), 30);
    auto& squareImg = runtime.CreateObject("Square").AddComponent<platform::RawImage>();
    auto& other = runtime.CreateObject("Other");
    // A second recognizer, because its image, template and index have to be in place before its
    // first step runs the start-up.
    auto& fresh = other.AddComponent<TemplateRecognizerP>();
    fresh.m_squareImg = &squareImg;
    fresh.templates.emplace_back(7, "");
    fresh.templates[0].texture = Orvo::OpenCV::MakePicture(SquareFace(GameType::Numbers, 0, 64, 0, true));
    // Differs from -1, so the reset at start-up is visible.
    fresh.matchIndex = 3;
    runtime.Step();
    EXPECT_FALSE(squareImg.object().IsActiveSelf());
    EXPECT_EQ(fresh.matchIndex, -1);
    ASSERT_FALSE(fresh.templates[0].mat.empty());
    // Start-up has turned the picture into a matrix with one channel and 32 rows, and has written
    // the worth, 7, as the description.
    EXPECT_EQ(fresh.templates[0].mat.type(), CV_8UC1);
    EXPECT_EQ(fresh.templates[0].mat.rows, 32);
    EXPECT_EQ(fresh.templates[0].description, "7");
}

// ---- The camera pipeline: schedules, frames, template swaps ----

class CameraFixture : public ::testing::Test {
  protected:
    CameraFixture() {
        auto& cameraObject = runtime.CreateObject("Camera");
        camera = &cameraObject.AddComponent<platform::CameraFrameHelper>();
        auto source = std::make_unique<platform::ScriptedFrameSource>();
        // The raw pointer is taken before ownership moves to the camera helper; it is borrowed and
        // lets the tests push frames.
        frames = source.get();
        camera->SetFrameSource(std::move(source));
        auto& screen = runtime.CreateObject("Book");
        squareImg = &screen.AddChild("Square").AddComponent<platform::RawImage>();
        matchImg = &screen.AddChild("Match").AddComponent<platform::RawImage>();
        recognizer = &screen.AddComponent<TemplateRecognizerP>();
        recognizer->cameraHelper = camera;
        recognizer->m_squareImg = squareImg;
        recognizer->m_matchImg = matchImg;
        // The camera's events reach the recognizer through these two listeners. Without the second
        // one, disposing of the camera would not make it drop its snapshot.
        camera->onInitialized.AddListener([this] { recognizer->OnCameraHelperInitialised(); });
        camera->onDisposed.AddListener([this] { recognizer->OnCameraHelperDisposed(); });
    }

    // One frame tick with `frame` arriving, then waits for the worker to finish it, so that its
    // result is delivered in the next tick.
    void Deliver(const cv::Mat& frame) {
        frames->Push(frame);
        runtime.Step();
        // Without this wait the next tick could come before the worker is done, and the result
        // would arrive a tick or more later than the tests expect.
        recognizer->WaitUntilIdle();
    }

    // The fixed tilt and the default seed make frames of one page differ just by what is covered.
    cv::Mat Frame(const PageSpec& spec, const std::vector<int>& covered, std::uint64_t seed = 3) {
        View view;
        view.tilt = 8.0f;
        return table.Render(Scene(spec, view, covered, seed)).rgba;
    }

    platform::Runtime runtime;
    sim::VirtualTable table;
    platform::CameraFrameHelper* camera = nullptr;
    platform::ScriptedFrameSource* frames = nullptr;
    platform::RawImage* squareImg = nullptr;
    platform::RawImage* matchImg = nullptr;
    TemplateRecognizerP* recognizer = nullptr;
};

TEST_F(CameraFixture, PageCheckRunsOneSecondAfterStartThenFourTimesASecondUntilStopped) {
    ConfigureFor(*recognizer, PageSpec{GameType::Image, 4, 0, {}, {}});
    runtime.Step();
    ASSERT_TRUE(camera->IsInitialized());
    recognizer->StartCamProcess();
    EXPECT_TRUE(camera->IsPlaying());
    // The check shows the debug views each time it runs; hide them to see the next run.
    runtime.Steps(57);
    // 57 ticks are 0.95 s at 60 a second, and the four that follow bring it to 61, so the first
    // run must fall within that narrow window around 1 s.
    EXPECT_FALSE(matchImg->object().IsActiveSelf()) << "before 1 s";
    runtime.Steps(4);
    EXPECT_TRUE(matchImg->object().IsActiveSelf()) << "at 1 s";
    int runs = 0;
    for (int frame = 0; frame < 60; ++frame) {
        // Hidden before each tick, so finding the view active afterwards means the check ran in
        // that very tick.
        matchImg->object().SetActive(false);
        runtime.Step();
        if (matchImg->object().IsActiveSelf())
            ++runs;
    }
    // A run every 15 ticks gives four in 60 ticks, wherever in the cycle the loop began.
    EXPECT_EQ(runs, 4) << "one second at 0.25 s";

    // Starting again cancels the pending schedule: the next run is a full second away.
    recognizer->StartCamProcess();
    matchImg->object().SetActive(false);
    // 55 ticks are about 0.92 s. Had the old schedule survived the restart, its runs every 0.25 s
    // would have shown the view again by now.
    runtime.Steps(55);
    EXPECT_FALSE(matchImg->object().IsActiveSelf());

    recognizer->matchIndex = 2;
    recognizer->StopCamProcess();
    EXPECT_EQ(recognizer->matchIndex, -1);
    EXPECT_FALSE(camera->IsPlaying());
    EXPECT_FALSE(recognizer->IsScheduled("StartCam"));
    // Two seconds would hold several runs if stopping had left the repeating schedule alive.
    runtime.Steps(120);
    EXPECT_FALSE(matchImg->object().IsActiveSelf());
}

// Every turn of a picture page's pictures is ready for the searches before the first check (a
// turn a frame), none on a tile page or when the check runs plainly; stopping ends the preparation.
TEST_F(CameraFixture, APicturePagesPicturesArePreparedTurnByTurnBeforeTheFirstCheck) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    runtime.Step();
    std::vector<cv::Mat> turns;
    for (const auto& picture : recognizer->sheetTemplate[0].texture) {
        // Cloned because the loop rotates it, and the sheet's own picture must stay upright.
        cv::Mat turn = picture->Pixels().clone();
        for (int quarter = 0; quarter < 4; ++quarter) {
            // A copied cv::Mat shares its pixels, so each turn is stored as a clone that the next
            // rotation cannot overwrite.
            turns.push_back(turn.clone());
            cv::rotate(turn, turn, cv::ROTATE_90_CLOCKWISE);
        }
    }
    const auto prepared = [&] {
        return std::count_if(turns.begin(), turns.end(), [&](const cv::Mat& turn) {
            // The turns are the test's own copies, so a picture counts as prepared by its pixels
            // and not by being the same matrix.
            return recognizer->PictureSearch().IsPrepared(turn);
        });
    };
    ASSERT_EQ(prepared(), 0);
    recognizer->StartCamProcess();
    runtime.Step();
    EXPECT_EQ(prepared(), 1) << "a turn a frame";
    runtime.Steps(16);
    // Four pictures in four turns make 16. The 17 ticks since the start leave one to spare for the
    // schedule to end, and take less than 0.3 s of the second before the first check.
    EXPECT_EQ(prepared(), 16);
    EXPECT_FALSE(recognizer->IsScheduled("PreparePictures"));
    EXPECT_TRUE(recognizer->IsScheduled("StartCam")) << "well before the first check";

    // Another page: stopping cancels its preparation, a tile page and the plain check have none.
    ConfigureFor(*recognizer, PageSpec{GameType::Image, 4, 1, {}, {}});
    // This page has the pictures of another theme, as those of the first are already prepared by
    // now.
    recognizer->StartCamProcess();
    EXPECT_TRUE(recognizer->IsScheduled("PreparePictures"));
    recognizer->StopCamProcess();
    EXPECT_FALSE(recognizer->IsScheduled("PreparePictures"));
    ConfigureFor(*recognizer, PageSpec{GameType::Numbers, 4, 0, {}, {}});
    recognizer->StartCamProcess();
    EXPECT_FALSE(recognizer->IsScheduled("PreparePictures"));
    ConfigureFor(*recognizer, PageSpec{GameType::Image, 4, 1, {}, {}});
    // The picture page is configured again first, so the direct search is the one reason left for
    // having nothing to prepare.
    recognizer->UseDirectPictureSearch(true);
    recognizer->StartCamProcess();
    EXPECT_FALSE(recognizer->IsScheduled("PreparePictures"));
}

TEST_F(CameraFixture, TilePageAnswerFollowsEveryAnalysedFrame) {
    const PageSpec spec{GameType::Numbers, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    const cv::Mat none = Frame(spec, {});
    const cv::Mat second = Frame(spec, {2});
    const cv::Mat twoCovered = Frame(spec, {0, 3});
    // Hides the fixture's table within this test; Frame still renders with the member.
    cv::Mat table(480, 640, CV_8UC4, cv::Scalar(92, 84, 78, 255));
    struct Case {
        const cv::Mat* frame;
        int sum;
        int answer;
        const char* what;
    };
    // The sums follow from the worths: 16 - 5 = 11 with picture 2 covered, 16 - 1 - 7 = 8 with 0
    // and 3 covered. The empty table gives -1, not 0. The last case repeats the first to show that
    // nothing lingers after a frame without a play area.
    const Case cases[] = {
        {&none, 16, 5, "all visible"},
        {&second, 11, 2, "picture 2 covered"},
        {&twoCovered, 8, -1, "pictures 0 and 3 covered"},
        {&table, -1, -1, "no play area"},
        {&none, 16, 5, "all visible again"},
    };
    // The camera's first tick opens it; from the second on every frame is analysed.
    Deliver(cases[0].frame->clone());
    Deliver(cases[0].frame->clone());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // After the last case there is no next frame to test, so an extra one is pushed merely to
        // bring in the last result.
        const cv::Mat next = (i + 1 < std::size(cases) ? *cases[i + 1].frame : none).clone();
        // The result of frame i is delivered in the tick that hands over frame i + 1.
        Deliver(next);
        EXPECT_EQ(recognizer->currSum, cases[i].sum) << cases[i].what;
        EXPECT_EQ(recognizer->matchIndex, cases[i].answer) << cases[i].what;
    }
    // The last delivered frame shows the full page, hence four identified templates.
    EXPECT_EQ(recognizer->RecognizedData().size(), 4u);
}

TEST_F(CameraFixture, WithoutAPlayAreaPicturePagesKeepTheirAnswerAndTilePagesGiveMinusOne) {
    ConfigureFor(*recognizer, PageSpec{GameType::Image, 4, 0, {}, {}});
    cv::Mat table(480, 640, CV_8UC4, cv::Scalar(92, 84, 78, 255));
    Deliver(table.clone());
    // Set after the tick that opens the camera, so the two deliveries below, one to analyse and
    // one to hand over the result, have the chance to change it.
    recognizer->matchIndex = 3;
    Deliver(table.clone());
    Deliver(table.clone());
    // Called directly instead of waiting a second for the schedule; without a play area the check
    // must leave the index alone too.
    recognizer->StartCam();
    EXPECT_EQ(recognizer->matchIndex, 3);
    ASSERT_EQ(recognizer->RecognizedData().size(), 1u);
    // Compares addresses: the marker for an unclear view is one shared object, not a copy.
    EXPECT_EQ(recognizer->RecognizedData()[0], &Template::ViewNotClearTemplate());
    auto snapshot = recognizer->LatestSnapshot();
    ASSERT_TRUE(snapshot);
    // A frame without a play area still publishes a snapshot, so code that uses one has to test
    // for the contour.
    EXPECT_FALSE(snapshot->boundingContour.has_value());
}

TEST_F(CameraFixture, SwappedTemplatesTakeEffectFromTheNextFrame) {
    // The screen's templates hold the pictures of book 0's page; the board shows book 1's page.
    const PageSpec shown{GameType::Alphabets, 3, 1, {}, {}};
    ConfigureFor(*recognizer, PageSpec{GameType::Alphabets, 3, 0, {}, {}});
    const cv::Mat frame = Frame(shown, {1});
    Deliver(frame.clone());
    Deliver(frame.clone());
    EXPECT_EQ(recognizer->currSum, 0) << "other pictures: nothing identified";
    EXPECT_EQ(recognizer->matchIndex, -1);
    // As the activity screen does on a page change: new pictures, then TemplateInitializer.
    const auto sheet = Sheet(shown);
    for (int k = 0; k < 3; ++k)
        recognizer->templates[static_cast<std::size_t>(k)].texture =
            sheet.texture[static_cast<std::size_t>(k)];
    recognizer->TemplateInitializer();
    // The first delivery hands over a frame to be matched with the new pictures, and the second
    // brings in its result.
    Deliver(frame.clone());
    Deliver(frame.clone());
    // Picture 1, worth 3, is covered, so 9 - 3 = 6 remains, which on a page of three pictures is
    // answer 1.
    EXPECT_EQ(recognizer->currSum, 1 + 5);
    EXPECT_EQ(recognizer->matchIndex, 1);
}

TEST_F(CameraFixture, ReleasingTheCameraDropsTheSnapshotAndReclaimsMemory) {
    const PageSpec spec{GameType::Image, 4, 0, {}, {}};
    ConfigureFor(*recognizer, spec);
    Deliver(Frame(spec, {}));
    Deliver(Frame(spec, {}));
    ASSERT_TRUE(recognizer->LatestSnapshot());
    // Compared as a difference, so requests made earlier do not matter.
    const int before = recognizer->MemoryReclaimRequests();
    camera->Dispose();
    EXPECT_FALSE(recognizer->LatestSnapshot());
    EXPECT_EQ(recognizer->MemoryReclaimRequests(), before + 1);
    // No sum leads to answer 4, so finding it unchanged shows that the check did not write an
    // index.
    recognizer->matchIndex = 4;
    recognizer->StartCam();
    EXPECT_EQ(recognizer->matchIndex, 4) << "no frame, no check";
}

}  // namespace
