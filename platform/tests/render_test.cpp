/*
 * Checks what the renderer puts on the screen for images, text, canvases, raw matrices and
 * particles, and how the window handles screenshots and pointer input. Most tests place objects in
 * the fixture's runtime, step it, and compare pixels of the window's last frame with colours
 * worked out by hand or with a reference mask. Picture files are written to a temporary folder
 * that serves as the asset root, so they have to be on disk before the step that loads them. The
 * last two tests do without the fixture: one opens a window through SDL's offscreen video driver,
 * the other calls the placeholder function directly.
 */
#include "platform/animation/particle_effect.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render/texture_cache.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/opacity_group.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/text.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace platform::render {
namespace {

using widgets::Image;

// Takes x before y, while OpenCV's at() wants the row first. The result is in red, green, blue,
// alpha order.
cv::Vec4b PixelAt(const cv::Mat& frame, int x, int y) {
    return frame.at<cv::Vec4b>(y, x);
}

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = Window::Open({.title = "test", .width = 400, .height = 300, .offscreen = true});
        ASSERT_TRUE(opened.ok()) << opened.status().message();
        window = std::move(opened).value();
        window->Attach(runtime);
        // Relative picture names such as sun.png are looked up in this test's own folder.
        SetAssetRoots({folder.path()});
    }
    // The roots outlive the fixture object, so they are cleared before the folder they point to
    // goes away.
    void TearDown() override { SetAssetRoots({}); }

    Object& Box(const std::string& name, Vec2 topLeft, Vec2 size) {
        Object& object = runtime.CreateObject(name);
        object.layout() = {{0, 0}, {0, 0}, {0, 0}, topLeft, size};
        return object;
    }

    // Members are destroyed in reverse order: the window goes first, then the runtime it is
    // attached to, then the folder.
    tilebook::testing::TempFolder folder;
    Runtime runtime;
    std::unique_ptr<Window> window;
};

