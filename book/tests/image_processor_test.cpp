/*
 * Renders a page with a coloured star on a virtual table, runs the picture through ImageProcessor
 * and compares the straightened square and the cut-out with where the star really lies. Two
 * homographies carry the star into the square: one from the corners the processor reports, which
 * stands for a hand-drawn mask, and one from the renderer's true page corners. Because the mask
 * depends on the reported corners, a capture is processed once with a placeholder mask before the
 * real mask can be made. The fixture holds the runtime, the recorded audio and the widgets that
 * the processor writes to. A last test checks ExtractFromImage alone on small synthetic pictures.
 */
#include "book/image_processor.h"
#include "app/sound_manager.h"
#include "book/extract_from_image.h"
#include "platform/audio/audio_driver.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/texture.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/raw_image.h"
#include "recognition/picture_matrix.h"
#include "sim/virtual_table.h"
#include "testing/support/tone_wav.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Vantor::ExtractFromImage;
using Vantor::ImageProcessor;

// The star, the frame line and the page homography all use this 300 by 380 pixel space, so a
// change of size means moving the star's centre and the scribbles too.
constexpr int kPageWidth = 300;
constexpr int kPageHeight = 380;
// The page's printed frame line: inset 15 pixels, 5 wide; the outline the processor straightens is
// its outer edge.
constexpr float kFrameOuter = 12.5f;

// The drawing of the test page: a star, in page-picture pixels.
std::vector<cv::Point2f> StarOutline() {
    std::vector<cv::Point2f> star;
    // Ten vertices, 36 degrees apart, alternate between radius 115 and 52 around (150, 200). The
    // first is the top tip at (150, 85), since y grows downwards; vertex 5 is the inner one
    // straight below the centre, at (150, 252).
    for (int i = 0; i < 10; ++i) {
        const double a = (-90.0 + 36.0 * i) * CV_PI / 180.0;
        const double r = i % 2 == 0 ? 115.0 : 52.0;
        star.emplace_back(static_cast<float>(150 + r * std::cos(a)),
                          static_cast<float>(200 + r * std::sin(a)));
    }
    return star;
}

// fillPoly and polylines take integer points here, so the outline is rounded only at drawing time
// and the homographies work on the unrounded floats.
std::vector<cv::Point> Rounded(const std::vector<cv::Point2f>& points) {
    std::vector<cv::Point> out;
    for (const auto& p : points) out.emplace_back(cvRound(p.x), cvRound(p.y));
    return out;
}

// The refinement test casts index % 3 to this type and uses the same number to index its totals,
// so the values must stay 0, 1, 2 in this order.
enum class Colouring { Neat, Messy, Partial };
const char* Name(Colouring colouring) {
    return colouring == Colouring::Neat ? "neat" : colouring == Colouring::Messy ? "messy" : "partial";
}

// The colouring page: a frame line and a star outline in ink, coloured in neatly, with scribbles
// past the outline, or only partly (the middle left white).
cv::Mat ColouredPage(Colouring colouring) {
    cv::Mat page(kPageHeight, kPageWidth, CV_8UC4, cv::Scalar(252, 252, 250, 255));
    // OpenCV centres a thick line on the rectangle's edge, so 5 pixels around 15 reach out to
    // about 12.5, which is the value of kFrameOuter. Change the inset or the thickness and that
    // constant must follow.
    cv::rectangle(page, cv::Rect(15, 15, kPageWidth - 30, kPageHeight - 30), cv::Scalar(25, 25, 25, 255), 5);
    const auto star = Rounded(StarOutline());
    cv::fillPoly(page, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(240, 130, 30, 255));
    // The white disc of radius 40 stays clear of the outline, whose nearest points are the inner
    // vertices at radius 52, so a coloured ring remains all the way round.
    if (colouring == Colouring::Partial)
        cv::circle(page, {150, 200}, 40, cv::Scalar(252, 252, 250, 255), cv::FILLED);
    // The scribbles have the same colour as the star, so colour alone cannot tell them from the
    // drawing.
    if (colouring == Colouring::Messy) {
        cv::line(page, {60, 120}, {110, 90}, cv::Scalar(240, 130, 30, 255), 10);
        cv::line(page, {220, 300}, {250, 330}, cv::Scalar(240, 130, 30, 255), 10);
    }
    // The ink goes on last, so that neither the fill nor the scribbles can cover the outline.
    cv::polylines(page, std::vector<std::vector<cv::Point>>{star}, true, cv::Scalar(25, 25, 25, 255), 4);
    return page;
}

