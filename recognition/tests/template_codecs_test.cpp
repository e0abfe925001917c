/*
 * Checks that templates and book pages written as JSON in a scene arrive in a component's fields
 * with their pictures, enum values and defaults, and that faulty content fails the load with a
 * message naming the fault. The fixture writes pictures and scenes into a folder of its own, and
 * must register the component types before a load, since scenes refer to them by name. Tests then
 * load a scene through the runtime, step it and look up the component that the load made. The last
 * test leaves templates aside and follows a camera wired to a recognizer by the scene's event
 * bindings alone, from start to disposal.
 */
#include "recognition/template_codecs.h"

#include "platform/camera/scripted_frame_source.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/widgets/asset_paths.h"
#include "recognition/recognition_components.h"
#include "recognition/recognizer_base_class.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <fstream>

namespace Orvo::OpenCV {
namespace {

// A screen part that holds configured templates and pages.
class ContentHolder : public platform::Component {
  public:
    std::vector<Template> templates;
    std::vector<SheetTemplate> pages;
    GameType type = GameType::Image;
};

// The smallest concrete recognizer: counts what the base hands it.
class CountingRecognizer : public RecognizerBaseClass {
  public:
    int initialized = 0;
    int disposed = 0;

  protected:
    void ProcessCameraMat(cv::Mat&) override {}
    void OnProcessComplete() override {}
    void OnInitialized(const cv::Mat&) override { ++initialized; }
    void OnDisposed() override { ++disposed; }
};

class TemplateCodecTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep folders apart, so test processes running side by
        // side do not delete each other's files in TearDown.
        m_folder = std::filesystem::temp_directory_path() /
                   ("tilebook_codecs_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "scenes");
        std::filesystem::create_directories(m_folder / "assets" / "tiles");
        // A 20 x 10 picture, red (as R, G, B) on the left half and green on the right.
        cv::Mat bgr(10, 20, CV_8UC3, cv::Scalar(0, 0, 255));
        // OpenCV writes pictures from B, G, R order, so Scalar(0, 0, 255) above is red. Columns 10
        // to 19 turn green, which reads the same in both orders.
        bgr(cv::Rect(10, 0, 10, 10)).setTo(cv::Scalar(0, 255, 0));
        cv::imwrite((m_folder / "assets" / "tiles" / "seven.png").string(), bgr);
        cv::imwrite((m_folder / "page.png").string(), bgr);  // beside the scene folder, in "content"
        // "tiles/seven.png" is found below this root. "page.png" lies outside it, so pages naming
        // that picture also exercise the lookup beside the scene folder.
        platform::SetAssetRoots({m_folder / "assets"});
        runtime.screens().SetSceneFolders({m_folder / "scenes"});
        // The strings are the keys that scenes use in "fields".
        runtime.registry()
            .Register<ContentHolder>("ContentHolder")
            .Field("templates", &ContentHolder::templates)
            .Field("pages", &ContentHolder::pages)
            .Field("type", &ContentHolder::type);
        RegisterRecognitionComponents(runtime.registry());
        RecognizerBaseClass::RegisterBase(
            runtime.registry().Register<CountingRecognizer>("CountingRecognizer"));
    }
    void TearDown() override {
        // The roots are set through a free function and not through this fixture's runtime, so
        // they are cleared before the folder they point to is deleted.
        platform::SetAssetRoots({});
        std::filesystem::remove_all(m_folder);
    }
    // Wraps `fields` in a scene with one object and one ContentHolder, replacing the scene of an
    // earlier call. The stream is a temporary, closed at the end of its statement, so the file is
    // complete before Load reads it. The returned status is the load's own, taken before the step.
    platform::Status LoadHolder(const std::string& fields) {
        std::ofstream(m_folder / "scenes" / "Content.json")
            << R"({"objects": [{"name": "Holder", "components": [{"type": "ContentHolder", "fields": )"
            << fields << "}]}]}";
        platform::Status status = runtime.screens().Load("Content");
        runtime.Step();
        return status;
    }
    ContentHolder* Holder() { return runtime.FindComponent<ContentHolder>(); }

    platform::Runtime runtime;
    std::filesystem::path m_folder;
};

// The three entries differ in their texture: a path, no key at all, and an explicit null.
TEST_F(TemplateCodecTest, ReadsTemplatesWithTheirPictures) {
    ASSERT_TRUE(LoadHolder(R"({"templates": [
        {"value": 7, "description": "", "texture": "tiles/seven.png"},
        {"value": 1, "description": "done"},
        {"value": 2, "texture": null}]})")
                    .ok());
    ContentHolder* holder = Holder();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->templates.size(), 3u);
    Template& seven = holder->templates[0];
    EXPECT_EQ(seven.value, 7);
    ASSERT_NE(seven.texture, nullptr);
    EXPECT_EQ(seven.texture->Width(), 20);
    // The stored picture is in R, G, B, A order with full alpha, although the file had no alpha
    // channel.
    EXPECT_EQ(seven.texture->Pixels().at<cv::Vec4b>(0, 0), cv::Vec4b(255, 0, 0, 255));
    seven.Initialize(CV_8UC3, 32);
    // The JSON gave an empty description; Initialize fills it with the value as text.
    EXPECT_EQ(seven.description, "7");
    // at() takes the row first: column 28 of 32 falls on about column 17 of the 20 in the source,
    // inside the green half.
    EXPECT_EQ(seven.mat.at<cv::Vec3b>(16, 28), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(holder->templates[1].description, "done");
    EXPECT_EQ(holder->templates[1].texture, nullptr);
}

