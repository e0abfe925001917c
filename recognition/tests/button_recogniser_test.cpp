/*
 * Renders pictures of a colouring board with a simulated camera, feeds them to ButtonRecogniser
 * and compares its answers with the rendered truth or with PlainButtonAnalysis, the same analysis
 * written as plain OpenCV calls. The fixture supplies frames whose button shows at a wanted pixel
 * radius and keeps the last scene for failure messages. The state carried between frames is
 * `found`: a detection sets it, the circle search is held back while it is set, and a frame
 * without a page clears it, so frame order matters. One test wires in a scripted camera and
 * CapturedImageController to follow detections to the stored pictures.
 */
#include "recognizer_scenes.h"

#include "platform/camera/camera_frame_helper.h"
#include "platform/camera/scripted_frame_source.h"
#include "platform/runtime.h"
#include "platform/texture.h"
#include "recognition/button_recogniser.h"
#include "recognition/captured_image_controller.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using namespace recognizer_scenes;
using Orvo::OpenCV::ButtonRecogniser;
using Orvo::OpenCV::CapturedImageController;
using Orvo::OpenCV::RecognizerBaseClass;

// The area setting is a fraction of the frame: at 640x480 a page must cover more than 0.05 *
// 307200 = 15360 pixels.
struct Probe : ButtonRecogniser {
    explicit Probe(bool preview = false) {
        showPreview = preview;
        minAreaPerc = 0.05f;
    }
};

// Renders a colouring board whose button, if any, shows `radiusPixels` in the frame.
class ButtonFrames : public ::testing::Test {
  protected:
    // Returns a frame whose button is within 0.4 pixels of the wanted radius, trying up to 20
    // random layouts. A radius of 0 or less means no button and returns the first rendering. Each
    // attempt draws from `random`, so adding a call in a test changes the frames that follow it.
    sim::TableFrame Present(std::mt19937& random, bool full, float radiusPixels, bool withPage = true) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            sim::TableScene scene;
            if (full) {
                RandomView(random, Sweep{}, {640, 480}, scene);
            } else {
                NominalView({640, 480}, scene);
            }
            LayColouringPage(random, radiusPixels > 0 ? 10.0f : 0.0f, scene);
            // The page has to be the first piece for this erase, and the button the last one for
            // the scaling through back() below.
            if (!withPage)
                scene.pieces.erase(scene.pieces.begin());
            if (radiusPixels <= 0)
                return Render(scene);
            sim::TableFrame frame = Render(scene);
            // The first rendering serves as a measurement: a button of 10 scene units that shows
            // at 12.5 pixels but should show at 17.5 is scaled by 17.5 / 12.5 = 1.4, to 14 units.
            const sim::PieceTruth* button = frame.truth.First(sim::PieceKind::Button);
            // The printed button's size is fixed; pick the one that shows this radius from here.
            scene.pieces.back().radius *= radiusPixels / button->radius;
            frame = Render(scene);
            // Assigning the new frame replaced the truth that the old pointer led into, so the
            // button has to be looked up again.
            button = frame.truth.First(sim::PieceKind::Button);
            if (std::abs(button->radius - radiusPixels) < 0.4f)
                return frame;
        }
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
        // empty frame.
        ADD_FAILURE() << "no frame with a button of radius " << radiusPixels;
        return {};
    }
    // Every frame of the fixture goes through here, which keeps `lastScene` in step with the frame
    // a failure message describes.
    sim::TableFrame Render(const sim::TableScene& scene) {
        lastScene = scene;
        return table.Render(scene);
    }
    // The circle search takes radii from 15 to 20. With the 0.4 pixels that Present allows, these
    // buttons show at 15.6 to 19.4, clear of both limits.
    float InBand(std::mt19937& random) { return std::uniform_real_distribution<float>(16.0f, 19.0f)(random); }

    sim::VirtualTable table;
    sim::TableScene lastScene;
};