struct Capture {
    std::shared_ptr<platform::Texture>
        picture;  // the frame turned clockwise, as the controller hands it over
    // Positions in here refer to the frame before it was turned; PageToCapture turns them to match
    // the picture.
    sim::GroundTruth truth;
    // Size of the frame before turning. Its height is needed to convert the true corners.
    cv::Size frameSize;
};

// Draws its pose from the caller's generator, so a fixed seed repeats the sequence of captures. An
// angled capture takes two more draws than a flat one, so the same seed places the page
// differently in the two cases.
Capture TakeCapture(sim::VirtualTable& table, std::mt19937& random, Colouring colouring, bool angled) {
    sim::TableScene scene;
    scene.board.outlineWidth = 0.0f;
    scene.camera.imageSize = {640, 480};
    scene.camera.distance = 330.0f;
    if (angled) {
        scene.camera.tilt = std::uniform_real_distribution<float>(8.0f, 25.0f)(random);
        scene.camera.rotation = std::uniform_real_distribution<float>(-6.0f, 6.0f)(random);
        scene.degradations.noise = 2.0f;
        scene.degradations.defocus = 0.6f;
    }
    sim::Piece page;
    page.kind = sim::PieceKind::Page;
    // Evaluated from left to right in float: 140 * 380 / 300 gives about 177.3. Dividing the two
    // integer constants first would give 1 and a square page.
    page.size = {140.0f, 140.0f * kPageHeight / kPageWidth};
    page.picture = ColouredPage(colouring);
    page.centre = {-50.0f + std::uniform_real_distribution<float>(-5.0f, 5.0f)(random), 0.0f};
    page.rotation = std::uniform_real_distribution<float>(-5.0f, 5.0f)(random);
    page.thickness = 0.2f;
    scene.pieces.push_back(page);
    sim::TableFrame frame = table.Render(scene);
    cv::Mat turned;
    cv::rotate(frame.rgba, turned, cv::ROTATE_90_CLOCKWISE);
    return {Orvo::OpenCV::MakePicture(turned), frame.truth, frame.rgba.size()};
}

// Page-picture pixels to the turned capture's pixels, through the page's true corners.
cv::Matx33d PageToCapture(const Capture& capture) {
    const sim::PieceTruth* page = capture.truth.First(sim::PieceKind::Page);
    const std::vector<cv::Point2f> pageCorners{
        {0, 0}, {kPageWidth, 0}, {kPageWidth, kPageHeight}, {0, kPageHeight}};
    std::vector<cv::Point2f> turned;
    // A clockwise quarter turn sends (x, y) to (height - 1 - y, x). In a frame 480 high, (10, 20)
    // lands on (459, 10).
    for (const cv::Point2f& p : page->corners) turned.emplace_back(capture.frameSize.height - 1 - p.y, p.x);
    return cv::Matx33d(cv::getPerspectiveTransform(pageCorners, turned));
}

// Maps a point through a homography. The division by the third coordinate carries the perspective:
// a product of (20, 10, 2) means the point (10, 5).
cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// Fills the mapped outline with 255 in a 256 by 256 mask, top row first. The authored and the true
// mask both come from here, so they differ only through the homography passed in.
cv::Mat Region(const std::vector<cv::Point2f>& outline, const cv::Matx33d& toSquare) {
    std::vector<cv::Point2f> mapped;
    for (const auto& p : outline) mapped.push_back(Apply(toSquare, p));
    cv::Mat mask = cv::Mat::zeros(256, 256, CV_8UC1);
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{Rounded(mapped)}, cv::Scalar(255));
    return mask;
}