TEST_F(RenderTest, DrawsTintedShapesInLayoutOrderWithOpacity) {
    Box("Red", {0, 0}, {200, 300}).AddComponent<Image>().color = {1, 0, 0, 1};
    // Overlaps Red from x 100 to 200, so the pixel at x 150 tells which of the two was drawn last.
    Object& blue = Box("Blue", {100, 0}, {200, 300});
    blue.AddComponent<Image>().color = {0, 0, 1, 1};
    Object& faded = Box("Faded", {300, 0}, {100, 300});
    faded.AddComponent<Image>().color = {0, 1, 0, 1};
    faded.AddComponent<OpacityGroup>().alpha = 0.5f;
    runtime.Step();
    const cv::Mat frame = window->LastFrame();
    ASSERT_EQ(frame.cols, 400);
    EXPECT_EQ(PixelAt(frame, 50, 150), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(PixelAt(frame, 150, 150), cv::Vec4b(0, 0, 255, 255)) << "the later sibling is drawn above";
    const cv::Vec4b half = PixelAt(frame, 350, 150);
    // Half of 255 is 127.5, and the tolerance of 2 leaves room for rounding in the blend.
    EXPECT_NEAR(half[1], 128, 2) << "half-opaque green over black";
    EXPECT_EQ(half[0], 0);
}

// A rounded rectangle is drawn as fills and four blended corners; translucent fills are tiles of a
// flat texture. Either way the frame must show the shape's own mask composited over what lies below.
TEST_F(RenderTest, RoundedRectanglesAndTranslucentFillsShowTheirShapeExactly) {
    Box("Ground", {0, 0}, {400, 300}).AddComponent<Image>().color = {1, 1, 1, 1};
    const Color orange{1.0f, 0.5f, 0.0f, 1.0f};
    // The boxes must not overlap one another, because the expected colour below assumes plain
    // white under each of them.
    const struct {
        Vec2 topLeft;
        Vec2 size;
        float radius;
        float opacity;
    } cases[] = {{{10, 10}, {150, 130}, 30, 1.0f},
                 {{170, 10}, {150, 130}, 30, 0.4f},
                 {{10, 160}, {380, 130}, 64, 0.75f},  // wider than a flat tile: several tiles
                 {{335, 10}, {41, 41}, 20, 1.0f}};    // a radius of half the side: no cross, one texture
    for (const auto& item : cases) {
        Object& box = Box("Rounded", item.topLeft, item.size);
        Image& image = box.AddComponent<Image>();
        image.color = orange;
        image.shape = widgets::ImageShape::RoundedRectangle;
        image.cornerRadius = item.radius;
        box.AddComponent<OpacityGroup>().alpha = item.opacity;
    }
    runtime.Step();
    const cv::Mat frame = window->LastFrame();
    for (const auto& item : cases) {
        SCOPED_TRACE(testing::Message() << "at " << item.topLeft.x << "," << item.topLeft.y);
        const int w = static_cast<int>(item.size.x), h = static_cast<int>(item.size.y);
        // The reference is made with the same size, radius and colour as the image: its first
        // three channels hold the colour and the fourth how much of the pixel the shape covers.
        const cv::Mat mask = ShapeMask(widgets::ImageShape::RoundedRectangle, w, h,
                                       static_cast<int>(item.radius), PackRgb(orange));
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const cv::Vec4b& shape = mask.at<cv::Vec4b>(y, x);
                // Coverage and group opacity multiply. Inside the box with opacity 0.4 alpha is
                // 0.4, so a green value of about 128 over white should come out near 128 * 0.4 +
                // 255 * 0.6 = 204.
                const float alpha = shape[3] / 255.0f * item.opacity;
                const cv::Vec4b drawn = PixelAt(frame, static_cast<int>(item.topLeft.x) + x,
                                                static_cast<int>(item.topLeft.y) + y);
                for (int c = 0; c < 3; ++c) {
                    const float expected = shape[c] * alpha + 255.0f * (1.0f - alpha);
                    // Only the largest difference is kept, so a wrong shape gives one failure
                    // instead of one for every pixel and channel.
                    worst = std::max(worst, static_cast<int>(std::lround(std::abs(drawn[c] - expected))));
                }
            }
        }
        EXPECT_LE(worst, 3) << "largest channel difference from the composited mask";
    }
}

TEST_F(RenderTest, PicturesAreSharedByPathAndAMissingOneIsAPlaceholder) {
    // OpenCV writes pictures from blue, green, red order, so this is yellow and has to appear in
    // the frame as (255, 255, 0).
    cv::Mat yellowBgr(64, 64, CV_8UC3, cv::Scalar(0, 255, 255));
    cv::imwrite((folder.path() / "sun.png").string(), yellowBgr);
    Box("A", {0, 0}, {100, 100}).AddComponent<Image>().picture = "sun.png";
    Box("B", {100, 0}, {100, 100}).AddComponent<Image>().picture = "sun.png";
    Box("C", {200, 0}, {100, 100}).AddComponent<Image>().picture = "pictures/lost.png";
    // This file exists but cannot be decoded, a different failure from the missing lost.png; both
    // must end in the placeholder.
    std::ofstream(folder.path() / "broken.png") << "not a picture at all";
    Box("D", {300, 0}, {100, 100}).AddComponent<Image>().picture = "broken.png";
    // Assigning a path above does not load anything yet, so starting the capture here still
    // catches the messages of the first draw.
    LogCapture log;
    // The second step would log the missing files again if the failure were not remembered.
    runtime.Steps(2);
    const cv::Mat frame = window->LastFrame();
    EXPECT_EQ(PixelAt(frame, 50, 50), cv::Vec4b(255, 255, 0, 255));
    EXPECT_EQ(PixelAt(frame, 150, 50), cv::Vec4b(255, 255, 0, 255));
    EXPECT_TRUE(window->sceneRenderer().cache().IsMissing("pictures/lost.png"));
    EXPECT_EQ(log.Count("pictures/lost.png"), 1) << "logged once with its path";
    EXPECT_TRUE(window->sceneRenderer().cache().IsMissing("broken.png"));
    EXPECT_EQ(log.Count((folder.path() / "broken.png").string()), 1)
        << "an unreadable file is logged with its path";
    EXPECT_GT(PixelAt(frame, 301, 1)[0], 200) << "and drawn as the placeholder";
    // The placeholder is visible: its frame is magenta and its card light grey.
    const cv::Vec4b rim = PixelAt(frame, 201, 1);
    // The point (201, 1) is one pixel inside the top left corner of C, where the frame runs. High
    // red with low green fits magenta and rules out the light grey card.
    EXPECT_GT(rim[0], 200);
    EXPECT_LT(rim[1], 40);
    const cv::Vec4b card = PixelAt(frame, 230, 50);
    EXPECT_GT(card[1], 200);
}

