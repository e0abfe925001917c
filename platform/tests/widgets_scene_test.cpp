/*
 * Loads scenes from JSON text and checks that fields, enumerations and event bindings reach the
 * live widgets, and that bad values fail the load with a helpful log line. The fixture points the
 * runtime at a temporary folder and registers the widget components; a test then writes a scene
 * there, loads it by name and looks its objects up.
 */
#include "platform/animation/tween_player.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image.h"
#include "platform/widgets/slider.h"
#include "platform/widgets/text.h"
#include "platform/widgets/widget_components.h"
#include "testing/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform::widgets {
namespace {

class WidgetScenes : public ::testing::Test {
  protected:
    // Both calls must come before a load: the folder is where scene names are looked up, and the
    // registry is where their component types are found.
    void SetUp() override {
        runtime.screens().SetSceneFolders({folder.path()});
        RegisterWidgetComponents(runtime.registry());
    }
    // The name is given without its extension. The temporary stream closes at the end of the
    // statement, so the text is on disk before a load reads it.
    void Write(const std::string& name, const std::string& json) {
        std::ofstream(folder.path() / (name + ".json")) << json;
    }
    tilebook::testing::TempFolder folder;
    Runtime runtime;
};

TEST_F(WidgetScenes, ConfiguredFieldsAndBindingsReachTheWidgets) {
    // Enumerations can be given by name or by number: verticalAlignment 2 is expected to arrive as
    // Bottom.
    Write("Screen", R"({"objects": [
        {"name": "Title", "components": [{"type": "Text", "fields": {"text": "Hello", "fontSize": 72,
            "alignment": "Left", "verticalAlignment": 2, "color": "#ff0000"}}]},
        {"name": "Pie", "components": [{"type": "Image", "fields": {"shape": "Circle", "fillMethod": "Radial", "fillAmount": 0.25}}]},
        {"name": "Volume", "components": [{"type": "Slider", "fields": {"value": 0.4}}]},
        {"name": "Spin", "components": [{"type": "TweenPlayer", "fields": {"property": "Rotation", "to": 90, "duration": 1,
            "ease": "Linear", "loops": 1}}]},
        {"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [
            {"target": "Volume", "call": "Slider.SetValue", "argument": 0.9},
            {"target": "Title", "call": "Text.SetText", "argument": "Clicked"}]}}]}]})");
    // The lookups below dereference what they find, so a failed load must end the test here.
    ASSERT_TRUE(runtime.screens().Load("Screen").ok());
    runtime.Step();
    auto* title = runtime.Find("Title")->GetComponent<Text>();
    EXPECT_EQ(title->alignment, HorizontalAlignment::Left);
    EXPECT_EQ(title->verticalAlignment, VerticalAlignment::Bottom);
    EXPECT_EQ(title->color, (Color{1, 0, 0, 1}));
    auto* pie = runtime.Find("Pie")->GetComponent<Image>();
    EXPECT_EQ(pie->fillMethod, FillMethod::Radial);
    EXPECT_EQ(pie->shape, ImageShape::Circle);
    EXPECT_FLOAT_EQ(runtime.Find("Volume")->GetComponent<Slider>()->Value(), 0.4f);
    // Thirty steps take the linear one-second turn about halfway to 90 degrees.
    runtime.Steps(30);
    EXPECT_NEAR(runtime.Find("Spin")->transform().rotation, 45.0f, 1.0f);
    // The click is made from code, without a pointer, and runs both bindings, one with a number
    // and one with a string.
    runtime.Find("Go")->GetComponent<Button>()->Click();
    EXPECT_FLOAT_EQ(runtime.Find("Volume")->GetComponent<Slider>()->Value(), 0.9f);
    EXPECT_EQ(title->text, "Clicked");
}

TEST_F(WidgetScenes, AnUnknownEnumerationNameFailsTheLoadAndSaysWhatIsAllowed) {
    // The value is raw JSON, so a string brings its own quotes and a number or an object fits too.
    struct Case {
        const char* component;
        const char* field;
        const char* value;
        const char* allowed;
    };
    const Case cases[] = {
        {"Text", "alignment", "\"Middle\"", "Left, Center, Right"},
        {"Image", "fillMethod", "7", "None, Horizontal, Vertical, Radial"},
        {"TweenPlayer", "ease", "\"Bounce\"", "Linear, OutQuad, InOutQuad"},
        {"Animator", "controller", "{\"clips\": {\"A\": {\"tracks\": [{\"property\": \"size\"}]}}}",
         "unknown property 'size'"},
    };
    for (const auto& c : cases) {
        Write("Bad", std::string(R"({"objects": [{"name": "Thing", "components": [{"type": ")") +
                         c.component + R"(", "fields": {")" + c.field + "\": " + c.value + "}}]}]}");
        // A fresh capture for each case keeps an earlier case's lines from satisfying the checks.
        // It must exist before the load that writes them.
        LogCapture log;
        EXPECT_FALSE(runtime.screens().Load("Bad").ok()) << c.component << "." << c.field;
        EXPECT_TRUE(log.Contains(c.allowed))
            << c.component << "." << c.field << ": " << (log.Lines().empty() ? "" : log.Lines().back());
        EXPECT_TRUE(log.Contains("Thing")) << "the log names the object";
    }
}

}  // namespace
}  // namespace platform::widgets