// The same pixels are analysed four times per presentation, so a second detection could only come
// from the armed state and not from a change in the picture.
TEST_F(ButtonFrames, OneCapturePerPresentationAndCoveringThePageRearms) {
    Probe recognizer;
    std::mt19937 random(4);
    for (int presentation = 0; presentation < 3; ++presentation) {
        const sim::TableFrame frame = Present(random, false, InBand(random));
        int detections = 0;
        for (int repeat = 0; repeat < 4; ++repeat) {
            // The analysis may write into the matrix it is given, so each repeat starts from an
            // untouched copy of the frame.
            cv::Mat copy = frame.rgba.clone();
            detections += recognizer.AnalyseFrame(copy);
        }
        EXPECT_EQ(detections, 1) << "presentation " << presentation << ": " << Describe(lastScene);
        ASSERT_TRUE(recognizer.DetectedCircle() || detections == 1);
        // The page taken away for one frame re-arms the button.
        sim::TableFrame noPage = Present(random, false, 17.0f, false);
        // The button is still in this picture and in the radius band; the missing page alone has
        // to prevent the capture and clear `found`.
        EXPECT_FALSE(recognizer.AnalyseFrame(noPage.rgba));
        EXPECT_FALSE(recognizer.found);
    }
}

TEST_F(ButtonFrames, TheDetectedCircleIsTheButton) {
    Probe recognizer;
    std::mt19937 random(9);
    sim::TableFrame frame = Present(random, false, 17.5f);
    ASSERT_TRUE(recognizer.AnalyseFrame(frame.rgba)) << Describe(lastScene);
    const sim::PieceTruth* button = frame.truth.First(sim::PieceKind::Button);
    // The circle holds centre x, centre y and radius in pixels. Reading it is allowed because the
    // ASSERT above ends the test when nothing was detected.
    const cv::Vec3f circle = *recognizer.DetectedCircle();
    EXPECT_LT(cv::norm(cv::Point2f(circle[0], circle[1]) - button->centre), 4.0);
    EXPECT_NEAR(circle[2], button->radius, 3.0);
    EXPECT_EQ(recognizer.showImage.load(), 1);
}

TEST_F(ButtonFrames, CirclesInsideThePageOrOutsideTheRadiusBandNeverCapture) {
    std::mt19937 random(6);
    struct Case {
        float radius;  // 0: no button, only the round drawings on the page
        const char* what;
    };
    for (const Case c :
         {Case{0.0f, "round drawings on the page"}, Case{11.0f, "radius 11"}, Case{25.0f, "radius 25"}}) {
        // A new Probe for each case keeps a `found` set by one radius from hiding a detection at
        // the next.
        Probe recognizer;
        for (int frameIndex = 0; frameIndex < 6; ++frameIndex) {
            sim::TableFrame frame = Present(random, false, c.radius);
            EXPECT_FALSE(recognizer.AnalyseFrame(frame.rgba))
                << c.what << ", frame " << frameIndex << ": " << Describe(lastScene);
            // Without this check, a frame whose page went unseen would also pass as "no capture",
            // for the wrong reason.
            EXPECT_TRUE(recognizer.PageContour().has_value()) << c.what << ": the page was not found";
        }
    }
}

TEST_F(ButtonFrames, APageBelowTheAreaFractionIsNoPage) {
    std::mt19937 random(12);
    Probe recognizer;
    // Half of a 640x480 frame is 153600 pixels, while a fifth is 61440, so the page fails the area
    // test and the button in the band is not reached.
    recognizer.minAreaPerc = 0.5f;  // the page covers about a fifth of the frame
    sim::TableFrame frame = Present(random, false, 17.0f);
    EXPECT_FALSE(recognizer.AnalyseFrame(frame.rgba));
    EXPECT_FALSE(recognizer.PageContour().has_value());
}