TEST_F(RenderTest, ImagesFillHorizontallyVerticallyAndRadially) {
    auto& across = Box("Across", {0, 0}, {100, 100}).AddComponent<Image>();
    across.fillMethod = widgets::FillMethod::Horizontal;
    across.fillAmount = 0.5f;
    auto& up = Box("Up", {100, 0}, {100, 100}).AddComponent<Image>();
    up.fillMethod = widgets::FillMethod::Vertical;
    up.fillAmount = 0.25f;
    auto& pie = Box("Pie", {200, 0}, {100, 100}).AddComponent<Image>();
    pie.fillMethod = widgets::FillMethod::Radial;
    pie.fillAmount = 0.25f;
    runtime.Step();
    const cv::Mat frame = window->LastFrame();
    // The images are white on black, so one channel is enough. At 0.25 the vertical fill covers y
    // 75 to 100, which puts 90 inside and 60 outside. The pie is centred on (250, 50), so (280,
    // 20) lies up and to the right.
    EXPECT_EQ(PixelAt(frame, 25, 50)[0], 255);
    EXPECT_EQ(PixelAt(frame, 75, 50)[0], 0);
    EXPECT_EQ(PixelAt(frame, 150, 90)[0], 255) << "vertical fill grows from the bottom";
    EXPECT_EQ(PixelAt(frame, 150, 60)[0], 0);
    EXPECT_EQ(PixelAt(frame, 280, 20)[0], 255) << "a quarter pie covers the top right";
    EXPECT_EQ(PixelAt(frame, 220, 20)[0], 0);
    EXPECT_EQ(PixelAt(frame, 280, 80)[0], 0);
}

TEST_F(RenderTest, TextIsDrawnWithTheChildrensFont) {
    // Depends on a font installed on the machine. Stopping here names the missing package instead
    // of failing later on pixel counts.
    ASSERT_FALSE(FontCache::Resolve("Andika").empty()) << "install fonts-sil-andika";
    auto& text = Box("Title", {0, 0}, {400, 300}).AddComponent<widgets::Text>();
    text.text = "Hello";
    text.fontSize = 80;
    text.color = {1, 1, 1, 1};
    runtime.Step();
    cv::Mat grey;
    cv::cvtColor(window->LastFrame(), grey, cv::COLOR_RGBA2GRAY);
    // The box around the bright pixels measures the ink, not the line of text. Hello has no
    // descenders, so its ink may sit off the line's middle, and the vertical check allows 12
    // pixels against 6 across.
    const cv::Rect inked = cv::boundingRect(grey > 128);
    EXPECT_GT(cv::countNonZero(grey > 128), 500);
    EXPECT_NEAR(inked.x + inked.width / 2.0, 200, 6) << "centred";
    EXPECT_NEAR(inked.y + inked.height / 2.0, 150, 12);
}