// The mask an author draws for the page: the star, placed in the square as the processor's corners
// say the page lies (each corner matched to the nearest corner of the page's frame line). It is
// stored bottom row first, as the processor reads it.
std::shared_ptr<platform::Texture> AuthoredMask(const Capture& capture,
                                                const std::vector<cv::Point>& corners) {
    const cv::Matx33d toCapture = PageToCapture(capture);
    // These are the corners of the frame line's outer edge, not of the paper, because that edge is
    // what fills the processor's square.
    const std::vector<cv::Point2f> frameCorners{{kFrameOuter, kFrameOuter},
                                                {kPageWidth - kFrameOuter, kFrameOuter},
                                                {kPageWidth - kFrameOuter, kPageHeight - kFrameOuter},
                                                {kFrameOuter, kPageHeight - kFrameOuter}};
    std::vector<cv::Point2f> matched;
    // Matching by distance keeps the processor's own corner order, so the mask comes out right
    // whichever page corner it lists first. The four corners must find four different partners, or
    // the transform below has no valid solution.
    for (const cv::Point& corner : corners) {
        cv::Point2f best;
        double bestDistance = 1e9;
        for (const auto& f : frameCorners) {
            const double d = cv::norm(Apply(toCapture, f) - cv::Point2f(corner));
            if (d < bestDistance) {
                bestDistance = d;
                best = f;
            }
        }
        matched.push_back(best);
    }
    // The order is top left, bottom left, bottom right, top right, and it pairs with the
    // processor's corners one by one. TrueRegion must use the same order, or the two masks would
    // be turned or mirrored against each other.
    const std::vector<cv::Point2f> square{{0, 0}, {0, 256}, {256, 256}, {256, 0}};
    cv::Mat mask = Region(StarOutline(), cv::Matx33d(cv::getPerspectiveTransform(matched, square)));
    // Flip code 0 reverses the rows, so row 0 becomes row 255.
    cv::flip(mask, mask, 0);
    return Orvo::OpenCV::MakePicture(mask);
}

// The star as it really lies in the processor's square.
cv::Mat TrueRegion(const Capture& capture, const std::vector<cv::Point>& corners) {
    std::vector<cv::Point2f> source(corners.begin(), corners.end());
    const std::vector<cv::Point2f> square{{0, 0}, {0, 256}, {256, 256}, {256, 0}};
    const cv::Matx33d captureToSquare(cv::getPerspectiveTransform(source, square));
    // The right-hand factor applies first: page to capture, then capture to square. Unlike
    // AuthoredMask, this does not assume that the reported corners sit exactly on the frame line,
    // so an error in them moves the star here but not in the authored mask. That gap is what the
    // refinement is measured on.
    return Region(StarOutline(), captureToSquare * PageToCapture(capture));
}

// Mean distance from the boundary of `mask` to the boundary of `truth`, in square pixels.
double BoundaryError(const cv::Mat& mask, const cv::Mat& truth) {
    cv::Mat truthEdge, maskEdge, distance;
    cv::morphologyEx(truth, truthEdge, cv::MORPH_GRADIENT, cv::Mat());
    cv::morphologyEx(mask, maskEdge, cv::MORPH_GRADIENT, cv::Mat());
    // distanceTransform measures to the nearest zero pixel, so the edge is inverted to make the
    // true boundary the zeros.
    cv::distanceTransform(255 - truthEdge, distance, cv::DIST_L2, 3);
    // Averages those distances over the pixels of the mask's own edge.
    return cv::mean(distance, maskEdge)[0];
}

class CaptureScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the path, so different tests of this fixture do not share or
        // delete each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("tilebook-capture-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        tilebook::testing::WriteToneWav(folder / "win.wav", 0.1);
        platform::SetAssetRoots({folder});
        auto& panelObject = runtime.CreateObject("Panel");
        panel = &panelObject;
        // Starts hidden, so a test can see that processing shows the panel, and the first showing
        // can play the win sound.
        panel->SetActive(false);
        auto& screen = runtime.CreateObject("Colouring");
        auto& soundObject = runtime.CreateObject("Sound");
        soundObject.AddComponent<SoundManager>().m_winSound = "win.wav";
        processor = &screen.AddComponent<ImageProcessor>();
        raw = &runtime.CreateObject("Raw").AddComponent<platform::RawImage>();
        cutout = &runtime.CreateObject("Cutout").AddComponent<platform::RawImage>();
        processor->rawMask = raw;
        processor->cutoutView = cutout;
        processor->m_imagePanel = panel;
        // Steps only once the components exist and the processor's references are set.
        runtime.Step();
    }
    void TearDown() override {
        // The asset roots outlive the fixture object, so they are reset before the folder they
        // point to is deleted.
        platform::SetAssetRoots({});
        std::filesystem::remove_all(folder);
    }
    int WinSounds() const {
        int count = 0;
        // Each comparison adds 1 or 0, so this counts the plays of that one clip.
        for (const auto& played : driver.History()) count += played.clip == "win.wav";
        return count;
    }

    std::filesystem::path folder;
    // Declaration order matters: the scoped driver refers to this one, and members are destroyed
    // in reverse, so the runtime goes first, while the driver is still in place.
    platform::audio::RecordingAudioDriver driver;
    platform::audio::ScopedDriver use{driver};
    platform::Runtime runtime;
    platform::Object* panel = nullptr;
    ImageProcessor* processor = nullptr;
    platform::RawImage* raw = nullptr;
    platform::RawImage* cutout = nullptr;
    sim::VirtualTable table;
};

TEST_F(CaptureScreen, AnAngledPageIsStraightenedAndCutOutAlongItsMask) {
    std::mt19937 random(3);
    const Capture capture = TakeCapture(table, random, Colouring::Neat, true);
    // A placeholder mask: this pass serves only to find the page corners that AuthoredMask needs.
    processor->imageMaskTexture = std::make_shared<platform::Texture>(256, 256);
    processor->ProcessImage(capture.picture);
    ASSERT_TRUE(processor->PageContour().has_value());
    ASSERT_EQ(processor->LastPageCorners().size(), 4u);
    // Give it the mask an author would draw, and capture again.
    processor->imageMaskTexture = AuthoredMask(capture, processor->LastPageCorners());
    processor->ProcessImage(capture.picture);
    ASSERT_NE(raw->GetTexture(), nullptr);
    EXPECT_EQ(raw->GetTexture()->Width(), 256);
    EXPECT_EQ(raw->GetTexture()->Height(), 256);
    EXPECT_TRUE(panel->IsActiveSelf());
    // The straightened page shows the star where the page really has it.
    const cv::Mat truth = TrueRegion(capture, processor->LastPageCorners());
    cv::Mat grey;
    cv::cvtColor(processor->LastSquare(), grey, cv::COLOR_RGBA2GRAY);
    // The fill (240, 130, 30) has a grey value of about 152 and the paper about 252, so 200
    // separates coloured from white.
    EXPECT_LT(cv::mean(grey, truth)[0], 200.0) << "the star is coloured in";
    cv::Mat outside;
    // Six passes of the default 3 by 3 kernel keep the sample 6 pixels away from the star, clear
    // of its ink line and of small errors in position.
    cv::erode(255 - truth, outside, cv::Mat(), {-1, -1}, 6);
    cv::Mat inner = outside.clone();
    // Blanks a 24 pixel band along each side, because the printed frame line lies at the border of
    // the square and would darken the mean.
    inner(cv::Rect(0, 0, 256, 24)).setTo(0);
    inner(cv::Rect(0, 232, 256, 24)).setTo(0);
    inner(cv::Rect(0, 0, 24, 256)).setTo(0);
    inner(cv::Rect(232, 0, 24, 256)).setTo(0);
    EXPECT_GT(cv::mean(grey, inner)[0], 200.0) << "the page round the star is white";
    // The cut-out is transparent outside the mask and brightened page inside it; it is shown bottom
    // row first, so its rows line up with the mask picture.
    const cv::Mat& shown = cutout->GetTexture()->Pixels();
    cv::Mat maskPicture;
    Orvo::OpenCV::PictureToMat(*processor->imageMaskTexture, maskPicture, CV_8UC1);
    std::vector<cv::Mat> channels;
    cv::split(shown, channels);
    cv::Mat used;
    // LastCutoutMask is top row first while the shown picture is bottom row first, so one of them
    // has to be flipped before comparing.
    cv::flip(processor->LastCutoutMask(), used, 0);
    // The comparison turns alpha into 0 or 255, and a largest difference of 0 means that every
    // pixel agrees.
    EXPECT_EQ(cv::norm(channels[3] > 0, used, cv::NORM_INF), 0.0)
        << "opaque exactly where the mask used says";
    // Unrefined, the mask used is the mask picture itself.
    processor->refineWithGrabCut = false;
    processor->ProcessImage(capture.picture);
    cv::split(cutout->GetTexture()->Pixels(), channels);
    // No flip here: the mask picture and the shown cut-out are both stored bottom row first.
    EXPECT_EQ(cv::norm(channels[3] > 0, maskPicture > 0, cv::NORM_INF), 0.0);
}

