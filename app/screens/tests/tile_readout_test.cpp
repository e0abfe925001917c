/*
 * Feeds hand-made tile lists to the readout without a recognizer. The fixture puts a text widget
 * and the readout on one object, and its first step runs the readout's start, so the prompt is
 * already written when a test begins. The cases then check wording through Describe, and timing
 * through repeated ShowTiles calls, where one call stands for one analysed frame.
 */
#include "app/screens/tile_readout.h"

#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets/text.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace tilebook {
namespace {

using Orvo::OpenCV::Template;
using Orvo::OpenCV::TemplateList;

class TileReadoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Values equal their positions here, which lets Tiles use a value as an index; lists may
        // hold only 0 to 5.
        for (int value : {0, 1, 2, 3, 4, 5}) templates.emplace_back(value, std::to_string(value));
        auto& object = runtime.CreateObject("Readout");
        text = &object.AddComponent<platform::widgets::Text>();
        readout = &object.AddComponent<TileReadout>();
        runtime.Step();
    }
    TemplateList Tiles(const std::vector<int>& values) const {
        TemplateList list;
        for (int value : values) list.push_back(&templates[value]);
        return list;
    }

    platform::Runtime runtime;
    std::deque<Template> templates;
    platform::widgets::Text* text = nullptr;
    TileReadout* readout = nullptr;
};

TEST_F(TileReadoutTest, SaysWhichTilesItSeesFromLeftToRight) {
    struct Case {
        std::vector<int> values;
        std::string line;
    };
    const std::vector<Case> cases{
        {{}, "Place a Tile"},
        {{3}, "I see 3"},
        {{3, 5}, "I see 3 and 5"},
        {{1, 4, 2}, "I see 1, 4 and 2"},
        {{0, 5, 5, 1}, "I see 0, 5, 5 and 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(readout->Describe(Tiles(c.values)), c.line) << "case " << c.line;
    // The unclear view is one shared template recognised by its address, not by a value.
    EXPECT_EQ(readout->Describe({&Template::ViewNotClearTemplate()}), "Show me the board");
}

TEST_F(TileReadoutTest, StartsWithThePromptAndChangesOnlyOnASteadyList) {
    EXPECT_EQ(text->text, "Place a Tile");
    readout->ShowTiles(Tiles({3, 5}));
    EXPECT_EQ(text->text, "Place a Tile") << "one frame is not enough";
    readout->ShowTiles(Tiles({3, 5}));
    EXPECT_EQ(text->text, "I see 3 and 5");
    // A single frame that loses a tile does not make the line flicker.
    readout->ShowTiles(Tiles({3}));
    // The lone 3 starts a new count at 1 and this call starts another, so neither reaches 2 and
    // the shown line stays.
    readout->ShowTiles(Tiles({3, 5}));
    EXPECT_EQ(readout->Shown(), "I see 3 and 5");
    readout->ShowTiles({});
    readout->ShowTiles({});
    EXPECT_EQ(text->text, "Place a Tile");
}

TEST_F(TileReadoutTest, WritesTheConfiguredWords) {
    readout->seeText = "Look:";
    readout->andText = "plus";
    readout->steadyFrames = 1;
    readout->ShowTiles(Tiles({2, 4}));
    EXPECT_EQ(text->text, "Look: 2 plus 4");
}

}  // namespace
}  // namespace tilebook