TEST_F(RenderTest, OutlinedTextHasARimOfItsOutlineColour) {
    // Mid grey, about 128, lies between both thresholds below, so neither the white letters nor
    // the black rim can be confused with the ground. On the bare black frame the rim could not be
    // counted.
    Box("Ground", {0, 0}, {400, 300}).AddComponent<Image>().color = {0.5f, 0.5f, 0.5f, 1};
    auto& text = Box("Title", {0, 0}, {400, 300}).AddComponent<widgets::Text>();
    text.text = "Hi";
    text.fontSize = 120;
    text.color = {1, 1, 1, 1};
    text.outlineWidth = 6;
    text.outlineColor = {0, 0, 0, 1};
    runtime.Step();
    cv::Mat grey;
    cv::cvtColor(window->LastFrame(), grey, cv::COLOR_RGBA2GRAY);
    EXPECT_GT(cv::countNonZero(grey > 220), 300) << "white letters";
    EXPECT_GT(cv::countNonZero(grey < 40), 300) << "a black rim around them";
}

TEST_F(RenderTest, ACanvasKeepsItsProportionsAndFillsTheBarsWithItsBackground) {
    // A landscape screen in this 400 × 300 window: 400 × 225, centred, bars above and below.
    Object& canvas = runtime.CreateObject("Canvas");
    auto& root = canvas.AddComponent<widgets::Canvas>();
    // The scale is the smaller of 400 / 1920 and 300 / 1080, about 0.208. The height becomes 225,
    // which leaves (300 - 225) / 2 = 37.5 pixels for each bar.
    root.referenceSize = {1920, 1080};
    root.background = {0, 1, 0, 1};
    Object& panel = canvas.AddChild("Panel");
    // Anchored from (0, 0) to (1, 1) with no extra size, the panel covers the whole canvas area
    // but not the bars.
    panel.layout() = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
    panel.AddComponent<Image>().color = {0, 0, 1, 1};
    runtime.Step();
    const cv::Mat frame = window->LastFrame();
    EXPECT_EQ(PixelAt(frame, 200, 20), cv::Vec4b(0, 255, 0, 255)) << "bar above";
    EXPECT_EQ(PixelAt(frame, 200, 150), cv::Vec4b(0, 0, 255, 255)) << "the screen";
    EXPECT_EQ(PixelAt(frame, 200, 290), cv::Vec4b(0, 255, 0, 255)) << "bar below";
    // The edges fall at 37.5 and 262.5, so the checks stay clear of rows 37 and 262, which are
    // only half covered.
    EXPECT_EQ(PixelAt(frame, 200, 36), cv::Vec4b(0, 255, 0, 255)) << "the screen starts 37.5 px down";
    EXPECT_EQ(PixelAt(frame, 200, 39), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(PixelAt(frame, 200, 261), cv::Vec4b(0, 0, 255, 255)) << "and ends 37.5 px above the bottom";
    EXPECT_EQ(PixelAt(frame, 200, 263), cv::Vec4b(0, 255, 0, 255));
}

TEST_F(RenderTest, ARawImageUpdatesItsTextureWithoutMakingANewOne) {
    auto& raw = Box("Preview", {0, 0}, {400, 300}).AddComponent<RawImage>();
    cv::Mat matrix(60, 80, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    ASSERT_TRUE(raw.SetMatrix(matrix));
    // Kept only to compare addresses: the same pointer after the second SetMatrix means that the
    // texture was updated in place.
    const Texture* texture = raw.GetTexture().get();
    runtime.Step();
    EXPECT_EQ(PixelAt(window->LastFrame(), 200, 150), cv::Vec4b(255, 0, 0, 255));
    // Taken after the first step, so that textures cached by the first draw are not mistaken for
    // growth.
    const std::size_t cached = window->sceneRenderer().cache().Size();
    matrix.setTo(cv::Scalar(0, 255, 0, 255));
    ASSERT_TRUE(raw.SetMatrix(matrix));
    runtime.Step();
    EXPECT_EQ(raw.GetTexture().get(), texture);
    EXPECT_EQ(window->sceneRenderer().cache().Size(), cached);
    EXPECT_EQ(PixelAt(window->LastFrame(), 200, 150), cv::Vec4b(0, 255, 0, 255));
    EXPECT_FALSE(raw.SetMatrix(cv::Mat())) << "an empty matrix is refused";
}

TEST_F(RenderTest, ScreenshotsArePngFilesOfTheFrame) {
    Box("Panel", {50, 50}, {100, 100}).AddComponent<Image>().color = {0.2f, 0.6f, 1.0f, 1.0f};
    auto& confetti = Box("Confetti", {200, 150}, {10, 10}).AddComponent<animation::ParticleEffect>();
    confetti.Play();
    // Several steps give the confetti time to spread before the picture is taken.
    runtime.Steps(10);
    const auto file = folder.path() / "shot.png";
    ASSERT_TRUE(window->SaveScreenshot(file).ok());
    const cv::Mat read = cv::imread(file.string(), cv::IMREAD_COLOR);
    ASSERT_EQ(read.size(), cv::Size(400, 300));
    // imread gives blue, green, red order: 1.0, 0.6 and 0.2 times 255 are 255, 153 and 51.
    EXPECT_EQ(read.at<cv::Vec3b>(100, 100), cv::Vec3b(255, 153, 51));
    EXPECT_FALSE(window->SaveScreenshot(folder.path() / "no-such-folder" / "shot.png").ok());
    // Confetti pieces are drawn somewhere outside the panel.
    cv::Mat grey;
    cv::cvtColor(read, grey, cv::COLOR_BGR2GRAY);
    // Blacks out the panel in the copy, so that bright pixels counted below can only come from the
    // confetti.
    grey(cv::Rect(50, 50, 100, 100)).setTo(0);
    EXPECT_GT(cv::countNonZero(grey > 30), 50);
}

TEST_F(RenderTest, QueuedPointerInputReachesAButtonThroughTheWindow) {
    Object& object = Box("Go", {100, 100}, {100, 100});
    object.AddComponent<Image>();
    auto& button = object.AddComponent<widgets::Button>();
    // Queued input is handed over during the next step. Press and release get a step each, so the
    // pressed state can be seen in between; the click counts on release.
    window->QueuePointer({PointerEvent::Kind::Down, 150, 150});
    runtime.Step();
    EXPECT_TRUE(button.IsPressed());
    window->QueuePointer({PointerEvent::Kind::Up, 150, 150});
    runtime.Step();
    EXPECT_EQ(button.ClickCount(), 1);
}

TEST(WindowBackend, AWindowOpensAndDrawsOnTheOffscreenVideoDriver) {
    // The last argument 0 keeps a driver already set in the environment. This has to come before
    // Window::Open, because SDL reads the variable when its video part starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Runtime runtime;
    // Opened without the offscreen option, so it takes the normal window path; keepLastFrame is
    // set because the test reads the pixels back.
    auto opened = Window::Open({.title = "test", .width = 320, .height = 200, .keepLastFrame = true});
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    auto window = std::move(opened).value();
    window->Attach(runtime);
    Object& object = runtime.CreateObject("Panel");
    object.layout() = {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}};
    object.AddComponent<Image>().color = {0, 1, 0, 1};
    runtime.Step();
    const cv::Mat frame = window->LastFrame();
    ASSERT_FALSE(frame.empty());
    // Row 100, column 160 is the middle of the 320 by 200 window.
    EXPECT_EQ(frame.at<cv::Vec4b>(100, 160), cv::Vec4b(0, 255, 0, 255));
}

TEST(Placeholder, IsVisibleAtAnySize) {
    // Covers the smallest possible picture, with no room for both frame and card, a narrow tall
    // one and a large one. Each must have exactly the requested size and four 8-bit channels.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(16, 300), cv::Size(512, 512)}) {
        const cv::Mat picture = PlaceholderPicture(size.width, size.height);
        ASSERT_EQ(picture.size(), size);
        EXPECT_EQ(picture.type(), CV_8UC4);
    }
}

}  // namespace
}  // namespace platform::render