TEST_F(CaptureScreen, TheWinSoundPlaysOncePerShowingAndAZeroMaskIsFullyTransparent) {
    std::mt19937 random(5);
    const Capture capture = TakeCapture(table, random, Colouring::Neat, false);
    processor->imageMaskTexture = std::make_shared<platform::Texture>(256, 256);
    // Black but with full alpha: the cut-out still comes out transparent, so it is the mask's
    // colour that decides, not its alpha.
    processor->imageMaskTexture->Pixels().setTo(cv::Scalar(0, 0, 0, 255));
    processor->ProcessImage(capture.picture);
    const auto firstCutout = cutout->GetTexture();
    ASSERT_NE(firstCutout, nullptr);
    std::vector<cv::Mat> channels;
    cv::split(firstCutout->Pixels(), channels);
    EXPECT_EQ(cv::countNonZero(channels[3]), 0) << "an all-zero mask gives a transparent cut-out";
    EXPECT_EQ(WinSounds(), 1);
    processor->ProcessImage(capture.picture);
    EXPECT_EQ(WinSounds(), 1) << "no win sound while the panel is shown";
    EXPECT_NE(cutout->GetTexture(), firstCutout) << "both pictures are replaced";
}

TEST_F(CaptureScreen, WithoutABoardNothingIsShown) {
    // Must exist before the processing call, so that the message checked below is captured.
    platform::LogCapture log;
    // The same 480 by 640 size as a turned capture, but one flat colour, so there is no edge to
    // find.
    auto blank = std::make_shared<platform::Texture>(480, 640);
    blank->Pixels().setTo(cv::Scalar(90, 85, 80, 255));
    processor->ProcessImage(blank);
    EXPECT_FALSE(processor->BoardContour().has_value());
    EXPECT_EQ(raw->GetTexture(), nullptr);
    EXPECT_FALSE(panel->IsActiveSelf());
    EXPECT_TRUE(log.Contains("Second contour not found"));
    processor->ProcessImage(nullptr);  // no picture at all: a log line, no crash
}