// The button analysis as a plain sequence of the documented steps: two grey conversions, the
// preview edges always made, the circle search on the frame's own grey conversion.
std::optional<cv::Vec3f> PlainButtonAnalysis(cv::Mat& mainMat, bool showPreview, float minAreaPerc,
                                             bool& found) {
    // `found` is read as well as written: the caller passes the same variable for each frame of a
    // sequence, just as the recognizer keeps its own between calls.
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3), cv::Point(-1, -1));
    const double total = static_cast<double>(mainMat.cols * mainMat.rows);
    const cv::Point2d centre(mainMat.cols / 2, mainMat.rows / 2);
    cv::Mat edges1, edges2;
    // The blur is done in place, so both edge images and, without the preview, the circle search
    // see the blurred frame.
    cv::GaussianBlur(mainMat, mainMat, cv::Size(3, 3), 0);
    cv::cvtColor(mainMat, edges1, cv::COLOR_RGB2GRAY);
    cv::Canny(edges1, edges1, 30, 90);
    // Widening the edges by a pixel joins small gaps, which would otherwise break the outline of
    // the board or page into open pieces.
    cv::dilate(edges1, edges1, kernel);
    cv::cvtColor(mainMat, edges2, cv::COLOR_RGB2GRAY);
    cv::Canny(edges2, edges2, 70, 90);
    cv::morphologyEx(edges2, edges2, cv::MORPH_CLOSE, kernel);
    // With the preview on, the edge picture replaces the camera picture in mainMat. The circle
    // search further down then reads these edges together with the outlines drawn on them.
    if (showPreview)
        cv::cvtColor(edges2, mainMat, cv::COLOR_GRAY2RGBA);
    const auto contours = RecognizerBaseClass::CalculateContourData(edges1);
    const auto* board = RecognizerBaseClass::GetBoundingContour(contours, centre, total);
    // No board counts as no page: it re-arms the button as well.
    if (!board) {
        found = false;
        return std::nullopt;
    }
    if (showPreview)
        cv::drawContours(mainMat, std::vector<std::vector<cv::Point>>{board->points}, 0, {255, 0, 0, 255}, 2);
    const Orvo::OpenCV::ContourData* page = nullptr;
    float best = 0.0f;
    // The left and top sides belong to the rectangle, the right and bottom ones do not: with x 10
    // and width 5, a point at 10 is inside and one at 15 is outside.
    auto inside = [](const cv::Rect& r, cv::Point2d p) {
        return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
    };
    for (const auto& contour : contours) {
        std::vector<cv::Point2f> points(contour.points.begin(), contour.points.end()), approx;
        // The corner tolerance grows with the outline: a contour 800 pixels long may be simplified
        // by up to 8 pixels.
        cv::approxPolyDP(points, approx, 0.01 * cv::arcLength(points, true), true);
        std::vector<cv::Point> approxInt;
        for (const auto& p : approx) approxInt.emplace_back(cvRound(p.x), cvRound(p.y));
        // The page is the largest contour that passes all the tests: orientation -1, convex with
        // at most 8 corners once simplified, above the area fraction, smaller than the board and
        // centred in the board's box. The fraction is tested on the simplified polygon but the
        // ranking uses the contour's own area. Of two equal areas the first stays, since the
        // comparison is strict.
        if (contour.orientation == -1 && cv::isContourConvex(approxInt) && contour.area > best &&
            cv::contourArea(approxInt) > total * minAreaPerc && contour.area < board->area &&
            inside(board->boundingRect, contour.center) && approxInt.size() <= 8) {
            page = &contour;
            best = contour.area;
        }
    }
    if (!page) {
        found = false;
        return std::nullopt;
    }
    if (showPreview)
        cv::drawContours(mainMat, std::vector<std::vector<cv::Point>>{page->points}, 0, {0, 0, 255, 255}, 2);
    // This comes after the page search on purpose. Returning earlier would leave `found` set when
    // the page is taken away, and the button would not be armed again.
    if (found)
        return std::nullopt;
    cv::Mat grey;
    cv::cvtColor(mainMat, grey, cv::COLOR_RGBA2GRAY);
    std::vector<cv::Vec3f> circles;
    // Accumulator at half resolution, centres at least 10 pixels apart, upper edge threshold 160,
    // 50 votes, radii 15 to 20.
    cv::HoughCircles(grey, circles, cv::HOUGH_GRADIENT, 2, 10, 160, 50, 15, 20);
    for (const cv::Vec3f& circle : circles) {
        const cv::Point2d c(circle[0], circle[1]);
        // The page is tested by its upright bounding box, so a circle beside a tilted page but
        // within that box is passed over. The first circle in the search's order that qualifies
        // wins.
        if (inside(board->boundingRect, c) && !inside(page->boundingRect, c)) {
            // Drawn with or without the preview, so a detection changes the caller's matrix in
            // both cases.
            cv::circle(mainMat, cv::Point(c), static_cast<int>(circle[2]), {255, 0, 0, 255}, 5);
            found = true;
            return circle;
        }
    }
    return std::nullopt;
}

