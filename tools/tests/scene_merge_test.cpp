/*
 * Checks how generated fields are merged into a scene held as JSON, using small scenes parsed in
 * place. MergeComponentFields looks for a component by type in the object tree and writes fields
 * into it; its last argument decides whether an absent component is added. AddSpellingWords builds
 * one object per word set under the Words object and points the manager at those objects by path.
 * Both change the scene they are given, so the assertions read that same scene afterwards.
 */
#include "tools/scene_merge.h"

#include <gtest/gtest.h>

namespace tools {
namespace {

TEST(SceneMergeTest, AddsTheRecognizerFirstWhenTheSceneHasNone) {
    auto scene = nlohmann::json::parse(R"({"objects": [{"name": "Canvas", "components": []}]})");
    MergeComponentFields(scene, "TemplateRecognizer", {{"threshold", 300}}, true);
    // The added object takes index 0 and Canvas moves to index 1, so a merge that appended instead
    // would fail on the names below.
    ASSERT_EQ(scene["objects"].size(), 2u);
    EXPECT_EQ(scene["objects"][0]["name"], "Recognizer");
    EXPECT_EQ(scene["objects"][0]["components"][0]["type"], "TemplateRecognizer");
    EXPECT_EQ(scene["objects"][0]["components"][0]["fields"]["threshold"], 300);
    EXPECT_EQ(scene["objects"][1]["name"], "Canvas");
}

TEST(SceneMergeTest, FillsAHandWrittenRecognizerAndKeepsItsOtherFields) {
    // The recognizer sits one level down, under Root, so a search of the top-level objects alone
    // would miss it and add a second one.
    auto scene = nlohmann::json::parse(R"({"objects": [{"name": "Root", "children": [
        {"name": "Camera", "components": [{"type": "TemplateRecognizer",
          "fields": {"showPreview": true, "threshold": 1}}]}]}]})");
    // The existing threshold 1 is overwritten with 310, minAreaPerc is new to the component, and
    // showPreview is absent from the merged fields and so must survive.
    MergeComponentFields(scene, "TemplateRecognizer", {{"threshold", 310}, {"minAreaPerc", 0.002}}, true);
    ASSERT_EQ(scene["objects"].size(), 1u) << "no second recognizer is added";
    const auto& fields = scene["objects"][0]["children"][0]["components"][0]["fields"];
    EXPECT_EQ(fields["threshold"], 310);
    EXPECT_EQ(fields["minAreaPerc"], 0.002);
    EXPECT_EQ(fields["showPreview"], true);
}

TEST(SceneMergeTest, ScreenComponentsAreOnlyFilledWhenTheSceneHasThem) {
    auto scene = nlohmann::json::parse(R"({"objects": []})");
    // With false as the last argument an absent component leaves the object list empty.
    MergeComponentFields(scene, "ColoringGameManager", {{"m_animTrigger", {"Dance"}}}, false);
    EXPECT_TRUE(scene["objects"].empty());
    auto withManager = nlohmann::json::parse(
        R"({"objects": [{"name": "Game", "components": [{"type": "ColoringGameManager"}]}]})");
    // This component has no "fields" key yet, so the merge has to create it. The inner braces make
    // a one-element list, hence the [0] below.
    MergeComponentFields(withManager, "ColoringGameManager", {{"m_animTrigger", {"Dance"}}}, false);
    EXPECT_EQ(withManager["objects"][0]["components"][0]["fields"]["m_animTrigger"][0], "Dance");
    // The scene lacks even an "objects" list, and there are no fields to fill, yet the component
    // must still be added.
    auto empty = nlohmann::json::object();
    MergeComponentFields(empty, "ShapeRecognizer", nlohmann::json::object(), true);
    EXPECT_EQ(empty["objects"][0]["components"][0]["type"], "ShapeRecognizer");
}

TEST(SceneMergeTest, SpellingWordsGoUnderTheWordsObjectAndIntoTheManager) {
    auto scene = nlohmann::json::parse(R"({"objects": [
        {"name": "Game", "components": [{"type": "WordGameManager", "fields": {"padding": 20}}]},
        {"name": "Canvas", "children": [{"name": "Panel", "children": [{"name": "Words"}]}]}]})");
    const auto sets = nlohmann::json::parse(R"([
        {"set": "short", "levels": [{"word": "CAT", "picture": "pictures/cat.png", "promptClip": "cat.wav"},
                                    {"word": "DOG", "picture": "pictures/dog.png", "promptClip": "dog.wav"}]},
        {"set": "long", "levels": [{"word": "FISH", "picture": "pictures/fish.png", "promptClip": "fish.wav"}]}])");
    ASSERT_TRUE(AddSpellingWords(scene, "WordGameManager", sets));

    const auto& fields = scene["objects"][0]["components"][0]["fields"];
    EXPECT_EQ(fields["padding"], 20) << "the manager keeps its other fields";
    // The paths number the sets from 1 in list order; the names "short" and "long" play no part in
    // them.
    EXPECT_EQ(fields["spellingLevelSets"],
              nlohmann::json::parse(R"(["Canvas/Panel/Words/Set1", "Canvas/Panel/Words/Set2"])"));
    const auto& words = scene["objects"][1]["children"][0]["children"][0]["children"];
    // Stops the test on a wrong count, because indexing past the end of a const JSON array is
    // undefined.
    ASSERT_EQ(words.size(), 2u);
    const auto& first = words[0];
    EXPECT_EQ(first["components"][0]["type"], "SpellingLevels");
    // A level finds its picture by the full path from the scene's root, so the path must agree
    // with the name and place of the child checked below.
    EXPECT_EQ(first["components"][0]["fields"]["levels"][1]["wordObject"], "Canvas/Panel/Words/Set1/DOG");
    EXPECT_EQ(first["components"][0]["fields"]["levels"][1]["promptClip"], "dog.wav");
    ASSERT_EQ(first["children"].size(), 2u);
    EXPECT_EQ(first["children"][1]["name"], "DOG");
    EXPECT_EQ(first["children"][1]["active"], false) << "a word's picture shows only while it is asked";
    EXPECT_EQ(first["children"][1]["components"][0]["fields"]["picture"], "pictures/dog.png");
    EXPECT_EQ(words[1]["children"][0]["name"], "FISH");

    auto noWords = nlohmann::json::parse(
        R"({"objects": [{"name": "Game", "components": [{"type": "WordGameManager"}]}]})");
    EXPECT_FALSE(AddSpellingWords(noWords, "WordGameManager", sets)) << "a scene without a Words object";
    // This scene does have a Words object, filled above, so only the absent manager can make the
    // call return false.
    EXPECT_FALSE(AddSpellingWords(scene, "EnglishGameManager", sets)) << "a scene without that manager";
}

}  // namespace
}  // namespace tools