TEST_F(TemplateCodecTest, ReadsBookPages) {
    ASSERT_TRUE(LoadHolder(R"({"type": "Alphabets", "pages": [
        {"m_gameType": "Numbers", "m_totalQuestion": 2, "m_questionText": ["", "Find seven"],
         "m_questionImages": ["tiles/seven.png", null], "m_questionAudios": ["find-seven", null],
         "m_answers": [1, 0], "m_bookImage": "page.png", "m_TileTypes": 3,
         "texture": ["tiles/seven.png", "page.png"], "m_threshold": 0.5},
        {}]})")
                    .ok());
    ContentHolder* holder = Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->type, GameType::Alphabets);
    ASSERT_EQ(holder->pages.size(), 2u);
    const SheetTemplate& page = holder->pages[0];
    // The holder's type and the page's type are given different values, so that mixing them up
    // would show.
    EXPECT_EQ(page.m_gameType, GameType::Numbers);
    EXPECT_EQ(page.m_totalQuestion, 2);
    EXPECT_EQ(page.m_questionText, (std::vector<std::string>{"", "Find seven"}));
    ASSERT_EQ(page.m_questionImages.size(), 2u);
    EXPECT_NE(page.m_questionImages[0], nullptr);
    // A null keeps its place in the list, so later entries stay in line with their questions. In
    // the clip names below, null becomes an empty string.
    EXPECT_EQ(page.m_questionImages[1], nullptr);
    EXPECT_EQ(page.m_questionAudios, (std::vector<std::string>{"find-seven", ""}));
    EXPECT_EQ(page.m_answers, (std::vector<int>{1, 0}));
    EXPECT_NE(page.m_bookImage, nullptr);
    EXPECT_EQ(page.m_TileTypes, 3);
    EXPECT_EQ(page.texture.size(), 2u);
    EXPECT_FLOAT_EQ(page.m_threshold, 0.5f);
    EXPECT_FLOAT_EQ(holder->pages[1].m_threshold, 0.42f) << "missing keys keep the defaults";
}

// Each case holds one fault and a fragment that the load's message must contain; the rest of the
// wording is free to change.
TEST_F(TemplateCodecTest, BadContentFailsTheLoadWithAClearMessage) {
    struct Case {
        std::string fields;
        std::string message;
    };
    const std::vector<Case> cases{
        {R"({"templates": [{"value": 7, "texture": "tiles/missing.png"}]})", "picture 'tiles/missing.png'"},
        {R"({"templates": [{"value": 7, "colour": "red"}]})", "unknown template key 'colour'"},
        {R"({"templates": [{"value": "seven"}]})", "templates"},
        {R"({"pages": [{"m_gameType": "Colours"}]})", "is not Image, Numbers"},
        {R"({"pages": [{"m_TileTypes": 9}]})", "not a tile layout"},
        {R"({"pages": [{"texture": "page.png"}]})", "list of picture paths"},
        {R"({"pages": [{"m_questionAudios": [3]}]})", "clip names"},
        {R"({"type": 7})", "game type 7"},
    };
    for (const Case& c : cases) {
        platform::LogCapture log;
        platform::Status status = LoadHolder(c.fields);
        EXPECT_FALSE(status.ok()) << c.fields;
        EXPECT_NE(status.message().find(c.message), std::string::npos)
            << "fields " << c.fields << " gave: " << status.message();
    }
}

TEST_F(TemplateCodecTest, ALayoutBindsTheCameraToTheRecognizer) {
    platform::RegisterFrameSource("codec-test-camera", [] {
        auto source = std::make_unique<platform::ScriptedFrameSource>();
        source->Push(cv::Mat(48, 64, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
        // Converting to the base pointer here gives the lambda the base type as its deduced return
        // type.
        return std::unique_ptr<platform::FrameSource>(std::move(source));
    });
    // A binding names a target object and a registered method. Two calls go through
    // RecognizerBaseClass and one through CountingRecognizer, so the inherited handlers must be
    // reachable under both names.
    std::ofstream(m_folder / "scenes" / "Camera.json") << R"({"objects": [
        {"name": "Camera", "components": [{"type": "CameraFrameHelper", "fields": {
            "source": "codec-test-camera",
            "onInitialized": [{"target": "Recognizer", "call": "RecognizerBaseClass.OnCameraHelperInitialised"}],
            "onDisposed": [{"target": "Recognizer", "call": "CountingRecognizer.OnCameraHelperDisposed"}],
            "onErrorOccurred": [{"target": "Recognizer", "call": "RecognizerBaseClass.OnCameraHelperErrorOccurred"}]}}]},
        {"name": "Recognizer", "components": [{"type": "CountingRecognizer", "fields": {"cameraHelper": "Camera"}}]}]})";
    const platform::Status status = runtime.screens().Load("Camera");
    ASSERT_TRUE(status.ok()) << status.message();
    runtime.Steps(2);
    auto* recognizer = runtime.FindComponent<CountingRecognizer>();
    ASSERT_NE(recognizer, nullptr);
    EXPECT_EQ(recognizer->initialized, 1);
    EXPECT_TRUE(recognizer->HasWorker());
    runtime.FindComponent<platform::CameraFrameHelper>()->Dispose();
    // Checked with no step in between: disposing the camera must reach the recognizer, and end its
    // worker, within the call itself.
    EXPECT_EQ(recognizer->disposed, 1);
    EXPECT_FALSE(recognizer->HasWorker());
}

}  // namespace
}  // namespace Orvo::OpenCV
