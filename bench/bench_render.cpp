// Drawing speed of the platform's renderer, offscreen at 1080 × 1920 (the software renderer, as in
// CI and headless runs): a screen of 300 widgets with text and pictures must draw at 120 frames per
// second or more, and a raw image fed from a 1280 × 720 RGBA matrix every frame must cost no more
// than 2 ms per frame on top of drawing it. A screen-wide render target shows what it costs to
// show a drawn picture and to draw one on every frame.
#include "platform/object.h"
#include "platform/render/render_target.h"
#include "platform/render/window.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "platform/widgets/image.h"
#include "platform/widgets/layout.h"
#include "platform/widgets/raw_image.h"
#include "platform/widgets/target_content.h"
#include "platform/widgets/text.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::widgets::Image;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// Ten coloured pictures (a disc with a ring on a transparent ground) in a temporary folder.
fs::path MakePictures() {
    const fs::path folder = fs::temp_directory_path() / "tilebook-bench-pictures";
    fs::create_directories(folder);
    for (int i = 0; i < 10; ++i) {
        cv::Mat picture(256, 256, CV_8UC4, cv::Scalar(0, 0, 0, 0));
        const cv::Scalar colour(40 + 20 * i, 200 - 15 * i, 120 + 12 * i, 255);
        cv::circle(picture, {128, 128}, 110, colour, cv::FILLED, cv::LINE_AA);
        cv::circle(picture, {128, 128}, 70, cv::Scalar(255, 255, 255, 255), 12, cv::LINE_AA);
        cv::imwrite((folder / ("picture" + std::to_string(i) + ".png")).string(), picture);
    }
    return folder;
}

struct Screen {
    platform::Runtime runtime;
    std::unique_ptr<platform::render::Window> window;
    platform::Object* canvas = nullptr;

    Screen() {
        auto opened = platform::render::Window::Open({.width = kWidth, .height = kHeight, .offscreen = true});
        if (!opened.ok())
            std::abort();
        window = std::move(opened).value();
        window->Attach(runtime);
        canvas = &runtime.CreateObject("Canvas");
        auto& root = canvas->AddComponent<platform::widgets::Canvas>();
        root.referenceSize = {kWidth, kHeight};
        root.background = {1.0f, 0.96f, 0.84f, 1.0f};
    }

    platform::Object& Add(platform::Object& parent, const std::string& name, platform::Vec2 topLeft,
                          platform::Vec2 size) {
        platform::Object& object = parent.AddChild(name);
        object.layout() = {{0, 0}, {0, 0}, {0, 0}, topLeft, size};
        return object;
    }
};

