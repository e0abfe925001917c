// Configured sizes outside what a recognizer can make its matrices for fail the screen load with
// the field named, instead of failing (or taking gigabytes) when the camera starts.

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/widgets/widget_components.h"
#include "recognition/recognition_components.h"
#include "recognition/recognizer_components.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace Orvo::OpenCV {
namespace {

// Each case is written out as a scene with a single object "Thing" holding one component, then
// loaded by name. A failed load must report the expected text and the object's name, so that a
// wrong setting can be traced to its place in the scene.
TEST(ConfiguredRanges, SizesNoRecognizerCanTakeFailTheLoadWithTheFieldNamed) {
    struct Case {
        const char* name;
        const char* type;
        const char* fields;
        const char* logged;  // empty: the screen loads
    };
    const Case cases[] = {
        {"negative square", "TemplateRecognizer", R"({"templateSize": -8})",
         "field 'templateSize' must lie between 8 and 1024, not -8"},
        {"huge square", "DoneButtonRecogniser", R"({"templateSize": 20000})", "not 20000"},
        {"usual square", "DoneButtonRecogniser", R"({"templateSize": 32})", ""},
        {"no tile pictures", "TemplateRecognizer", R"({"templateSize": 32})", "has no tile pictures"},
        {"pictureless tiles", "TemplateRecognizer", R"({"templates": [{"value": 1, "texture": null}]})",
         "has no tile pictures"},
        {"huge camera", "CameraFrameHelper", R"({"requestedWidth": 2000000000})",
         "field 'requestedWidth' must lie between 0 and 4096"},
        {"usual camera", "CameraFrameHelper", R"({"requestedWidth": 1280, "requestedHeight": 720})", ""},
    };
    // Declared before the runtime, and so destroyed after it: the folder outlives the runtime that
    // reads from it.
    tilebook::testing::TempFolder folder;
    platform::RuntimeOptions options;
    options.sceneFolders = {folder.path()};
    platform::Runtime runtime(options);
    // The scene refers to component types by their names as text, so the types are registered
    // before the first load.
    platform::RegisterWidgetComponents(runtime.registry());
    RegisterRecognitionComponents(runtime.registry());
    RegisterRecognizerComponents(runtime.registry());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before Load reads it. Each case overwrites the previous one.
        std::ofstream(folder.path() / "Ranges.json")
            << R"({"objects":[{"name":"Thing","components":[{"type":")" << c.type << R"(","fields":)"
            << c.fields << "}]}]}";
        platform::LogCapture log;
        const platform::Status loaded = runtime.screens().Load("Ranges");
        // An empty `logged` marks a configuration that has to load; the checks for a failure are
        // skipped for it.
        if (std::string(c.logged).empty()) {
            EXPECT_TRUE(loaded.ok()) << loaded.message();
            continue;
        }
        EXPECT_FALSE(loaded.ok());
        EXPECT_NE(loaded.message().find(c.logged), std::string::npos) << loaded.message();
        EXPECT_NE(loaded.message().find("Thing"), std::string::npos)
            << "the object is named: " << loaded.message();
    }
}

}  // namespace
}  // namespace Orvo::OpenCV