// Frames 5, 11, 17 and 23 have no button and frames 3, 7, 11 and so on have no page, so the
// sequence goes through detection, holding and re-arming. Both passes start from seed 30.
TEST_F(ButtonFrames, SameResultsAsThePlainAnalysisWithAndWithoutPreview) {
    for (bool preview : {false, true}) {
        std::mt19937 random(30);
        Probe recognizer(preview);
        bool plainFound = false;
        for (int frameIndex = 0; frameIndex < 24; ++frameIndex) {
            const float radius = frameIndex % 6 == 5 ? 0.0f : InBand(random);
            sim::TableFrame frame = Present(random, true, radius, frameIndex % 4 != 3);
            cv::Mat ours = frame.rgba.clone();
            cv::Mat reference = frame.rgba.clone();
            const bool detected = recognizer.AnalyseFrame(ours);
            const auto expected = PlainButtonAnalysis(reference, preview, 0.05f, plainFound);
            const std::string where = "frame " + std::to_string(frameIndex) + (preview ? " preview" : "") +
                                      ": " + Describe(lastScene);
            // Stops at the first disagreement, because both sides carry `found` forward and later
            // frames would differ as a consequence.
            ASSERT_EQ(detected, expected.has_value()) << where;
            if (detected) {
                EXPECT_EQ(*recognizer.DetectedCircle(), *expected) << where;
            }
            EXPECT_EQ(recognizer.found, plainFound) << where;
            if (preview) {
                // A largest difference of 0 means equal pixels in every channel, drawn outlines
                // and circle included.
                EXPECT_EQ(cv::norm(ours, reference, cv::NORM_INF), 0.0) << where;
            }
        }
    }
}

// Counts the pictures handed over by the capture controller.
class PictureSink : public platform::Component, public Orvo::OpenCV::CapturedPictureProcessor {
  public:
    void ProcessImage(std::shared_ptr<platform::Texture> picture) override {
        // Holding a share of each texture keeps it alive for the checks after the run, in order of
        // arrival.
        pictures.push_back(std::move(picture));
    }
    std::vector<std::shared_ptr<platform::Texture>> pictures;
};

TEST_F(ButtonFrames, ADetectionCapturesTheCameraFrameTurnedClockwiseOnce) {
    platform::Runtime runtime;
    auto& cameraObject = runtime.CreateObject("Camera");
    auto& camera = cameraObject.AddComponent<platform::CameraFrameHelper>();
    auto source = std::make_unique<platform::ScriptedFrameSource>();
    // Taken before the move: the camera owns the source from then on, and this plain pointer is
    // how the test goes on pushing frames.
    auto* frames = source.get();
    camera.SetFrameSource(std::move(source));
    auto& screen = runtime.CreateObject("Colouring");
    auto& sink = screen.AddComponent<PictureSink>();
    auto& controller = screen.AddComponent<CapturedImageController>();
    controller.frameSource = &camera;
    controller.imageProcessor = &sink;
    auto& recognizer = screen.AddComponent<ButtonRecogniser>();
    recognizer.minAreaPerc = 0.05f;
    recognizer.cameraHelper = &camera;
    recognizer.m_imgController = &controller;
    camera.onInitialized.AddListener([&] { recognizer.OnCameraHelperInitialised(); });

    std::mt19937 random(2);
    const sim::TableFrame button = Present(random, false, 17.5f);
    const sim::TableFrame noPage = Present(random, false, 17.5f, false);
    frames->Push(button.rgba);
    runtime.Step();
    recognizer.WaitUntilIdle();
    // With the frame already pushed, this makes four views of the button, one without the page,
    // then two more of the button: two presentations, hence two captures.
    for (const cv::Mat* frame :
         {&button.rgba, &button.rgba, &button.rgba, &noPage.rgba, &button.rgba, &button.rgba}) {
        frames->Push(*frame);
        runtime.Step();
        // Waiting after each step ties each analysis to its own frame; otherwise the count would
        // depend on thread timing.
        recognizer.WaitUntilIdle();
    }
    ASSERT_EQ(sink.pictures.size(), 2u) << "one capture per presentation";
    EXPECT_EQ(sink.pictures[0]->Width(), 480);
    EXPECT_EQ(sink.pictures[0]->Height(), 640);
    // The captured picture is the frame of that tick, turned clockwise: its top row is the frame's
    // left column read from the bottom up.
    cv::Mat turned;
    cv::rotate(button.rgba, turned, cv::ROTATE_90_CLOCKWISE);
    // An exact match also shows that neither the blur nor the circle drawn by the analysis gets
    // into the captured picture.
    EXPECT_EQ(cv::norm(sink.pictures[0]->Pixels(), turned, cv::NORM_INF), 0.0);
    // Compares the pointers: the controller keeps the very texture it handed to the sink, not a
    // copy.
    EXPECT_EQ(controller.LastPicture(), sink.pictures[1]);
}

