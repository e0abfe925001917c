// Accuracy of the page and tile recognizer on virtual-table frames with ground truth: every kind
// of page (tile pages of the three types and picture pages, with 2, 3 and 4 pictures), each
// picture covered in turn and none covered, over a seeded sweep of poses and lighting.

#include "book/template_recognizer_p.h"
#include "sim/virtual_table.h"
#include "testing/book/book_pages.h"

#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace book_pages;
using Orvo::OpenCV::TemplateRecognizerP;

// Runs the recognizer on one frame as the screen would: the worker's analysis and delivery, then,
// on picture pages, one page check on the snapshot it published.
int Answer(TemplateRecognizerP& recognizer, cv::Mat& frame) {
    // On tile pages this call alone settles matchIndex. On picture pages it publishes the snapshot
    // that the check below needs; if there is none, matchIndex keeps whatever value the caller put
    // there.
    recognizer.AnalyseFrame(frame);
    if (recognizer.CurrentPage()->m_gameType == GameType::Image) {
        if (auto snapshot = recognizer.LatestSnapshot())
            recognizer.MyProcessCameraMat(*snapshot);
    }
    return recognizer.matchIndex;
}

// Each frame counts once in frames and once in exactly one of the other four fields, so those four
// add up to frames.
struct Tally {
    int frames = 0;
    int right = 0;
    int unsure = 0;
    int wrongPicture = 0;
    int wrongOther = 0;
};

class TemplateRecognizerPAccuracy : public ::testing::Test {
  protected:
    platform::Runtime runtime;
    sim::VirtualTable table;
};

TEST_F(TemplateRecognizerPAccuracy, RightAnswerOnEveryPageKindOverTheSweep) {
    const GameType types[] = {GameType::Image, GameType::Numbers, GameType::Alphabets,
                              GameType::SmallAlphabets};
    // A page with n pictures gives 10 * (n + 1) frames: 30, 40 and 50 for two, three and four
    // pictures, which makes 480 over the four page types.
    constexpr int kViewsPerCase = 10;
    Tally total;
    std::vector<std::string> failures;
    // Runs on through all cases without a reset, so each frame has its own scene seed, from 1000
    // to 1479. Changing the number of views or the order of cases shifts the seeds of the cases
    // after it.
    std::uint64_t seed = 1000;
    for (GameType type : types) {
        for (int count = 2; count <= 4; ++count) {
            Tally tally;
            auto& object = runtime.CreateObject("Recognizer");
            auto& recognizer = object.AddComponent<TemplateRecognizerP>();
            const PageSpec spec{type, count, 0, {}, {}};
            ConfigureFor(recognizer, spec);
            // Poses are drawn from one generator per case, seeded with the case's first scene
            // seed: 1000 for the first, 1030 for the second. Replaying a single pose means drawing
            // the ones before it too.
            std::mt19937 random(static_cast<std::uint32_t>(seed));
            // -1 stands for the round with no picture covered.
            for (int coveredPicture = -1; coveredPicture < count; ++coveredPicture) {
                const std::vector<int> covered =
                    coveredPicture < 0 ? std::vector<int>{} : std::vector<int>{coveredPicture};
                for (int v = 0; v < kViewsPerCase; ++v, ++seed) {
                    const View view = RandomView(random);
                    const sim::TableScene scene = Scene(spec, view, covered, seed);
                    sim::TableFrame frame = table.Render(scene);
                    const sim::PieceTruth* page = frame.truth.First(sim::PieceKind::Page);
                    // A frame that does not show the board and the page would say nothing about
                    // the recognizer, so the sweep stops here instead of counting it as a miss.
                    ASSERT_TRUE(frame.truth.boardInView && page && page->inView)
                        << Describe(spec, view, covered, seed);
                    // Makes sure the renderer's truth and the answer expected for this covering
                    // agree before the truth is used for scoring.
                    ASSERT_EQ(page->coveredPicture, ExpectedAnswer(covered))
                        << Describe(spec, view, covered, seed);
                    // Each frame stands alone: the answer of the previous frame must not carry over.
                    recognizer.matchIndex = -1;
                    const int answer = Answer(recognizer, frame.rgba);
                    ++tally.frames;
                    if (answer == page->coveredPicture) {
                        ++tally.right;
                    } else {
                        // Correct answers are already gone at this point. -1 is an undecided sum,
                        // 0 to 3 names a picture that is not the expected one, and the last branch
                        // takes the rest, such as 5 (all pictures seen) while one is covered.
                        if (answer == -1)
                            ++tally.unsure;
                        else if (answer >= 0 && answer <= 3)
                            ++tally.wrongPicture;
                        else
                            ++tally.wrongOther;
                        // Misses are collected instead of asserted, so the sweep runs to its end
                        // and the totals are printed along with the poses and seeds needed to
                        // reproduce them.
                        failures.push_back(Describe(spec, view, covered, seed) + ": answer " +
                                           std::to_string(answer) + ", sum " +
                                           std::to_string(recognizer.currSum));
                    }
                }
            }
            std::printf("%-14s %d pictures: %d/%d right, %d unsure, %d wrong picture, %d wrong other\n",
                        std::string(Orvo::OpenCV::GameTypeName(type)).c_str(), count, tally.right,
                        tally.frames, tally.unsure, tally.wrongPicture, tally.wrongOther);
            total.frames += tally.frames;
            total.right += tally.right;
            total.unsure += tally.unsure;
            total.wrongPicture += tally.wrongPicture;
            total.wrongOther += tally.wrongOther;
            runtime.Destroy(object);
            runtime.Step();
        }
    }
    std::printf("all pages: %d/%d right (%.1f %%), %d unsure, %d wrong picture, %d wrong other\n",
                total.right, total.frames, 100.0 * total.right / total.frames, total.unsure,
                total.wrongPicture, total.wrongOther);
    for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
    // Integer division rounds the bound down: 480 * 98 / 100 is 470, so up to ten frames may miss,
    // but none of them by naming a wrong picture.
    EXPECT_GE(total.right, total.frames * 98 / 100);
    EXPECT_EQ(total.wrongPicture, 0);
}

TEST_F(TemplateRecognizerPAccuracy, PageOfAnotherBookGivesMinusOne) {
    const GameType types[] = {GameType::Image, GameType::Numbers, GameType::Alphabets,
                              GameType::SmallAlphabets};
    std::uint64_t seed = 5000;
    for (GameType type : types) {
        for (int count = 2; count <= 4; ++count) {
            auto& object = runtime.CreateObject("Recognizer");
            auto& recognizer = object.AddComponent<TemplateRecognizerP>();
            ConfigureFor(recognizer, PageSpec{type, count, 0, {}, {}});
            // The book on the board is another theme's: other pictures, other glyphs.
            const PageSpec open{type, count, 1, {}, {}};
            std::mt19937 random(static_cast<std::uint32_t>(seed));
            // Four views for each of the twelve pages make 48 frames, with seeds 5000 to 5047.
            for (int v = 0; v < 4; ++v, ++seed) {
                const View view = RandomView(random);
                sim::TableFrame frame = table.Render(Scene(open, view, {}, seed));
                // Any value other than -1 would do: it shows that the recognizer itself wrote the
                // -1. A picture page that published no snapshot would keep the 5 and fail.
                recognizer.matchIndex = 5;
                EXPECT_EQ(Answer(recognizer, frame.rgba), -1) << Describe(open, view, {}, seed);
            }
            runtime.Destroy(object);
            runtime.Step();
        }
    }
}

}  // namespace