// Does grabCut bring the cut-out's edge closer to the drawing's real outline? Captures at an
// angle, coloured neatly and with scribbles past the outline; the printed figures decide whether
// the processor refines its mask by default.
TEST_F(CaptureScreen, GrabCutRefinementMeasuredAgainstTheDrawingsOutline) {
    std::mt19937 random(17);
    double plain[3] = {0, 0, 0}, refined[3] = {0, 0, 0}, worst[3] = {0, 0, 0};
    int counted[3] = {0, 0, 0};
    // 24 captures over three kinds give eight of each.
    for (int index = 0; index < 24; ++index) {
        const auto colouring = static_cast<Colouring>(index % 3);
        const int kind = index % 3;
        const Capture capture = TakeCapture(table, random, colouring, true);
        // Set on each round, because the previous one leaves refinement switched on.
        processor->refineWithGrabCut = false;
        processor->imageMaskTexture = std::make_shared<platform::Texture>(256, 256);
        processor->ProcessImage(capture.picture);
        // The perspective transforms need exactly four corners. The failure is recorded and the
        // loop goes on, so the other captures are still measured.
        if (processor->LastPageCorners().size() != 4) {
            ADD_FAILURE() << "capture " << index << ": the page was not found";
            continue;
        }
        processor->imageMaskTexture = AuthoredMask(capture, processor->LastPageCorners());
        const cv::Mat truth = TrueRegion(capture, processor->LastPageCorners());
        processor->ProcessImage(capture.picture);
        // Both runs use the same picture and mask, so the difference between the two errors comes
        // from the refinement alone.
        plain[kind] += BoundaryError(processor->LastCutoutMask(), truth);
        processor->refineWithGrabCut = true;
        processor->ProcessImage(capture.picture);
        const double error = BoundaryError(processor->LastCutoutMask(), truth);
        refined[kind] += error;
        worst[kind] = std::max(worst[kind], error);
        ++counted[kind];
        // Inside the outline the cut-out keeps the page, coloured in or not.
        cv::Mat inside;
        // Eight passes leave the refinement a margin of 8 pixels in which to move the edge.
        // Further in, nothing may be lost, even where the middle was left white.
        cv::erode(truth, inside, cv::Mat(), {-1, -1}, 8);
        EXPECT_EQ(cv::countNonZero(inside & (255 - processor->LastCutoutMask())), 0)
            << "capture " << index << " (" << Name(colouring) << "): a hole inside the outline";
    }
    for (int kind = 0; kind < 3; ++kind) {
        std::printf(
            "grabCut on %s colouring: mean edge error %.2f px with the mask picture, %.2f px refined (worst "
            "%.2f), %d captures\n",
            Name(static_cast<Colouring>(kind)), plain[kind] / counted[kind], refined[kind] / counted[kind],
            worst[kind], counted[kind]);
        // Compares sums rather than means, which is fair because both cover the same captures.
        EXPECT_LT(refined[kind], plain[kind]) << Name(static_cast<Colouring>(kind));
    }
    // Asks a fresh instance, since the loop has changed the flag on the fixture's processor.
    EXPECT_TRUE(ImageProcessor{}.refineWithGrabCut) << "refined by default, as measured here";
}

TEST(ExtractFromImageTests, DarkPixelsAreMovedToTheCentreAndAWhitePictureGivesNothing) {
    platform::Runtime runtime;
    auto& extract = runtime.CreateObject("Extract").AddComponent<ExtractFromImage>();
    extract.threshold = 0.5f;
    auto white = std::make_shared<platform::Texture>(40, 30);
    white->Pixels().setTo(cv::Scalar(255, 255, 255, 255));
    extract.ExtractWhite(white);
    std::vector<cv::Mat> channels;
    cv::split(extract.targetImage->Pixels(), channels);
    // Even with nothing to extract a target picture exists, and it is fully transparent.
    EXPECT_EQ(cv::countNonZero(channels[3]), 0);

    auto picture = std::make_shared<platform::Texture>(40, 30);
    picture->Pixels().setTo(cv::Scalar(255, 255, 255, 255));
    picture->Pixels()(cv::Rect(2, 3, 4, 4)).setTo(cv::Scalar(10, 20, 30, 255));  // centroid (3, 4)
    extract.ExtractWhite(picture);
    const cv::Mat& target = extract.targetImage->Pixels();
    cv::split(target, channels);
    // All 16 pixels of the 4 by 4 block arrive: moved, they cover columns 19 to 22 and rows 14 to
    // 17, well inside 40 by 30.
    EXPECT_EQ(cv::countNonZero(channels[3]), 16);
    // Moved by (20 - 3, 15 - 4).
    EXPECT_EQ(target.at<cv::Vec4b>(3 + 11, 2 + 17), cv::Vec4b(10, 20, 30, 255));
    // at() takes the row first, so this is the block's old top left pixel, x 2 and y 3. It is
    // clear because the block was moved, not copied.
    EXPECT_EQ(target.at<cv::Vec4b>(3, 2), cv::Vec4b(0, 0, 0, 0));
}

}  // namespace