TEST(CapturedImageControllerTests, NothingIsCapturedWithoutAFrame) {
    platform::Runtime runtime;
    auto& object = runtime.CreateObject("Controller");
    auto& controller = object.AddComponent<CapturedImageController>();
    // The two clicks reach different conditions, so the order matters: first `frameSource` is
    // null, then it is set but has nothing to give.
    controller.OnClick();  // no frame source
    auto& camera = object.AddComponent<platform::CameraFrameHelper>();
    controller.frameSource = &camera;
    controller.OnClick();  // a frame source without a frame
    EXPECT_EQ(controller.LastPicture(), nullptr);
    EXPECT_EQ(controller.CreateTexture(cv::Mat(4, 4, CV_8UC3)), nullptr) << "only RGBA frames are captured";
}

// The seeded sweep: presentations of the button under every pose, light and camera fault, each
// seen for several frames and then taken away. Every frame's result (detection, circle to the
// bit, the armed state) is also that of the plain analysis. Prints its figures and its time.
TEST_F(ButtonFrames, Sweep500FramesOneCapturePerPresentation) {
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 random(2024);
    // One recognizer serves all 100 presentations, so a failure to re-arm would show as a miss in
    // the next one.
    Probe recognizer;
    bool plainFound = false;
    int presentations = 0, captures = 0, wrongCaptures = 0, missed = 0, frames = 0;
    // Analyses the frame with `probe` and with the plain analysis; both must agree.
    const auto analyse = [&](Probe& probe, bool& plainState, sim::TableFrame& frame) {
        // The copy has to be made before AnalyseFrame, which may alter the frame; the plain
        // analysis must start from the same pixels.
        cv::Mat reference = frame.rgba.clone();
        const bool detected = probe.AnalyseFrame(frame.rgba);
        const auto expected = PlainButtonAnalysis(reference, false, probe.minAreaPerc, plainState);
        const std::string where = "sweep frame " + std::to_string(frames) + ": " + Describe(lastScene);
        EXPECT_EQ(detected, expected.has_value()) << where;
        if (detected && expected) {
            // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
            EXPECT_EQ(std::memcmp(&*probe.DetectedCircle(), &*expected, sizeof(cv::Vec3f)), 0)
                << where << ": " << *probe.DetectedCircle() << " against " << *expected;
        }
        EXPECT_EQ(probe.found, plainState) << where;
        return detected;
    };
    for (int presentation = 0; presentation < 100; ++presentation) {
        // One radius holds for the four repeats, while Present draws from `random` again for each
        // of them.
        const float radius = InBand(random);
        int detections = 0;
        for (int repeat = 0; repeat < 4; ++repeat) {
            sim::TableFrame frame = Present(random, true, radius);
            // The same board seen again: only the sensor noise changes.
            ++frames;
            detections += analyse(recognizer, plainFound, frame);
        }
        ++presentations;
        captures += detections;
        if (detections == 0)
            ++missed;
        if (detections > 1)
            ADD_FAILURE() << "presentation " << presentation << " captured " << detections << " times";
        // Neither page nor button is in this frame. It re-arms both analyses before the next
        // presentation.
        sim::TableFrame away = Present(random, true, 0.0f, false);
        ++frames;
        wrongCaptures += analyse(recognizer, plainFound, away);
    }
    int falseCaptures = 0;
    for (int frameIndex = 0; frameIndex < 60; ++frameIndex) {
        // A recognizer that has already found a button does not search again, so a reused one
        // could hide a false capture. The index picks no button, radius 11 or radius 26 in turn,
        // 20 frames each, and these 60 bring the total from 500 to 560.
        Probe fresh;
        bool freshPlainFound = false;
        const float radius = frameIndex % 3 == 0 ? 0.0f : (frameIndex % 3 == 1 ? 11.0f : 26.0f);
        sim::TableFrame frame = Present(random, true, radius);
        ++frames;
        falseCaptures += analyse(fresh, freshPlainFound, frame);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "button sweep: %d frames, %d presentations, %d captures, %d missed, %d with the page away, "
        "%d for circles in the page or outside the band, %.1f s\n",
        frames, presentations, captures, missed, wrongCaptures, falseCaptures, seconds);
    EXPECT_EQ(wrongCaptures, 0);
    EXPECT_EQ(falseCaptures, 0);
    EXPECT_LE(missed, 1) << "at least 99 % of presentations capture";
}

}  // namespace
