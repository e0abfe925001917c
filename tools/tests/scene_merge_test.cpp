#include "tools/scene_merge.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(SceneMergeTest, AddsTheRecognizerFirstWhenTheSceneHasNone) {
    auto scene = nlohmann::json::parse(R"({"objects": [{"name": "Canvas", "components": []}]})");
    MergeComponentFields(scene, "TemplateRecognizer", {{"threshold", 300}}, true);
    ASSERT_EQ(scene["objects"].size(), 2u);
    EXPECT_EQ(scene["objects"][0]["name"], "Recognizer");
    EXPECT_EQ(scene["objects"][0]["components"][0]["type"], "TemplateRecognizer");
    EXPECT_EQ(scene["objects"][0]["components"][0]["fields"]["threshold"], 300);
    EXPECT_EQ(scene["objects"][1]["name"], "Canvas");
}

TEST(SceneMergeTest, FillsAHandWrittenRecognizerAndKeepsItsOtherFields) {
    auto scene = nlohmann::json::parse(R"({"objects": [{"name": "Root", "children": [
        {"name": "Camera", "components": [{"type": "TemplateRecognizer",
          "fields": {"showPreview": true, "threshold": 1}}]}]}]})");
    MergeComponentFields(scene, "TemplateRecognizer", {{"threshold", 310}, {"minAreaPerc", 0.002}}, true);
    ASSERT_EQ(scene["objects"].size(), 1u) << "no second recognizer is added";
    const auto& fields = scene["objects"][0]["children"][0]["components"][0]["fields"];
    EXPECT_EQ(fields["threshold"], 310);
    EXPECT_EQ(fields["minAreaPerc"], 0.002);
    EXPECT_EQ(fields["showPreview"], true);
}

TEST(SceneMergeTest, ScreenComponentsAreOnlyFilledWhenTheSceneHasThem) {
    auto scene = nlohmann::json::parse(R"({"objects": []})");
    MergeComponentFields(scene, "ColoringGameManager", {{"m_animTrigger", {"Dance"}}}, false);
    EXPECT_TRUE(scene["objects"].empty());
    auto withManager = nlohmann::json::parse(
        R"({"objects": [{"name": "Game", "components": [{"type": "ColoringGameManager"}]}]})");
    MergeComponentFields(withManager, "ColoringGameManager", {{"m_animTrigger", {"Dance"}}}, false);
    EXPECT_EQ(withManager["objects"][0]["components"][0]["fields"]["m_animTrigger"][0], "Dance");
    auto empty = nlohmann::json::object();
    MergeComponentFields(empty, "ShapeRecognizer", nlohmann::json::object(), true);
    EXPECT_EQ(empty["objects"][0]["components"][0]["type"], "ShapeRecognizer");
}

}  // namespace
}  // namespace tools