// 100 cards of three widgets each: a rounded panel, a picture and a caption.
void BM_Render300WidgetsWithTextAndPictures(benchmark::State& state) {
    platform::SetAssetRoots({MakePictures()});
    Screen screen;
    int widgets = 0;
    for (int i = 0; i < 100; ++i) {
        const float x = 20.0f + (i % 5) * 212.0f;
        const float y = 20.0f + (i / 5) * 94.0f;
        auto& card = screen.Add(*screen.canvas, "Card" + std::to_string(i), {x, y}, {200, 86});
        auto& panel = card.AddComponent<Image>();
        panel.shape = platform::widgets::ImageShape::RoundedRectangle;
        panel.color = {1, 1, 1, 1};
        auto& picture = screen.Add(card, "Picture", {6, 6}, {74, 74}).AddComponent<Image>();
        picture.picture = "picture" + std::to_string(i % 10) + ".png";
        auto& caption =
            screen.Add(card, "Caption", {84, 0}, {112, 86}).AddComponent<platform::widgets::Text>();
        caption.text = "Cat " + std::to_string(i + 1);
        caption.fontSize = 34;
        widgets += 3;
    }
    screen.runtime.Steps(3);  // textures made
    for (auto _ : state) screen.runtime.Step();
    state.counters["widgets"] = widgets;
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    platform::SetAssetRoots({});
}
BENCHMARK(BM_Render300WidgetsWithTextAndPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// A square render target as wide as the screen holding 50 cards (panel, picture, caption), shown by
// one image; with range(0) = 0 it is drawn once and only shown, with 1 it is drawn on every frame
// (a moving prop).
void BM_RenderTargetShown(benchmark::State& state) {
    platform::SetAssetRoots({MakePictures()});
    Screen screen;
    auto target = std::make_shared<platform::render::RenderTarget>(kWidth, kWidth);
    target->clearColor = {0.9f, 0.95f, 1.0f, 1.0f};
    target->redrawEveryFrame = state.range(0) == 1;
    auto& holder = screen.Add(*screen.canvas, "Holder", {0, 0}, {kWidth, kWidth});
    holder.AddComponent<platform::widgets::TargetContent>().SetTarget(target);
    for (int i = 0; i < 50; ++i) {
        const float x = 20.0f + (i % 5) * 212.0f;
        const float y = 20.0f + (i / 5) * 104.0f;
        auto& card = screen.Add(holder, "Card" + std::to_string(i), {x, y}, {200, 96});
        auto& panel = card.AddComponent<Image>();
        panel.shape = platform::widgets::ImageShape::RoundedRectangle;
        auto& picture = screen.Add(card, "Picture", {6, 6}, {84, 84}).AddComponent<Image>();
        picture.picture = "picture" + std::to_string(i % 10) + ".png";
        auto& caption =
            screen.Add(card, "Caption", {94, 0}, {102, 96}).AddComponent<platform::widgets::Text>();
        caption.text = "Page " + std::to_string(i + 1);
        caption.fontSize = 30;
    }
    auto& shown = screen.Add(*screen.canvas, "Plane", {0, 420}, {kWidth, kWidth}).AddComponent<Image>();
    shown.target = target;
    screen.runtime.Steps(3);
    for (auto _ : state) screen.runtime.Step();
    state.SetLabel(target->redrawEveryFrame ? "drawn every frame" : "drawn once");
    platform::SetAssetRoots({});
}
BENCHMARK(BM_RenderTargetShown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A camera-sized preview across the width of the screen; with range(0) = 1 a new 1280 × 720
// matrix is shown every frame, with 0 the same picture stays (the drawing alone).
void BM_RawImageFrame(benchmark::State& state) {
    Screen screen;
    auto& preview =
        screen.Add(*screen.canvas, "Preview", {0, 300}, {1080, 608}).AddComponent<platform::RawImage>();
    cv::Mat matrix(720, 1280, CV_8UC4, cv::Scalar(90, 160, 220, 255));
    preview.SetMatrix(matrix);
    screen.runtime.Steps(2);
    const bool update = state.range(0) == 1;
    int frame = 0;
    for (auto _ : state) {
        if (update) {
            // A different picture each frame, as from a camera.
            matrix.row(frame % 720).setTo(cv::Scalar(frame % 255, 0, 0, 255));
            preview.SetMatrix(matrix);
        }
        screen.runtime.Step();
        ++frame;
    }
    state.SetLabel(update ? "updated every frame" : "unchanged");
}
BENCHMARK(BM_RawImageFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The update alone: copying the matrix into the widget's texture and uploading it, without drawing.
void BM_RawImageUpdateOnly(benchmark::State& state) {
    Screen screen;
    auto& preview =
        screen.Add(*screen.canvas, "Preview", {0, 300}, {1080, 608}).AddComponent<platform::RawImage>();
    cv::Mat matrix(720, 1280, CV_8UC4, cv::Scalar(90, 160, 220, 255));
    auto& cache = screen.window->sceneRenderer().cache();
    int frame = 0;
    for (auto _ : state) {
        matrix.at<cv::Vec4b>(frame % 720, 0) = cv::Vec4b(frame % 255, 0, 0, 255);
        preview.SetMatrix(matrix);
        benchmark::DoNotOptimize(cache.Raw(preview.GetTexture()));
        ++frame;
    }
}
BENCHMARK(BM_RawImageUpdateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
