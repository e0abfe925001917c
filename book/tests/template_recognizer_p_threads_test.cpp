// The page check and template and colour band swaps on the main thread while the worker analyses
// frame after frame. Run under ThreadSanitizer (a build with -fsanitize=thread) it must report no race; in
// any build every check must see a frame whose outlines belong to it.

#include "book/template_recognizer_p.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

namespace {

using namespace book_pages;

#if defined(__SANITIZE_THREAD__)
// OpenCV's own worker threads synchronise in code that the sanitizer does not see (the library is
// not instrumented), which it would report as races inside OpenCV. Under the sanitizer OpenCV runs
// on the calling thread, so that what is checked is our threads: the main thread and the worker.
class SequentialOpenCv : public ::testing::Environment {
  public:
    void SetUp() override { cv::setNumThreads(0); }
};
const auto* const kSequentialOpenCv = ::testing::AddGlobalTestEnvironment(new SequentialOpenCv);
#endif
using Orvo::OpenCV::TemplateRecognizerP;

TEST(TemplateRecognizerPThreads, PageChecksAndTemplateSwapsAgainstABusyWorker) {
    platform::Runtime runtime;
    sim::VirtualTable table;
    auto& camera = runtime.CreateObject("Camera").AddComponent<platform::CameraFrameHelper>();
    auto source = std::make_unique<platform::ScriptedFrameSource>();
    auto* frames = source.get();
    camera.SetFrameSource(std::move(source));
    auto& recognizer = runtime.CreateObject("Book").AddComponent<TemplateRecognizerP>();
    recognizer.cameraHelper = &camera;
    camera.onInitialized.AddListener([&] { recognizer.OnCameraHelperInitialised(); });

    // Two pages of one book: a picture page (checked on the main thread) and a number page (answered
    // by the worker's tile path), with the templates swapped between two sets of pictures.
    const PageSpec picturePage{GameType::Image, 4, 0, {}, {}};
    const PageSpec numberPage{GameType::Numbers, 4, 0, {}, {}};
    const PageSpec otherNumbers{GameType::Numbers, 4, 1, {}, {}};
    ConfigureFor(recognizer, numberPage);
    recognizer.sheetTemplate = {Sheet(picturePage), Sheet(numberPage)};
    const auto numberPictures = Sheet(numberPage).texture;
    const auto otherPictures = Sheet(otherNumbers).texture;

    std::vector<cv::Mat> shown;
    View view;
    view.tilt = 6.0f;
    for (int covered = -1; covered < 4; ++covered) {
        const std::vector<int> cover = covered < 0 ? std::vector<int>{} : std::vector<int>{covered};
        shown.push_back(table.Render(Scene(picturePage, view, cover, 30 + covered)).rgba);
        shown.push_back(table.Render(Scene(numberPage, view, cover, 40 + covered)).rgba);
    }

    int checks = 0;
    int swaps = 0;
    for (int tick = 0; tick < 240; ++tick) {
        // A new frame every tick: the worker is almost always busy while the main thread works.
        frames->Push(shown[static_cast<std::size_t>(tick) % shown.size()]);
        runtime.Step();
        recognizer.sheetTemplateIndex = (tick / 20) % 2;
        if (tick % 3 == 0) {
            recognizer.StartCam();
            ++checks;
            if (const auto snapshot = recognizer.LatestSnapshot(); snapshot && snapshot->m_secondcontour) {
                ASSERT_TRUE(snapshot->boundingContour.has_value()) << "tick " << tick;
                // The page outline lies inside the play area of the same frame.
                const cv::Rect board = snapshot->boundingContour->boundingRect;
                const cv::Point2d centre = snapshot->m_secondcontour->center;
                EXPECT_TRUE(board.x <= centre.x && centre.x < board.x + board.width && board.y <= centre.y &&
                            centre.y < board.y + board.height)
                    << "tick " << tick;
                EXPECT_EQ(snapshot->mainmat.size(), cv::Size(640, 480)) << "tick " << tick;
            }
        }
        if (tick % 7 == 0) {
            const auto& pictures = (swaps % 2 == 0) ? otherPictures : numberPictures;
            for (std::size_t k = 0; k < pictures.size(); ++k) recognizer.templates[k].texture = pictures[k];
            // A page of another kind brings its colour band, as opening a page does.
            const PageColour band = ColourOf(swaps % 2 == 0 ? GameType::Alphabets : GameType::Numbers);
            recognizer.minColorRange = band.minRange;
            recognizer.maxColorRange = band.maxRange;
            recognizer.TemplateInitializer();
            ++swaps;
        }
    }
    EXPECT_GT(checks, 50);
    EXPECT_GT(swaps, 20);
    // Settled on the number page with its own pictures, the worker answers again.
    for (std::size_t k = 0; k < numberPictures.size(); ++k)
        recognizer.templates[k].texture = numberPictures[k];
    recognizer.minColorRange = ColourOf(GameType::Numbers).minRange;
    recognizer.maxColorRange = ColourOf(GameType::Numbers).maxRange;
    recognizer.TemplateInitializer();
    recognizer.sheetTemplateIndex = 1;
    const cv::Mat secondCovered = table.Render(Scene(numberPage, view, {1}, 41)).rgba;
    for (int tick = 0; tick < 4; ++tick) {
        frames->Push(secondCovered);
        runtime.Step();
        recognizer.WaitUntilIdle();
    }
    EXPECT_EQ(recognizer.matchIndex, 1);
}

}  // namespace
